// The optimal-conditions dialogs on the GUI thread (widgets: not a ThreadSanitizer test, the
// toolkit's own threads are not instrumented).
#include "JobTestFixture.h"
#include "server/ServerFixture.h"
#include "support/EnglishWords.h"

#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/COptCondCalcParamItem.h"
#include "exchange/MessageTable.h"
#include "platform/InMemoryMessageBus.h"
#include "server/COptCondCalcParamDlg.h"
#include "server/COptCondProgressDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <utility>


TEST_F(OptimalJobTest, ParameterDialogFirstUseAndItsChoices)
{
    {
        COptCondCalcParamDlg dialog;
        EXPECT_EQ(dialog.AtmosphereBox()->currentText(), QStringLiteral("Воздух"));
        EXPECT_EQ(dialog.TimeEdit()->text(), "100");
        EXPECT_TRUE(dialog.FixedTimeBox()->isChecked());
        EXPECT_TRUE(dialog.TimeEdit()->isEnabled());
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    CFileArray<COptCondCalcParamItem> file;
    file.SetName("COptCondCalcParamItem");
    ASSERT_EQ(file.Load(), IoStatus::Ok);
    ASSERT_EQ(file.GetSize(), 1);
    EXPECT_EQ(file[0].m_nAtmosphere, 0);
    EXPECT_EQ(file[0].m_nTime, 100);
    EXPECT_EQ(file[0].m_bFixedTime, 1);

    {
        COptCondCalcParamDlg dialog;
        QTest::mouseClick(dialog.FixedTimeBox(), Qt::LeftButton);
        EXPECT_FALSE(dialog.TimeEdit()->isEnabled());
        dialog.TimeEdit()->setText("250");
        dialog.AtmosphereBox()->setCurrentIndex(1);
        dialog.OnOK();
        EXPECT_EQ(dialog.Atmosphere(), 1);
    }
    ASSERT_EQ(file.Load(), IoStatus::Ok);
    EXPECT_EQ(file[0].m_nAtmosphere, 1);
    EXPECT_EQ(file[0].m_nTime, 250);
    EXPECT_EQ(file[0].m_bFixedTime, 0);

    // A time that is not an integer keeps the dialog open and saves nothing.
    const std::string before = Bytes("COptCondCalcParamItem");
    COptCondCalcParamDlg dialog;
    dialog.TimeEdit()->setText("12a");
    dialog.OnOK();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Bytes("COptCondCalcParamItem"), before);

    // Parameters that cannot be written keep the dialog open: the search would run with the old ones.
    const auto path = m_folder / "COptCondCalcParamItem.sav";
    std::filesystem::remove(path);
    std::filesystem::create_symlink(m_folder / "elsewhere.sav", path);
    COptCondCalcParamDlg refused;
    refused.OnOK();
    EXPECT_NE(refused.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "elsewhere.sav"));
}

// The search starts from the atmosphere the method measures in, whatever was chosen last; without a
// method, or with a liquid sample's, from the choice kept.
TEST_F(OptimalJobTest, ParameterDialogStartsFromTheMethodsAtmosphere)
{
    CFileArray<COptCondCalcParamItem> params;
    params.SetName("COptCondCalcParamItem");
    params[0].m_nAtmosphere = 1;
    ASSERT_EQ(params.Save(), IoStatus::Ok);
    EXPECT_EQ(COptCondCalcParamDlg().AtmosphereBox()->currentText(), QStringLiteral("Вакуум"));

    const std::pair<int, const char*> cases[] = {{1, "Воздух"}, {2, "Вакуум"}, {3, "Гелий"}, {4, "Вакуум"}};
    for (const auto& [environment, shown] : cases) {
        CFileArray<CMethodItem> method;
        method.SetName("CMethodFileArray");
        method[0].m_nModeCount = 2;
        for (CMeasureConditionsItem& mode : method[0].m_Modes)
            mode.m_nEnvironment = environment;
        ASSERT_EQ(method.Save(), IoStatus::Ok);
        COptCondCalcParamDlg dialog;
        EXPECT_EQ(dialog.AtmosphereBox()->currentText(), QString::fromUtf8(shown)) << environment;
        EXPECT_EQ(dialog.Atmosphere(), dialog.AtmosphereBox()->currentIndex()) << environment;
    }
}

// The operator reads both dialogs in Russian ("Optimal Condition", "Air", "Fixed time" once).
TEST_F(OptimalJobTest, DialogsShowNoEnglishWords)
{
    COptCondCalcParamDlg params;
    COptCondProgressDlg progress(0, 100, 1, nullptr, Device(20, 24));
    for (const QWidget* dialog : std::initializer_list<const QWidget*>{&params, &progress})
        EXPECT_EQ(EnglishWords(*dialog), QStringList()) << dialog->metaObject()->className();
}

