// The device setup pages against the real tqMath on the test run's private session bus.
#include "exchange/CCollimatorItem.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/SharedFileNames.h"
#include "physics/CElement.h"
#include "physics/CSpectrumItem.h"
#include "platform/ScriptedPrompt.h"
#include "platform/bus/DBusMessageBus.h"
#include "support/KaLineSpectrum.h"
#include "support/ShellRun.h"
#include "windows/CCollimatorGrid.h"
#include "windows/CDeviceCollimatorDlg.h"
#include "windows/CDeviceSpectrumDlg.h"
#include "windows/CMatrixGrid.h"

#include <QDBusConnection>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Each test runs with a files directory from the ShellRun base and a bus joined as "Tellarix";
// StartServer launches the real tqMath against the same directory.
class DeviceSetupProcessTest : public ShellRun {
protected:
    void SetUp() override
    {
        // Without a session bus neither this process nor tqMath can reach the other, so the test
        // is skipped instead of failed.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        ASSERT_TRUE(dir.isValid());
        // Every CFileArray saved or loaded by the test and by the pages lands in this directory;
        // StartServer gives tqMath the same path.
        qputenv("TELLARIX_FILES", dir.path().toUtf8());
        m_bus = std::make_unique<DBusMessageBus>(QStringLiteral("Tellarix"), dir.path().toStdString());
        // The bus that was installed before is kept so TearDown can put it back.
        m_previous = MessageBus::Install(m_bus.get());
        ASSERT_TRUE(m_bus->Join());
    }

    void TearDown() override
    {
        // The server is stopped first. The previous bus is reinstalled before m_bus is destroyed,
        // so no installed pointer is left on the freed bus.
        End(m_server);
        MessageBus::Install(m_previous);
        m_bus.reset();
        ShellRun::TearDown();
    }

    // Returns false if tqMath does not start within 60 s, or if WaitFor gives up before a peer
    // named "tqMath" appears on the bus.
    bool StartServer()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TELLARIX_FILES", dir.path());
        env.insert("TQMATH_TEST_BOXES", "1");  // what a calibration says is printed and answered, never left open
        m_server.setProcessEnvironment(env);
        m_server.start(qEnvironmentVariable("TX_BUILD_DIR") + QStringLiteral("/server/tqMath"), {});
        if (!m_server.waitForStarted(60000))
            return false;
        // tqMath joins the bus once its dialog exists.
        return WaitFor([this] {
            // Peers are listed again on each poll, because tqMath joins some time after its
            // process has started.
            for (const BusPeer& peer : m_bus->Peers())
                if (peer.program == "tqMath")
                    return true;
            return false;
        });
    }

    // Rereads row 0 of the config file from disk, which is whatever the server or the page saved
    // last. A failed load is only a non-fatal failure, and row 0 is still returned.
    static CConfigInfoItem StoredConfig()
    {
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        EXPECT_EQ(config.Load(), IoStatus::Ok);
        return std::as_const(config)[0];
    }

    std::unique_ptr<DBusMessageBus> m_bus;
    MessageBus* m_previous = nullptr;
    QProcess m_server;
};

