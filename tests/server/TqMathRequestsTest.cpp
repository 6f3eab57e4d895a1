#include "server/ServerFixture.h"

#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "server/CServerPrompt.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace {

class RequestTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        qputenv("TELLARIX_FILES", m_folder.path().toUtf8());
        ServerFixture::SetUp();
        m_previous = Prompt::Install(&m_prompt);  // as the program installs it
    }
    void TearDown() override
    {
        Prompt::Install(m_previous);
        qunsetenv("TELLARIX_FILES");
    }

    static void Post(const char* name, std::int32_t lParam)
    {
        BusReceivers::Run(BusReceivers::Snapshot(name), 0, lParam);
    }

    QTemporaryDir m_folder;
    CServerPrompt m_prompt;
    Prompt* m_previous = nullptr;
};

}  // namespace

// A request arriving while another waits on its message box runs after it, not inside it.
TEST_F(RequestTest, ARequestArrivingDuringABoxWaitsForTheRunningOne)
{
    // One element with two free coefficients and no standard: the request shows its message.
    CFileArray<CElementItem> elements;
    elements.SetName("CElementArray");
    elements.SetSize(1);
    elements[0].SetSymbol("Fe");
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    CFileMatrix<CRegrCoeffItem> coeff;
    coeff.SetName("CRegrCoeffMatrix");
    coeff.SetSize(1, 2);
    coeff(0, 0).m_bLinear = 1;
    coeff(0, 1).m_bLinear = 1;
    ASSERT_EQ(coeff.Save(), IoStatus::Ok);
    CFileMatrix<double> table;
    table.SetName("CDoubleMatrix");
    table.SetSize(2, 4);
    for (int r = 0; r < 2; ++r) {
        table(r, 0) = 1.0;
        table(r, 1) = 100.0 + 500.0 * r;
        table(r, 2) = 10.0;
        table(r, 3) = 0.03 * (100.0 + 500.0 * r);
    }
    ASSERT_EQ(table.Save(), IoStatus::Ok);

    bool bConfigDuringBox = true;
    std::optional<std::int32_t> version;
    bool bPosted = false;
    box.onShow = [&] {
        if (std::exchange(bPosted, true))
            return;
        Post("tqCalcMatrixMsg", 7);
        bConfigDuringBox = QFile::exists(m_folder.filePath("CConfigInfoArray.sav"));
        // The version is answered at once, also inside a box.
        version = BusReceivers::Run(BusReceivers::Snapshot("tqGetVersionMsg"), 0, 0);
    };
    Post("tqCalcRegressionCoeffMsg", 0);
    // The calibration that waited behind the box says what it found once the box is answered.
    ASSERT_EQ(box.ShownBoxes().size(), 2u);
    EXPECT_EQ(box.ShownBoxes()[0].text,
              QString::fromUtf8("Коэффициенты не вычислены: в методе нет стандартов, а уравнения элементов Fe "
                                "вычисляются по ним. Выберите стандарты (\"Регрессия/Выбрать стандарты\") и вычислите "
                                "их интенсивности."));
    EXPECT_TRUE(box.ShownBoxes()[1].text.startsWith(QString::fromUtf8("Калибровка по энергии принята:")))
        << box.ShownBoxes()[1].text.toStdString();
    EXPECT_FALSE(bConfigDuringBox);
    CFileArray<CConfigInfoItem> config;
    config.SetName("CConfigInfoArray");
    ASSERT_EQ(config.Load(), IoStatus::Ok);
    EXPECT_NEAR(config[0].m_energyLinear, 0.03, 1e-9);
    EXPECT_EQ(version, 1004003);
}
