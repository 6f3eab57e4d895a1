// A new user's first hour, end to end: the shell's classes in this process on the session bus, the real
// tqMath and the simulated device started by the shell, on a fresh data folder that holds only the tube
// of the device sheet. Everything else goes through the windows: the element table, the conditions grid,
// "Пуск", the Result window, and the Regression window's own commands.
#include "controls/CeEdit.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "exchange/CTubeItem.h"
#include "physics/CSpectrumItem.h"
#include "platform/Cp1251.h"
#include "platform/ScriptedPrompt.h"
#include "platform/bus/DBusMessageBus.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CElementGrid.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "shell/CMeasureConditionsGrid.h"
#include "shell/CTellarixApp.h"
#include "shell/CommandIds.h"
#include "InProcessShellRun.h"
#include "support/ElementCells.h"
#include "windows/CRegressionCoeffView.h"
#include "windows/CRegressionGrid.h"
#include "windows/CResultDataView.h"
#include "windows/CWindowTemplates.h"

#include <QApplication>
#include <QFile>

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Element {
    const char* symbol;
    double percent;
};
constexpr Element kSteel[4] = {{"Cr", 18.0}, {"Mn", 2.0}, {"Fe", 70.0}, {"Ni", 10.0}};
constexpr int kMeasurements = 6;

class FirstHourEndToEndTest : public InProcessShellRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CopyPrograms({"tqMath", "tqDevice"}));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        // What OK on the device sheet of a fresh folder stores: its one tube as the page shows it.
        CFileArray<CTubeItem> tubes;
        tubes.SetName(SharedFileNames::kTubeArray);
        tubes.SetSize(1);
        ASSERT_EQ(tubes.Save(), IoStatus::Ok);
    }

    // Starts the shell with its companions; the device measures what TQDEVICE_* say.
    void Start(double speed)
    {
        ::setenv("TQDEVICE_SPEED", std::to_string(speed).c_str(), 1);
        ::setenv("TQDEVICE_SEED", "5", 1);
        ASSERT_NO_FATAL_FAILURE(StartShell());
        frame = app->MainFrame();
        bar = frame->MeasureBarBody();
        elementView = frame->findChild<CAnalyzeElementView*>();
        ASSERT_TRUE(bar && elementView);
    }

    // The mode as the operator types it into the conditions grid.
    void SetMode(int kV, int uA, int seconds)
    {
        CMeasureConditionsItem mode;
        mode.m_nTube = 1;
        mode.m_nVoltage = kV;
        mode.m_nCurrent = uA;
        mode.m_nLiveTime = mode.m_nRealTime = seconds;
        int one = 1;
        bar->Grid()->SetModes(one, &mode);
    }

    // Picks the elements in the Analysis window's element table, Ctrl-click by Ctrl-click.
    void Pick(const QStringList& symbols)
    {
        ASSERT_TRUE(frame->runCommand(ShellCmd::ViewAnalysis));
        QApplication::processEvents();
        for (const QString& symbol : symbols)
            CtrlClickElement(*elementView->ElementTable(), symbol);
        const QString wanted = symbols.join(QLatin1Char(';')) + QLatin1Char(';');
        ASSERT_TRUE(WaitFor([&] { return elementView->ElementGrid()->GetElementSymbols() == wanted; }, 60000))
            << elementView->ElementGrid()->GetElementSymbols().toStdString();
    }

    // The regions of the element list, in list order: (symbol, left keV, right keV).
    static std::vector<std::tuple<std::string, double, double>> Regions(const CElementGrid* grid)
    {
        std::vector<std::tuple<std::string, double, double>> out;
        const auto& list = grid->Elements();
        for (int i = 0; i < list.GetSize(); ++i)
            out.emplace_back(list[i].GetSymbol(), list[i].m_dLeftEdge, list[i].m_dRightEdge);
        return out;
    }

    static void ExpectSeparate(const std::vector<std::tuple<std::string, double, double>>& regions)
    {
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const auto& [symbol, left, right] = regions[i];
            std::printf("  %s %.3f-%.3f keV\n", symbol.c_str(), left, right);
            EXPECT_LT(left, right) << symbol;
            if (i > 0) {
                EXPECT_GE(left, std::get<2>(regions[i - 1])) << symbol << " overlaps " << std::get<0>(regions[i - 1]);
            }
        }
    }

    CMainFrame* frame = nullptr;
    CMeasureBar* bar = nullptr;
    CAnalyzeElementView* elementView = nullptr;
};

