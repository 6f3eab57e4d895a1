#include "ShellFixture.h"

#include "exchange/CFileArchive.h"
#include "exchange/CStandardItem.h"
#include "physics/CSpectrumItem.h"
#include "shell/CSaveLoadDlg.h"
#include "shell/CommandIds.h"
#include "windows/CRegressionCoeffView.h"
#include "windows/CRegressionSplitterFrame.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>

namespace {

class RegressionWindowTest : public ShellFixture {
protected:
    static void StoreSpectrum(const std::string& name, double kV)
    {
        CFileArray<CSpectrumItem> set;
        set.SetSize(1);
        set[0].m_dVoltage = kV;
        set[0].m_dCurrent = 200.0;
        set[0].m_dLiveTime = 100.0;
        set.SetTitle(name);
        CFileArchive<CSpectrumItem> archive;
        archive.SetName("CSpectrumArchive");
        ASSERT_EQ(archive.Save(set, false, true, false), ArchiveStatus::Ok);
    }

    // Picks every spectrum in the archive browser when it opens and appends them ("second" button).
    static void AppendEverySpectrumWhenAsked()
    {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [timer] {
            auto* dlg = qobject_cast<CSaveLoadDlg*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            timer->deleteLater();
            for (int row = 0; row < dlg->List()->count(); ++row)
                dlg->List()->item(row)->setSelected(true);
            dlg->findChild<QPushButton*>(QString::number(CSaveLoadDlg::IdSecond))->click();
        });
        timer->start(20);
    }
};

// The standing Regression window is the splitter of the coefficient and graphic views; the menu's and
// the toolbar's "Вычислить" reach the coefficient view through it and ask tqMath after the question.
TEST_F(RegressionWindowTest, ToolbarAndMenuCalculateThroughTheRegressionWindow)
{
    int requests = 0;
    server.Handle("tqCalcRegressionCoeffMsg", [&requests](std::int32_t, std::int32_t) { return ++requests, 0; });
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
    {
        // One standard: without any the window says so and asks the server nothing.
        CFileArray<CStandardItem> standards;
        standards.SetName("CStandardArray");
        standards.SetSize(1);
        standards[0].SetName("A");
        ASSERT_EQ(standards.Save(), IoStatus::Ok);
    }
    Start();
    frame()->runCommand(ShellCmd::ViewRegression);
    auto* regression = qobject_cast<CRegressionSplitterFrame*>(frame()->ActiveChild());
    ASSERT_NE(regression, nullptr);
    ASSERT_NE(qobject_cast<CRegressionCoeffView*>(regression->Splitter()->widget(0)), nullptr);

    prompt.Answer(true);
    prompt.Answer(false);
    EXPECT_TRUE(frame()->runCommand(ShellCmd::AskCoefficients));
    EXPECT_TRUE(frame()->runCommand(ShellCmd::Calculate));
    server.DeliverPosted();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(prompt.Questions(), (std::vector<std::string>{"Вычислить коэффициенты?", "Вычислить коэффициенты?"}));

    regression->close();
    EXPECT_TRUE(regression->isVisible());
}

// The toolbar's "Стандарты": the chosen spectra become standards, saved at once, and standards measured
// in different modes are named.
TEST_F(RegressionWindowTest, ChosenStandardsAreSavedAndTheirModesCompared)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
    StoreSpectrum("A", 40.0);
    StoreSpectrum("B", 30.0);
    Start();
    frame()->runCommand(ShellCmd::ViewRegression);
    AppendEverySpectrumWhenAsked();
    EXPECT_TRUE(frame()->runCommand(ShellCmd::Standards));
    CFileArray<CStandardItem> standards;
    standards.SetName("CStandardArray");
    ASSERT_EQ(standards.Load(), IoStatus::Ok);
    ASSERT_EQ(standards.GetSize(), 2);
    EXPECT_EQ(standards[0].GetName(), "A");
    EXPECT_EQ(standards[1].GetName(), "B");
    ASSERT_FALSE(prompt.Notices().empty());
    EXPECT_EQ(prompt.Notices().back(), "Стандартные образцы\nA\nB\nимеют разные режимы измерения");
}

} // namespace
