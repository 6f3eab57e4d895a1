// "Пуск" end to end: the shell's classes in this process on the session bus, the real tqMath and the
// simulated device program started by the shell as its companions, on a temporary data folder. The
// device measures a steel of known composition; tqMath's fundamental-parameters answer must give it back.
#include "controls/CEsp.h"
#include "controls/CIndicatorButton.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "platform/Cp1251.h"
#include "platform/ScriptedPrompt.h"
#include "platform/bus/DBusMessageBus.h"
#include "shell/CAnalyzeSpectrumView.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "shell/CTellarixApp.h"
#include "windows/CWindowTemplates.h"
#include "shell/CommandIds.h"
#include "InProcessShellRun.h"

#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The composition the device measures (percent) and the Ka region of each element (keV).
struct MeasuredElement {
    const char* symbol;
    double percent;
    double kaKeV;
};
constexpr MeasuredElement kMeasuredSteel[4] = {{"Fe", 70.0, 6.40}, {"Cr", 18.0, 5.41}, {"Ni", 10.0, 7.48}, {"Mn", 2.0, 5.90}};

class MeasureEndToEndTest : public InProcessShellRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CopyPrograms({"tqMath", "tqDevice"}));
        // The companions inherit these: a 10 s live time takes about 0.5 s, long enough for the bar to
        // show a count rate (it asks for the device status every 500 ms).
        ::setenv("TQDEVICE_SPEED", "20", 1);
        ::setenv("TQDEVICE_SEED", "7", 1);
        ::setenv("TQDEVICE_LOG", qPrintable(dir.filePath(QStringLiteral("device.log"))), 1);
        std::string sample;
        for (const MeasuredElement& e : kMeasuredSteel)
            sample += std::string(sample.empty() ? "" : ";") + e.symbol + "=" + std::to_string(e.percent);
        ::setenv("TQDEVICE_SAMPLE", sample.c_str(), 1);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        WriteMethod({15, 30, 45}, 200, 10);
        WriteElements();

        ASSERT_NO_FATAL_FAILURE(StartShell());
    }

    // Every element on its Ka line in the 30 kV mode.
    static void WriteElements()
    {
        CFileArray<CElementItem> elements;
        elements.SetName(SharedFileNames::kElementArray);
        elements.SetSize(4);
        for (int i = 0; i < 4; ++i) {
            elements[i].SetSymbol(kMeasuredSteel[i].symbol);
            elements[i].SetName(kMeasuredSteel[i].symbol);
            elements[i].m_dLeftEdge = kMeasuredSteel[i].kaKeV - 0.12;
            elements[i].m_dRightEdge = kMeasuredSteel[i].kaKeV + 0.12;
            elements[i].m_nAreaKind = 0;  // the whole region, as the model integrates it
            elements[i].m_nMode = 1;
        }
        ASSERT_EQ(elements.Save(), IoStatus::Ok);
    }

    // Whether the display shows the stored set: each mode as a display given the stored counts shows it
    // (the test's configuration keeps every channel and does not divide by time).
    static bool ShowsStoredSpectra(const CEsp& display, CEsp& reference)
    {
        CFileArray<CSpectrumItem> spectra;
        spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
        const int n = spectra.Load() == IoStatus::Ok ? spectra.GetSize() : 0;
        if (n == 0 || display.GetSpectrumCount() != n)
            return false;
        reference.SetSpectrumCount(n);
        for (int i = 0; i < n; ++i) {
            const CSpectrumItem& r = spectra[i];
            const CSpectrumItem::Channels counts = r.ReadCounts();
            reference.SetSpectrum(i, CSpectrumItem::kChannels, counts.data(), r.m_dZero, r.m_dGain, r.m_dQuad, QString());
            const int size = reference.GetSpectrumSize(i);
            std::vector<double> shown(size), expected(size);
            if (display.GetSpectrum(i, size, shown.data(), nullptr) != size)
                return false;
            reference.GetSpectrum(i, size, expected.data(), nullptr);
            if (shown != expected)
                return false;
        }
        return true;
    }
};