// tqMath fits the typed table. The page shows the coefficients rounded to its edit formats, while
// the config file keeps them at full precision, and saving the page must not write the rounded
// texts back.
TEST_F(DeviceSetupProcessTest, PeakTableIsFittedByTheServerAndKeptUnroundedOnOk)
{
    {
        // A one-row config is saved before the server starts, so the page and tqMath both find one
        // to read and update.
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        config.SetSize(1);
        ASSERT_EQ(config.Save(), IoStatus::Ok);
    }
    ASSERT_TRUE(StartServer());
    ScriptedPrompt prompt;
    CDeviceSpectrumDlg page;

    // Four peaks of E = 0.05 + 0.0095 ch + 1e-7 ch^2 keV, typed into the table.
    const double channels[] = {100, 500, 1000, 1500};
    CMatrixGrid* grid = page.Grid();
    // Table rows start at 1: column 1 is the channel and column 3 the energy, written with 17
    // digits so the fit gets the exact values. For example, channel 1000 gives 0.05 + 9.5 + 0.1 =
    // 9.65 keV.
    for (int k = 0; k < 4; ++k) {
        const double ch = channels[k];
        grid->SetTextRC(k + 1, 1, QString::number(ch));
        grid->SetTextRC(k + 1, 2, QStringLiteral("1"));
        grid->SetTextRC(k + 1, 3, QString::number(0.05 + 0.0095 * ch + 1e-7 * ch * ch, 'g', 17));
    }
    // The server's answer shows up as a change in the linear edit, so its text is taken before the
    // click.
    const QString before = page.LinearEdit()->text();
    page.findChild<QPushButton*>(QStringLiteral("Калибровать по таблице"))->click();
    ASSERT_TRUE(WaitFor([&] { return page.LinearEdit()->text() != before; })) << "no answer from tqMath";

    // The zero and linear edits use the "%8.5f" format, and the quadratic edit shows ten decimals.
    EXPECT_EQ(page.ZeroEdit()->text(), QStringLiteral(" 0.05000"));
    EXPECT_EQ(page.LinearEdit()->text(), QStringLiteral(" 0.00950"));
    EXPECT_EQ(page.QuadraticEdit()->text(), QStringLiteral("0.0000001000"));
    const CConfigInfoItem fitted = StoredConfig();
    EXPECT_NEAR(fitted.m_energyLinear, 0.0095, 1e-12);
    EXPECT_NEAR(fitted.m_energyQuadratic, 1e-7, 1e-15);

    // OK keeps the server's coefficients as they are, not as the page shows them.
    ASSERT_FALSE(page.Commit());
    ASSERT_EQ(page.Save(), IoStatus::Ok);
    const CConfigInfoItem saved = StoredConfig();
    // Exact equality shows that the page's rounded texts were not parsed back into the saved
    // config.
    EXPECT_EQ(saved.m_energyZero, fitted.m_energyZero);
    EXPECT_EQ(saved.m_energyLinear, fitted.m_energyLinear);
    EXPECT_EQ(saved.m_energyQuadratic, fitted.m_energyQuadratic);
}