TEST_F(FirstHourEndToEndTest, ElementsPickedBeforeTheFirstSpectrumGiveTheSteelSixTimesOver)
{
    std::string sample;
    for (const Element& e : kSteel)
        sample += std::string(sample.empty() ? "" : ";") + e.symbol + "=" + std::to_string(e.percent);
    ::setenv("TQDEVICE_SAMPLE", sample.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(Start(20));
    CElementGrid* grid = elementView->ElementGrid();

    // No spectrum yet: each element's region is its Ka line's own window.
    ASSERT_NO_FATAL_FAILURE(Pick({"Cr", "Mn", "Fe", "Ni"}));
    std::printf("regions before the first spectrum:\n");
    ExpectSeparate(Regions(grid));
    EXPECT_TRUE(grid->HasProvisionalEdges());

    SetMode(30, 200, 10);
    bar->SetSampleName(QStringLiteral("Сталь"));
    bar->SetStorage(false, true, false);  // "Печатать результат" only
    bar->SetRepeat(true, kMeasurements);

    CFileArchive<CElementItem> selection;
    selection.SetName("CSelectResultArchive");
    const auto stored = [&](int k) {
        CFileArray<CElementItem> result;
        const std::string title = Cp1251::FromUtf8(QStringLiteral("Сталь[%1]").arg(k, 3, 10, QLatin1Char('0')).toStdString());
        return selection.Load(title, result) == ArchiveStatus::Ok ? result : CFileArray<CElementItem>{};
    };
    prompt.Answer(true);  // the Analysis window asks before it measures
    ASSERT_TRUE(frame->runCommand(ShellCmd::Start));
    ASSERT_TRUE(WaitFor([&] { return stored(kMeasurements).GetSize() > 0 || (!bar->IsRunning() && !prompt.Notices().empty()); },
                        90000))
        << "six results were not stored";
    for (const std::string& notice : prompt.Notices())
        ADD_FAILURE() << "message: " << notice;

    // The first spectrum gave the regions their valleys; they still do not overlap.
    std::printf("regions after the measurements:\n");
    ExpectSeparate(Regions(grid));
    EXPECT_FALSE(grid->HasProvisionalEdges());

    for (int k = 1; k <= kMeasurements; ++k) {
        const CFileArray<CElementItem> result = stored(k);
        ASSERT_EQ(result.GetSize(), 4) << k;
        std::map<std::string, double> got;
        for (int i = 0; i < result.GetSize(); ++i)
            got[result[i].GetSymbol()] = result[i].m_dConcentration;
        std::printf("measurement %d:", k);
        for (const Element& e : kSteel) {
            std::printf(" %s %.2f %% (%+.1f %% rel.)", e.symbol, got[e.symbol], 100.0 * (got[e.symbol] - e.percent) / e.percent);
            EXPECT_NEAR(got[e.symbol], e.percent, 0.10 * e.percent) << e.symbol << " in measurement " << k;
        }
        std::printf("\n");
    }

    // The Result window lists the six.
    auto* results = frame->findChild<CResultDataView*>();
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(WaitFor([&] { return results->Keys().size() == kMeasurements; }, 60000)) << results->Keys().size();
}

// "Анализ/Калибровка по энергии" on the measured steel, then the steel once more: the device keeps its
// detector's own scale (the fresh folder's, 0.02 keV per channel), so the calibration must find that
// scale again. The four Ka peaks span 5.4-7.5 keV, a twentieth of the channels: a straight line, no
// quadratic term, and the next concentrations within 1 % of those before.
TEST_F(FirstHourEndToEndTest, EnergyCalibrationOnTheMeasuredSteelKeepsItsConcentrations)
{
    constexpr int kEnergyCalibration = 32824;
    std::string sample;
    for (const Element& e : kSteel)
        sample += std::string(sample.empty() ? "" : ";") + e.symbol + "=" + std::to_string(e.percent);
    ::setenv("TQDEVICE_SAMPLE", sample.c_str(), 1);
    ::setenv("TQMATH_TEST_BOXES", "1", 1);  // a refusal is printed and answered, never left open
    const struct Unset {
        ~Unset() { ::unsetenv("TQMATH_TEST_BOXES"); }
    } unset;
    ASSERT_NO_FATAL_FAILURE(Start(200));
    ASSERT_NO_FATAL_FAILURE(Pick({"Cr", "Mn", "Fe", "Ni"}));
    // 300 s at 200 uA: enough counts that two measurements agree to a few tenths of a percent.
    SetMode(30, 200, 300);
    bar->SetStorage(false, true, false);

    CFileArchive<CElementItem> selection;
    selection.SetName("CSelectResultArchive");
    const auto measure = [&](const char* name, std::map<std::string, double>& got) {
        bar->SetSampleName(QString::fromLatin1(name));
        prompt.Answer(true);
        ASSERT_TRUE(frame->runCommand(ShellCmd::Start));
        CFileArray<CElementItem> result;
        ASSERT_TRUE(WaitFor([&] { return !bar->IsRunning() && selection.Load(name, result) == ArchiveStatus::Ok; }, 60000))
            << name << " was not stored";
        for (int i = 0; i < result.GetSize(); ++i)
            got[result[i].GetSymbol()] = result[i].m_dConcentration;
    };
    std::map<std::string, double> before, after;
    ASSERT_NO_FATAL_FAILURE(measure("Steel1", before));

    CFileArray<CConfigInfoItem> config;
    config.SetName("CConfigInfoArray");
    CFileArray<CSpectrumItem> current;
    current.SetName("CMultiSpectrumFileArray");
    ASSERT_TRUE(frame->runCommand(ShellCmd::ViewAnalysis));
    prompt.Answer(true);
    ASSERT_TRUE(frame->runCommand(kEnergyCalibration));
    // Done when the measured spectrum carries the newly stored scale.
    ASSERT_TRUE(WaitFor(
        [&] {
            return config.Load() == IoStatus::Ok && current.Load() == IoStatus::Ok && current.GetSize() > 0 &&
                   config[0].m_energyLinear != 0.02 && current[0].m_dGain == config[0].m_energyLinear;
        },
        30000))
        << "no calibration stored";
    const CConfigInfoItem scale = config[0];
    std::printf("calibrated: zero %.4f keV, gain %.6f keV/ch, quad %.3g; channel 2047 at %.2f keV\n",
                scale.m_energyZero, scale.m_energyLinear, scale.m_energyQuadratic,
                CEnergyScale{scale.m_energyZero, scale.m_energyLinear, scale.m_energyQuadratic}.Energy(2047));
    EXPECT_EQ(scale.m_energyQuadratic, 0.0);
    EXPECT_NEAR(scale.m_energyLinear, 0.02, 0.002);

    ASSERT_NO_FATAL_FAILURE(measure("Steel2", after));
    for (const Element& e : kSteel) {
        std::printf("  %s before %.3f %%, after %.3f %% (%+.2f %% rel.)\n", e.symbol, before[e.symbol], after[e.symbol],
                    100.0 * (after[e.symbol] - before[e.symbol]) / before[e.symbol]);
        // Mn Ka's window has its upper edge on Cr Kb's flank, where the calibrated scale (zero -59 eV, gain
        // 0.85 % above the device's) lies 9 eV below the device's: Mn moves by 0.1-1.0 % with it over eight
        // noise draws (0.6 % on average), the others by 0.2 % at most.
        const double tolerance = std::string(e.symbol) == "Mn" ? 0.015 : 0.01;
        EXPECT_NEAR(after[e.symbol], before[e.symbol], tolerance * before[e.symbol]) << e.symbol;
    }
    for (const std::string& notice : prompt.Notices())
        ADD_FAILURE() << "message: " << notice;
}

// A regression method made in the Regression window: "Файл/Новый/Метод" before any element was chosen,
// then the elements picked and the standards typed, the standards measured, and the window's own
// "Вычислить/Интенсивность" and "Вычислить/Коэффициенты": the files follow the element list, and
// intensities and coefficients come back without a message.
TEST_F(FirstHourEndToEndTest, NewRegressionMethodCalibratesThroughTheWindowCommands)
{
    struct Standard {
        const char* name;
        double cu, zn;
    };
    const Standard standards[] = {{"BRASS55", 55, 45}, {"BRASS60", 60, 40}, {"BRASS65", 65, 35},
                                  {"BRASS70", 70, 30}, {"BRASS75", 75, 25}};
    const QString sampleFile = dir.filePath(QStringLiteral("sample.txt"));
    const auto putIn = [&](const Standard& s) {
        QFile f(sampleFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("Cu=%1;Zn=%2\n").arg(s.cu).arg(s.zn).toLatin1());
    };
    putIn(standards[0]);
    ::setenv("TQDEVICE_SAMPLE_FILE", qPrintable(sampleFile), 1);
    ASSERT_NO_FATAL_FAILURE(Start(100));

    ASSERT_TRUE(frame->runCommand(ShellCmd::ViewRegression));
    prompt.Answer(true);
    ASSERT_TRUE(frame->runCommand(ShellCmd::NewMethod));
    ASSERT_NO_FATAL_FAILURE(Pick({"Cu", "Zn"}));

    ASSERT_TRUE(frame->runCommand(ShellCmd::ViewRegression));
    auto* view = frame->findChild<CRegressionCoeffView*>();
    ASSERT_NE(view, nullptr);
    CRegressionGrid* grid = view->Grid();
    QApplication::processEvents();
    const auto type = [grid](int row, int col, const QString& text) {
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->CellRect(row, col).center());
        ASSERT_NE(grid->EditBox(), nullptr) << row << "," << col;
        grid->EditBox()->selectAll();
        QTest::keyClicks(grid->EditBox(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        grid->CloseEditors();
    };
    for (int k = 0; k < 5; ++k) {
        ASSERT_NO_FATAL_FAILURE(type(0, k + 1, QString::fromLatin1(standards[k].name)));
        ASSERT_NO_FATAL_FAILURE(type(1, k + 1, QString::number(standards[k].cu)));
        ASSERT_NO_FATAL_FAILURE(type(2, k + 1, QString::number(standards[k].zn)));
    }
    ASSERT_EQ(grid->Standards().GetSize(), 5);

    // Each standard measured with "Сохранить спектр" under its name, one mode exciting both K lines.
    SetMode(40, 200, 20);
    bar->SetStorage(false, false, true);
    CFileArchive<CSpectrumItem> spectra;
    spectra.SetName("CSpectrumArchive");
    for (const Standard& s : standards) {
        SCOPED_TRACE(s.name);
        putIn(s);
        bar->SetSampleName(QString::fromLatin1(s.name));
        prompt.Answer(true);  // in case the active window asks before it measures
        ASSERT_TRUE(frame->runCommand(ShellCmd::Start));
        CFileArray<CSpectrumItem> set;
        // The next start waits until the series is over: its concentrations answered as well.
        ASSERT_TRUE(WaitFor([&] { return !bar->IsBusy() && spectra.Load(s.name, set) == ArchiveStatus::Ok; }, 60000));
    }

    prompt.Answer(true);
    ASSERT_TRUE(frame->runCommand(ShellCmd::AskIntensities));
    ASSERT_TRUE(WaitFor([&] { return grid->StandardMatrix().GetRows() == 2 && grid->StandardMatrix()(0, 4).m_dIntensity > 0.0; },
                        20000))
        << "no intensities";
    prompt.Answer(true);
    ASSERT_TRUE(frame->runCommand(ShellCmd::AskCoefficients));
    ASSERT_TRUE(WaitFor([&] { return grid->Coefficients()(1, 2).m_dLinear != 0.0; }, 60000)) << "no coefficients";

    const CFileMatrix<CStandardMatrixItem>& m = grid->StandardMatrix();
    ASSERT_EQ(m.GetCols(), 5);
    for (int k = 0; k < 5; ++k) {
        std::printf("%s: Cu %.0f%% I=%.1f calc %.3f%%, Zn %.0f%% I=%.1f calc %.3f%%\n", standards[k].name,
                    m(0, k).m_dConcentration, m(0, k).m_dIntensity, m(0, k).m_dCalcConcentration,
                    m(1, k).m_dConcentration, m(1, k).m_dIntensity, m(1, k).m_dCalcConcentration);
        EXPECT_EQ(m(0, k).m_dConcentration, standards[k].cu);
        EXPECT_NEAR(m(0, k).m_dCalcConcentration, standards[k].cu, 0.01 * standards[k].cu);
        EXPECT_NEAR(m(1, k).m_dCalcConcentration, standards[k].zn, 0.01 * standards[k].zn);
        if (k > 0) {
            EXPECT_GT(m(0, k).m_dIntensity, m(0, k - 1).m_dIntensity);
            EXPECT_LT(m(1, k).m_dIntensity, m(1, k - 1).m_dIntensity);
        }
    }
    const CFileMatrix<CRegrCoeffItem>& k = grid->Coefficients();
    ASSERT_EQ(k.GetRows(), 2);
    ASSERT_EQ(k.GetCols(), 3);
    EXPECT_GT(k(0, 1).m_dLinear, 0.0);
    EXPECT_GT(k(1, 2).m_dLinear, 0.0);
    // The window's questions were asked and answered, and nothing else was said.
    const std::vector<std::string> questions = prompt.Questions();
    ASSERT_GE(questions.size(), 3u);
    EXPECT_EQ(questions.front(), "Все данные в текущей калибровке будут потеряны. Продолжать?");
    EXPECT_EQ(questions[questions.size() - 2], "Вычислить интенсивности?");
    EXPECT_EQ(questions.back(), "Вычислить коэффициенты?");
    for (const std::string& notice : prompt.Notices())
        ADD_FAILURE() << "message: " << notice;
}

} // namespace