QStringList SentValues(const QStringList& log, const QString& name)
{
    QStringList out;
    for (const QString& line : log)
        if (line.startsWith("got " + name + ' '))
            out << line.section(' ', 2, 2);
    return out;
}

std::map<std::string, double> Concentrations(const CFileArray<CElementItem>& list)
{
    std::map<std::string, double> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out[list[i].GetSymbol()] = list[i].m_dConcentration;
    return out;
}

TEST_F(MeasureEndToEndTest, StartMeasuresThreeModesAndStoresTheCompositionUnderTheSampleName)
{
    CMainFrame* frame = app->MainFrame();
    CMeasureBar* bar = frame->MeasureBarBody();
    ASSERT_NE(bar, nullptr);
    const QString sample = QStringLiteral("Сталь 12Х18Н10Т");
    bar->SetSampleName(sample);
    bar->SetStorage(true, false, false);
    const std::string title = Cp1251::FromUtf8(sample.toStdString());
    CFileArchive<CElementItem> results;
    results.SetName("CResultArchive");
    CFileArray<CElementItem> stored;

    // The Analysis window asks before it measures.
    prompt.Answer(true);
    ASSERT_TRUE(frame->runCommand(ShellCmd::Start));
    // A picture of the window while the indicators move.
    bool pictured = false;
    ASSERT_TRUE(WaitFor([&] {
        if (!pictured && bar->IsRunning() && bar->TimeIndicator()->GetPos() > 0
            && bar->RateIndicator()->GetPos() > 0) {
            const QString folder = QString::fromLocal8Bit(qgetenv("TX_BUILD_DIR")) + QStringLiteral("/artefacts/shell");
            QDir().mkpath(folder);
            pictured = frame->grab().save(folder + QStringLiteral("/measurement.png"), "PNG");
        }
        return results.Load(title, stored) == ArchiveStatus::Ok;
    }, 60000)) << "no result stored";
    EXPECT_TRUE(pictured);

    // The Analysis window after the series shows the measured spectrum fitted in Y: its peak stands
    // inside the plot, not cut flat at the top.
    auto* view = frame->findChild<CAnalyzeSpectrumView*>();
    ASSERT_NE(view, nullptr);
    CEsp* esp = view->Display();
    // The bar's last update reaches the view over the bus, maybe only after the result.
    CEsp reference;
    ASSERT_TRUE(WaitFor([&] { return ShowsStoredSpectra(*esp, reference); }, 60000)) << "the last spectra were not shown";
    esp->grab();
    const auto& shown = esp->WorkingValues();
    ASSERT_FALSE(shown.empty());
    const int peak = esp->Baseline() - esp->ValueToY(*std::max_element(shown.begin(), shown.end()));
    EXPECT_GT(peak, esp->PlotRect().Height() / 3);
    EXPECT_LT(peak, esp->PlotRect().Height());
    for (QWidget* w = view; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            const QString folder = QString::fromLocal8Bit(qgetenv("TX_BUILD_DIR")) + QStringLiteral("/artefacts/shell");
            QDir().mkpath(folder);
            EXPECT_TRUE(sub->grab().save(folder + QStringLiteral("/analysis-after-measurement.png"), "PNG"));
            break;
        }

    // The device got the modes in order: running 1, 0, 0 and conditions 0, 1, 2 and 0 after the last.
    const QStringList log = DeviceLog();
    EXPECT_EQ(SentValues(log, "tqRunningMeasureMsg"), QStringList({"1", "0", "0"}));
    const QStringList conditions = SentValues(log, "tqSetCurrConditionMsg");
    ASSERT_GE(conditions.size(), 4);
    EXPECT_EQ(conditions.mid(0, 4), QStringList({"0", "1", "2", "0"}));

    CFileArray<CSpectrumItem> spectra;
    spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
    ASSERT_EQ(spectra.Load(), IoStatus::Ok);
    ASSERT_EQ(spectra.GetSize(), 3);
    EXPECT_EQ(spectra.GetTitle(), title);
    const double kv[3] = {15, 30, 45};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(spectra[i].m_nMode, i);
        EXPECT_EQ(spectra[i].m_dVoltage, kv[i]);
        EXPECT_EQ(spectra[i].m_dCurrent, 200.0);
        EXPECT_EQ(spectra[i].m_nRange, 1);
    }

    CFileArray<CElementItem> current;
    current.SetName(SharedFileNames::kElementArray);
    ASSERT_EQ(current.Load(), IoStatus::Ok);
    const auto calculated = Concentrations(current);
    const auto archived = Concentrations(stored);
    for (const MeasuredElement& e : kMeasuredSteel) {
        ASSERT_TRUE(calculated.count(e.symbol)) << e.symbol;
        const double got = calculated.at(e.symbol);
        double counts = 0.0;
        for (int c = 0; c < 2048; ++c) {
            const double keV = spectra[1].m_dZero + spectra[1].m_dGain * c;
            if (keV >= e.kaKeV - 0.12 && keV <= e.kaKeV + 0.12)
                counts += spectra[1].m_fCounts[c];
        }
        std::printf("%s: given %.2f %%, calculated %.3f %%, ROI counts %.0f\n", e.symbol, e.percent, got, counts);
        // The engine's round trip from model intensities is exact to 0.1 % (relative); 10 s of
        // counting gives 1e5..1e6 counts per region (0.1..0.3 % relative); intensities taken from
        // measured regions, where Cr Kb lies under Mn Ka, add up to 0.3 points (Mn 0.1) over seeds.
        EXPECT_NEAR(got, e.percent, std::min(0.4, 0.06 * e.percent)) << e.symbol;
        EXPECT_EQ(archived.at(e.symbol), got) << e.symbol;
    }
}

