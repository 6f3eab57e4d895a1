// The Analysis window's spectrum commands end to end: the real Tellarix with the real tqMath and the
// simulated device program beside it, measuring a brass sample on a temporary data folder.
#include "exchange/CConfigInfoItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CKlmItem.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "platform/Cp1251.h"
#include "support/ShellRun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Fixture built on ShellRun: SetUp copies the three programs and writes the method and element
// files, then each test calls Run once and checks the files and the script output the shell left
// behind.
class SpectrumProcessTest : public ShellRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CopyPrograms({"Tellarix", "tqDevice", "tqMath"}));
        WriteMethod({40}, 200, 20);
        WriteElements();
    }

    // Writes the sample's element list and the line-mark file before the shell starts. The two Ka
    // regions do not overlap. The mark file holds atomic numbers 29, 30 and 82, the Cu, Zn and Pb
    // that the device's sample string below also names.
    static void WriteElements()
    {
        CFileArray<CElementItem> elements;
        elements.SetName(SharedFileNames::kElementArray);
        elements.SetSize(2);
        elements[0].SetSymbol("Cu");
        elements[0].m_dConcentration = 60.0;
        elements[1].SetSymbol("Zn");
        elements[1].m_dConcentration = 38.0;
        // Ka regions, keV
        elements[0].m_dLeftEdge = 7.85;
        elements[0].m_dRightEdge = 8.25;
        elements[1].m_dLeftEdge = 8.45;
        elements[1].m_dRightEdge = 8.85;
        ASSERT_EQ(elements.Save(), IoStatus::Ok);
        CFileArray<CKlmItem> klm;
        klm.SetName(SharedFileNames::kKlmFileArray);
        klm.SetSize(3);
        klm[0].m_z = 29;
        klm[1].m_z = 30;
        klm[2].m_z = 82;
        ASSERT_EQ(klm.Save(), IoStatus::Ok);
    }

    // Measures the sample, keeps the measured spectrum as the contour, then runs `steps`.
    void Run(const QString& steps)
    {
        // Every run starts with the same measuring prefix, so each test's own steps act on the
        // spectrum just measured.
        QProcessEnvironment env = ShellEnvironment(
            QStringLiteral("yes;cmd 32911;running;idle;esp 1804;") + steps);
        // The sample string gives the same Cu and Zn contents as the element file, plus the Pb of
        // the third mark.
        env.insert("TQMATH_TEST_BOXES", "1");
        env.insert("TQDEVICE_SPEED", "100");
        env.insert("TQDEVICE_SEED", "7");
        env.insert("TQDEVICE_SAMPLE", "Cu=60;Zn=38;Pb=2");
        ASSERT_NO_FATAL_FAILURE(StartShell(env));
        // The output is printed on failure so a stalled run shows how far the script came. A run
        // that reached its end but hit a timeout on the way still fails the next check.
        ASSERT_TRUE(ReadUntilDone(120000)) << output.toStdString();
        EXPECT_FALSE(output.contains("timed out")) << output.toStdString();
        // Waits for the shell to exit so the files read afterwards are no longer open to it.
        shell.waitForFinished(60000);
    }

    // Collects, in output order, the text after the 15-character "script: notice " prefix of each
    // such line. The tests compare it with the expected refusals.
    QStringList Notices() const
    {
        QStringList out;
        for (const QString& line : QString::fromUtf8(output).split('\n'))
            if (line.startsWith("script: notice "))
                out << line.mid(15).trimmed();
        return out;
    }

    // The load is checked with EXPECT, so a file that did not load still returns an array, and the
    // caller's ASSERT on its size stops the test.
    static CFileArray<CSpectrumItem> Read(std::string_view name)
    {
        CFileArray<CSpectrumItem> a;
        a.SetName(name);
        EXPECT_EQ(a.Load(), IoStatus::Ok) << name;
        return a;
    }

    // Reads the first detector record. The size is raised to at least one so d[0] exists even when
    // the file is absent or empty; the load's own result is not checked.
    static CDetectorItem Detector()
    {
        CFileArray<CDetectorItem> d;
        d.SetName(SharedFileNames::kDetectorArray);
        d.Load();
        d.SetSize(std::max(d.GetSize(), 1));
        return d[0];
    }

    // Bitwise comparison of the whole count array. It holds only when the test repeats the same
    // float operations in the same order; one ulp of difference, or 0.0f against -0.0f, counts as
    // different.
    static bool SameCounts(const CSpectrumItem& a, const CSpectrumItem& b)
    {
        return std::memcmp(a.m_fCounts, b.m_fCounts, sizeof a.m_fCounts) == 0;
    }

    static double Total(const CSpectrumItem& r)
    {
        double s = 0;
        for (float c : r.m_fCounts)
            s += c;
        return s;
    }

};

} // namespace