// Nobody presses a button: the dialog's loop ending at all shows it closed by itself.
TEST_F(OptimalJobTest, ProgressDialogClosesByItselfAfterACompletedJob)
{
    COptCondProgressDlg dialog(0, 100, 1, nullptr, Device(20, 24));
    dialog.exec();
    ASSERT_NE(dialog.Thread(), nullptr);
    EXPECT_TRUE(dialog.Thread()->HasEnded());
    EXPECT_TRUE(Exists("CMethodFileArray"));
}

TEST_F(OptimalJobTest, ProgressDialogCancelLeavesTheFilesAlone)
{
    COptCondProgressDlg dialog(0, 100, 1, nullptr, Device(1, 100, true));
    QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    dialog.Thread()->Stop();
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

namespace {

class OptimalRequestTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        qputenv("TELLARIX_FILES", m_folder.path().toUtf8());
        std::vector<CElement> list(1);
        list[0].InitializeBySymbol("Fe");
        list[0].Concentration() = 1.0;
        ASSERT_EQ(CElementList::Save("", list, 0), IoStatus::Ok);
        ServerFixture::SetUp();
        m_previous = MessageBus::Install(&m_server);
        m_shell.Handle("tqCalcOptimalConditionsDoneMsg", [this](std::int32_t w, std::int32_t l) {
            m_done.push_back({w, l});
            return 0;
        });
    }
    void TearDown() override
    {
        MessageBus::Install(m_previous);
        qunsetenv("TELLARIX_FILES");
    }

    QTemporaryDir m_folder;
    InMemoryMessageBus m_shell{"Tellarix", 11};
    InMemoryMessageBus m_server{m_shell, "tqMath", 12};
    MessageBus* m_previous = nullptr;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_done;
};

}  // namespace

TEST_F(OptimalRequestTest, AcceptedParametersRunTheJobAndAnnounceItsEnd)
{
    // The operator chooses vacuum and accepts; the progress dialog then runs until the job ends.
    QTimer::singleShot(50, [] {
        auto* params = qobject_cast<COptCondCalcParamDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(params, nullptr);
        params->AtmosphereBox()->setCurrentIndex(1);
        params->OnOK();
    });
    dlg.OnCalcOptimalConditions(0, 0);
    m_shell.DeliverPosted();
    EXPECT_EQ(m_done, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}}));
    EXPECT_TRUE(QFile::exists(m_folder.filePath("CMethodFileArray.sav")));
    // The proposed modes stand in the method the shell reloads: each on the tube, within its voltage
    // range, measured for the fixed time the dialog starts with (100 s).
    CFileArray<CMethodItem> method;
    method.SetName("CMethodFileArray");
    ASSERT_EQ(method.Load(), IoStatus::Ok);
    ASSERT_GE(method[0].m_nModeCount, 1);
    for (int i = 0; i < method[0].m_nModeCount; ++i) {
        const CMeasureConditionsItem& mode = method[0].m_Modes[i];
        EXPECT_EQ(mode.m_nTube, 1) << i;
        EXPECT_GE(mode.m_nVoltage, 5) << i;
        EXPECT_LE(mode.m_nVoltage, 50) << i;
        EXPECT_EQ(mode.m_nLiveTime, 100) << i;
        // Searched in vacuum, measured in vacuum; at a current the tube gives at that voltage.
        EXPECT_EQ(mode.m_nEnvironment, 2) << i;
        EXPECT_LE(mode.m_nCurrent, 20 * mode.m_nVoltage) << i;
        EXPECT_LE(mode.m_nVoltage * mode.m_nCurrent, 50000) << i;
    }
    CFileArray<COptCondCalcParamItem> params;
    params.SetName("COptCondCalcParamItem");
    ASSERT_EQ(params.Load(), IoStatus::Ok);
    EXPECT_EQ(params[0].m_nAtmosphere, 1);
}

// The cancelled request writes nothing; only the shell hears that it ended, so that it waits no more.
TEST_F(OptimalRequestTest, CancelledParametersRunNothing)
{
    QTimer::singleShot(50, [] {
        if (QWidget* params = QApplication::activeModalWidget())
            qobject_cast<QDialog*>(params)->reject();
    });
    dlg.OnCalcOptimalConditions(0, 0);
    m_shell.DeliverPosted();
    EXPECT_EQ(m_done, (std::vector<std::pair<std::int32_t, std::int32_t>>{{MessageTable::OptimalConditionsCancelled, 0}}));
    EXPECT_FALSE(QFile::exists(m_folder.filePath("CMethodFileArray.sav")));
    EXPECT_FALSE(QFile::exists(m_folder.filePath("COptCondCalcParamItem.sav")));
}