// The device program ending in the middle of a measurement (killed, crashed) stops the series with a
// message instead of leaving the bar measuring for ever; the next "Пуск" starts a new device program,
// which measures the sample to its result.
TEST_F(MeasureEndToEndTest, ADeviceProgramEndingMidMeasurementIsSaidAndTheNextStartMeasures)
{
    CMainFrame* frame = app->MainFrame();
    CMeasureBar* bar = frame->MeasureBarBody();
    ASSERT_NE(bar, nullptr);
    bar->SetSampleName(QStringLiteral("S"));
    bar->SetStorage(true, false, false);
    const auto devicePid = [this] {
        for (const BusPeer& peer : bus->Peers())
            if (peer.program == "tqDevice")
                return static_cast<pid_t>(peer.pid);
        return pid_t{0};
    };
    const pid_t device = devicePid();
    ASSERT_GT(device, 0);

    prompt.Answer(true);
    ASSERT_TRUE(frame->runCommand(ShellCmd::Start));
    ASSERT_TRUE(WaitFor([&] { return bar->IsRunning(); }, 60000));
    ::kill(device, SIGKILL);  // three modes take 1.5 s: the first one is surely under way
    const std::string said = "Программа прибора завершилась: измерение остановлено.";
    ASSERT_TRUE(WaitFor([&] {
        const auto notices = prompt.Notices();
        return std::count(notices.begin(), notices.end(), said) == 1;
    }, 60000)) << "the lost device was not said";
    EXPECT_FALSE(bar->IsRunning());

    CFileArchive<CElementItem> results;
    results.SetName("CResultArchive");
    CFileArray<CElementItem> stored;
    ASSERT_NE(results.Load("S", stored), ArchiveStatus::Ok) << "a stopped series stored a result";
    prompt.Answer(true);
    ASSERT_TRUE(frame->runCommand(ShellCmd::Start));
    EXPECT_TRUE(WaitFor([&] { return results.Load("S", stored) == ArchiveStatus::Ok; }, 60000))
        << "the next start measured nothing";
    EXPECT_GT(devicePid(), 0);
    EXPECT_NE(devicePid(), device);
}

}  // namespace