// The steps run Esc/Sum (32971) and background (32935), each after a yes, then both again without
// one. The repeats must be refused with the two notices, so each step is applied to the saved
// spectrum exactly once.
TEST_F(SpectrumProcessTest, EscapeSumAndBackgroundRunOnceOnTheMeasuredSpectrum)
{
    Run("yes;cmd 32971;yes;cmd 32935;cmd 32971;cmd 32935");
    const CFileArray<CSpectrumItem> measured = Read(SharedFileNames::kMultiOverlayFileArray);
    const CFileArray<CSpectrumItem> saved = Read(SharedFileNames::kMultiSpectrumFileArray);
    ASSERT_EQ(measured.GetSize(), 1);
    ASSERT_EQ(saved.GetSize(), 1);
    ASSERT_GT(Total(measured[0]), 10000.0);
    // The contour copy carries no processing flags, so it is the untouched measurement the
    // expected result is rebuilt from.
    EXPECT_EQ(measured[0].m_nFlags, 0);

    const CDetectorItem detector = Detector();
    CSpectrumItem expected = measured[0];
    expected.RemoveEscapePeaks();
    expected.RemoveSumPeaks(detector.m_dSumPeaks);
    // The test's own width rule is twice the detector resolution in channels, rounded and never
    // below 10. A resolution of 0.2 keV at a gain of 0.01 keV per channel gives trunc(40.5) = 40.
    // Any resolution below 0.05 keV at that gain gives the floor of 10.
    const int w = std::max(10, static_cast<int>(std::trunc(2.0 * detector.m_dPeakResolution / expected.m_dGain + 0.5)));
    expected.Background(w, 2.0);
    EXPECT_TRUE(SameCounts(saved[0], expected));
    // Flags 1 and 2 are the marks Esc/Sum and background leave. The refusals counted in the
    // notices below come from the repeats finding them.
    EXPECT_TRUE(saved[0].IsFlagSet(1) && saved[0].IsFlagSet(2));
    EXPECT_LT(Total(saved[0]), Total(measured[0]));  // the continuum is gone, the peaks stay
    EXPECT_EQ(Notices(), QStringList({"Esc и Sum пики уже удалены.", "Фон спектра уже удален."})) << output.toStdString();
}

TEST_F(SpectrumProcessTest, DigitalFilteringOnAFreshSpectrumLocksTheOtherCommands)
{
    // Digital filtering twice, then background and Esc/Sum, with a single yes. Only the first
    // filter runs; the three later commands are each refused with a notice, in the order issued.
    Run("yes;cmd 32968;cmd 32968;cmd 32935;cmd 32971");
    const CFileArray<CSpectrumItem> measured = Read(SharedFileNames::kMultiOverlayFileArray);
    const CFileArray<CSpectrumItem> saved = Read(SharedFileNames::kMultiSpectrumFileArray);
    ASSERT_EQ(saved.GetSize(), 1);
    CSpectrumItem expected = measured[0];
    expected.DigitalFilter();
    EXPECT_TRUE(SameCounts(saved[0], expected));
    EXPECT_FALSE(SameCounts(saved[0], measured[0]));
    // 3 is flags 1 and 2 together, the same two marks background and Esc/Sum leave, which is why
    // those commands refuse afterwards.
    EXPECT_EQ(saved[0].m_nFlags, 3);
    EXPECT_EQ(Notices(), QStringList({"Цифровая фильтрация уже проведена.", "Фон спектра уже удален.",
                                      "Esc и Sum пики уже удалены."}))
        << output.toStdString();
}