TEST_F(DeviceSetupProcessTest, SpectrumCalibrationFillsThePeakTableAndTheCoefficients)
{
    // Five Ka peaks on a true scale of 0.02 + 0.0198 keV per channel; the stored scale 0 + 0.02 is close
    // enough to find each in its element's region.
    const double c0 = 0.02, c1 = 0.0198;
    const char* symbols[] = {"Ti", "Fe", "Cu", "Zn", "Mo"};
    CFileArray<CElementItem> elements;
    elements.SetName(SharedFileNames::kElementArray);
    elements.SetSize(5);
    for (int i = 0; i < 5; ++i) {
        CElement element;
        element.InitializeBySymbol(symbols[i]);
        // Each element's region is ±0.3 keV around its first line's energy.
        const double e = element.Line(0)->Energy();
        elements[i].SetSymbol(symbols[i]);
        elements[i].m_dLeftEdge = e - 0.3;
        elements[i].m_dRightEdge = e + 0.3;
    }
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    CFileArray<CSpectrumItem> spectrum;
    spectrum.SetName(SharedFileNames::kMultiSpectrumFileArray);
    spectrum.SetSize(1);
    spectrum[0].m_nChannels = CSpectrumItem::kChannels;
    spectrum[0].m_dRealTime = spectrum[0].m_dLiveTime = 100.0;
    // The 0.15 passed here is the same value given to the detector's m_dPeakResolution below.
    const CSpectrumItem::Channels counts = KaLineSpectrum::Counts({symbols, symbols + 5}, c0, c1, 0.15);
    spectrum[0].WriteCounts(counts);
    // Each element's peak: the highest channel of its region on the true scale.
    std::vector<int> peaks;
    for (int i = 0; i < 5; ++i) {
        // Starting at -1 takes the first channel inside the region. The strict > keeps the lower
        // channel when counts are tied. For example, channel 300 lies at 0.02 + 0.0198 × 300 =
        // 5.96 keV on the true scale.
        int top = -1;
        for (int ch = 0; ch < CSpectrumItem::kChannels; ++ch) {
            const double energy = c0 + c1 * ch;
            if (energy >= elements[i].m_dLeftEdge && energy <= elements[i].m_dRightEdge &&
                (top < 0 || counts[static_cast<std::size_t>(ch)] > counts[static_cast<std::size_t>(top)]))
                top = ch;
        }
        peaks.push_back(top);
    }
    ASSERT_EQ(spectrum.Save(), IoStatus::Ok);
    CFileArray<CDetectorItem> detectors;
    detectors.SetName(SharedFileNames::kDetectorArray);
    detectors.SetSize(1);
    detectors[0].m_dPeakResolution = 0.15;
    ASSERT_EQ(detectors.Save(), IoStatus::Ok);
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    config.SetSize(1);
    config[0].m_energyLinear = 0.02;
    ASSERT_EQ(config.Save(), IoStatus::Ok);

    ASSERT_TRUE(StartServer());
    ScriptedPrompt prompt;
    CDeviceSpectrumDlg page;
    // The table starts empty, so a filled row 5 can only come from the server's answer.
    EXPECT_TRUE(page.Grid()->GetTextRC(1, 1).isEmpty());
    page.findChild<QPushButton*>(QStringLiteral("Калибровать по спектру"))->click();
    ASSERT_TRUE(WaitFor([&] { return !page.Grid()->GetTextRC(5, 1).isEmpty(); })) << "no answer from tqMath";

    const CConfigInfoItem fitted = StoredConfig();
    // A relative tolerance of 0.1% allows ±0.0000198 keV per channel.
    EXPECT_NEAR(fitted.m_energyLinear, c1, 0.001 * c1);
    EXPECT_EQ(page.LinearEdit()->text(), QString::asprintf("%8.5f", fitted.m_energyLinear));
    // Row 6 stays empty, so the table holds exactly one peak for each of the five elements.
    EXPECT_TRUE(page.Grid()->GetTextRC(6, 1).isEmpty());
    // Each peak of the table lies where the spectrum has it.
    for (int k = 0; k < 5; ++k) {
        const double channel = page.Grid()->GetTextRC(k + 1, 1).toDouble();
        // Each table peak must lie within one channel of the highest-count channel found above.
        EXPECT_NEAR(channel, peaks[static_cast<std::size_t>(k)], 1.0) << symbols[k];
    }
}

TEST_F(DeviceSetupProcessTest, LensEditGetsTheServersTransmissionTable)
{
    {
        CFileArray<CCollimatorItem> collimators;
        collimators.SetName(SharedFileNames::kCollimatorArray);
        collimators.SetSize(1);
        collimators[0].m_nType = 1;
        ASSERT_EQ(collimators.Save(), IoStatus::Ok);
    }
    ASSERT_TRUE(StartServer());
    ScriptedPrompt prompt;
    CDeviceCollimatorDlg page;
    // Row 20 shows 0.0000 until tqMath answers, so its change is the signal that waits for the
    // reply.
    ASSERT_EQ(page.Grid()->GetTextRC(20, 2), QStringLiteral("0.0000"));
    QLineEdit* focus = page.Field(QStringLiteral("Фокус 1 :"));
    focus->selectAll();
    QTest::keyClicks(focus, QStringLiteral("7"));  // one keystroke, one request
    ASSERT_TRUE(WaitFor([&] { return page.Grid()->GetTextRC(20, 2) != QStringLiteral("0.0000"); }))
        << "no transmission from tqMath";

    CFileArray<CCollimatorItem> stored;
    stored.SetName(SharedFileNames::kCollimatorArray);
    ASSERT_EQ(stored.Load(), IoStatus::Ok);
    const CCollimatorItem& lens = std::as_const(stored)[0];
    EXPECT_EQ(lens.m_dFocus1, 7.0);  // the server saved the table over the page's lens, not over an older one
    // Grid rows start at 1 and the array at 0, so grid row 20 shows m_dTransmission[19].
    const double t = lens.m_dTransmission[19];
    EXPECT_GT(t, 0.0);
    EXPECT_LE(t, 1.0);
    // The page shows the stored value formatted with four digits by CGrid::FormatValue.
    EXPECT_EQ(page.Grid()->GetTextRC(20, 2), CGrid::FormatValue(t, 4).text);
}

} // namespace