// The model is shown as the contour under its own title and the measured spectrum stays the current one:
// a model written over the current spectrum showed under the sample's name and lost the measurement.
TEST_F(SpectrumProcessTest, ModelSpectrumBecomesATitledContourAndTheMeasuredSpectrumStays)
{
    const QString shot = dir.path();
    // The screenshot is taken first. Command 32917 computes the model, and the script waits for
    // the contour-changed message before reporting the display. Command 32824 then asks for an
    // energy calibration, and the script waits for the calibration-done message and reports again.
    Run(QStringLiteral("shot %1/analysis_window.png;yes;cmd 32917;msg tqMultiOverlayChangedMsg;display;yes;cmd 32824;"
                       "msg tqCalcEnergyCalibrDoneMsg;display")
            .arg(shot));
    EXPECT_TRUE(output.contains("box: Модель спектра вычислена.")) << output.toStdString();
    const QStringList lines = QString::fromUtf8(output).split('\n');
    const QStringList displays = lines.filter(QRegularExpression("^script: display "));
    ASSERT_EQ(displays.size(), 2) << output.toStdString();
    EXPECT_TRUE(displays[0].contains("spectra=1 overlays=1")) << displays[0].toStdString();
    // 8 is the length of "caption=". The rest of the line is the display caption, with the
    // spectrum and contour parts joined by " / ".
    const QString caption = displays[0].mid(displays[0].indexOf("caption=") + 8);
    const int split = caption.indexOf(" / ");
    ASSERT_GE(split, 0) << caption.toStdString();  // spectrum and contour captions
    EXPECT_FALSE(caption.left(split).contains("Модель")) << caption.toStdString();
    EXPECT_TRUE(caption.mid(split).contains("Модель спектра")) << caption.toStdString();

    // The model went to the contour file and the measurement stayed in the spectrum file, each
    // under its own title.
    const CFileArray<CSpectrumItem> model = Read(SharedFileNames::kMultiOverlayFileArray);
    const CFileArray<CSpectrumItem> measured = Read(SharedFileNames::kMultiSpectrumFileArray);
    ASSERT_EQ(model.GetSize(), 1);
    ASSERT_EQ(measured.GetSize(), 1);
    EXPECT_EQ(Cp1251::ToUtf8(model.GetTitle()), "Модель спектра");
    EXPECT_NE(Cp1251::ToUtf8(measured.GetTitle()), "Модель спектра");
    EXPECT_FALSE(SameCounts(model[0], measured[0]));
    EXPECT_GT(Total(model[0]), 0.0);
    EXPECT_GT(Total(measured[0]), 0.0);

    // The calibration answer made every spectrum mode take the configuration's new scale.
    EXPECT_FALSE(Notices().contains("Ошибка при проведении калибровки по энергии")) << output.toStdString();
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    ASSERT_EQ(config.Load(), IoStatus::Ok);
    // Exact equality: the spectrum's zero and gain must be the configuration's values as stored,
    // not recomputed ones.
    EXPECT_EQ(measured[0].m_dZero, config[0].m_energyZero);
    EXPECT_EQ(measured[0].m_dGain, config[0].m_energyLinear);
    // tqMath said what it found: the scale as stored, then the peaks.
    const QString found = QString::asprintf("box: Калибровка по энергии принята: ноль %.5f кэВ, линейный %.5f кэВ/канал, "
                                            "квадратичный %.10f кэВ/канал². Пики:\n",
                                            config[0].m_energyZero, config[0].m_energyLinear, config[0].m_energyQuadratic);
    EXPECT_TRUE(QString::fromUtf8(output).contains(found)) << output.toStdString();
    // The screenshot from the first step is kept as a test artefact, and a failure to keep it
    // fails the test.
    EXPECT_TRUE(KeepArtefact(shot + "/analysis_window.png", QStringLiteral("shell/analysis_window.png")));
}
