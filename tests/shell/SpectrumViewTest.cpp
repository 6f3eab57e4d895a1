/*
 * Exercises the Analysis window's spectrum pane, CAnalyzeSpectrumView, inside the shell that
 * ShellFixture brings up in this process, and also its static helpers and the spectrum arithmetic
 * dialog on its own. Each fixture test first writes its spectrum, contour, configuration or mark
 * files into the data folder, then starts the view. It drives the view through OnCommand, direct
 * calls or bus receivers, while the fixture's prompt hands out queued answers and keeps the
 * questions and notices. The fixture's server logs six bus messages by name, so Count tells how
 * many changes a command announced. Results are checked by reading the files back and rebuilding
 * the expected counts with the same CSpectrumItem operations.
 */
#include "ShellFixture.h"

#include "controls/CEsp.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CKlmItem.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "platform/Cp1251.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CAnalyzeSpectrumView.h"
#include "shell/CDeleteElementsDlg.h"
#include "shell/CSpectrumArithmeticDlg.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

// A spectrum like a measured one: a falling background with Fe, Cu and Zn peaks (gain 10 eV/channel).
CSpectrumItem MakeSpectrum(double scale = 1.0, double voltage = 30.0)
{
    // With zero 0 and gain 0.01 keV, channel c sits at 0.01·c keV, the same formula the loop uses.
    // Channel 804 is the 8.04 keV peak: 300·exp(-8.04/9) ≈ 122.8 of background plus 9000 from the
    // peak, about 9123 counts times scale. The tests below use that channel as their probe.
    CSpectrumItem r;
    r.Init();
    r.m_dVoltage = voltage;
    r.m_dCurrent = 200.0;
    r.m_nFilter = 1;
    r.m_nAtmosphere = 1;
    r.m_dLiveTime = 10.0;
    r.m_dRealTime = 11.0;
    r.m_dZero = 0.0;
    r.m_dGain = 0.01;
    // Energy in keV and height in counts. All peaks share a width of 0.07 keV, so the 8.04 and
    // 8.63 keV peaks, 8.4 widths apart, barely overlap.
    const double peaks[][2] = {{6.40, 4000}, {8.04, 9000}, {8.63, 6000}, {8.90, 1300}};
    for (int c = 0; c < CSpectrumItem::kChannels; ++c) {
        const double e = 0.01 * c;
        double v = 300.0 * std::exp(-e / 9.0);
        for (const auto& p : peaks)
            v += p[1] * std::exp(-0.5 * std::pow((e - p[0]) / 0.07, 2));
        r.m_fCounts[c] = static_cast<float>(scale * v);
    }
    return r;
}

// Replaces the named set on disk with these records under the given title. A fatal ASSERT on the
// save returns from this function, not from the calling test.
void WriteSet(std::string_view name, const std::vector<CSpectrumItem>& records, std::string_view title = "Brass")
{
    CFileArray<CSpectrumItem> a;
    a.SetName(name);
    a.SetTitle(title);
    a.SetSize(static_cast<int>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i)
        a[static_cast<int>(i)] = records[i];
    ASSERT_EQ(a.Save(), IoStatus::Ok);
}

CFileArray<CSpectrumItem> ReadSet(std::string_view name)
{
    CFileArray<CSpectrumItem> a;
    a.SetName(name);
    EXPECT_TRUE(IsLoaded(a.Load()));
    return a;
}

// Loads the configuration so its other fields are kept, creates the first record when the file is
// absent or empty, and writes the display's channel window into it.
void WriteWindow(int first, int last)
{
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    config.Load();
    config.SetSize(std::max(config.GetSize(), 1));
    config[0].m_channelLow = first;
    config[0].m_channelHigh = last;
    ASSERT_EQ(config.Save(), IoStatus::Ok);
}

bool SameCounts(const CSpectrumItem& a, const CSpectrumItem& b)
{
    return std::memcmp(a.m_fCounts, b.m_fCounts, sizeof a.m_fCounts) == 0;
}

class SpectrumViewTest : public ShellFixture {
protected:
    // The base fixture comes first. The data folder is created here because tests write their
    // files into it before StartView.
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));  // files written before start-up
        // Each of these six messages is answered with 0 and logged with both its words; Count
        // reads the log back through Delivered.
        for (const char* name : {"tqMultiSpectrumChangedMsg", "tqMultiOverlayChangedMsg", "tqCalcEnergyCalibrMsg",
                                 "tqCalcEnergyCalibrChangedRoiMsg", "tqSetHeliumValveMsg",
                                 "tqSetCountConditionMsg"})
            server.Handle(name, [this, name](std::int32_t w, std::int32_t l) {
                received.emplace_back(name, w, l);
                return 0;
            });
    }

    // The view is found as a child of the frame once the shell has started, so the files it reads
    // at start-up must be written before this call.
    void StartView()
    {
        Start();
        view = frame()->findChild<CAnalyzeSpectrumView*>();
        ASSERT_NE(view, nullptr);
    }

    // The shell's own announcement of its main window, as the bus would deliver it.
    void AnnounceWindow()
    {
        // Runs the receivers currently registered for the announcement, with the main window token
        // as the second word, as the bus would deliver it.
        BusReceivers::Run(BusReceivers::Snapshot("tqSetShellWndHandleMsg"), 0, CTellarixApp::MainWindowToken());
        ASSERT_NE(view->MainWindow(), nullptr);
    }

    // Counts the logged messages of that name.
    int Count(const std::string& name)
    {
        int n = 0;
        for (const auto& r : Delivered())
            n += std::get<0>(r) == name ? 1 : 0;
        return n;
    }

    CAnalyzeSpectrumView* view = nullptr;
};

} // namespace

// Project maps contour channels onto the spectrum's energy scale. With the same scale every inner
// channel comes back unchanged, and the first and last channels are zero.
TEST(SpectrumViewStatic, ProjectionOfAnEqualScaleGivesTheChannelsBack)
{
    const CSpectrumItem s = MakeSpectrum();
    std::vector<double> source(2048), target(2048, -1.0);
    for (int c = 0; c < 2048; ++c)
        source[c] = 1.0 + c % 17;
    ASSERT_TRUE(CAnalyzeSpectrumView::Project(s, s, 2048, source.data(), target.data()));
    EXPECT_EQ(target[0], 0.0);
    EXPECT_EQ(target[2047], 0.0);
    for (int c = 1; c <= 2046; ++c)
        ASSERT_NEAR(target[c], source[c], 1e-6) << c;

    // A contour at twice the gain spreads each of its channels over two spectrum channels.
    CSpectrumItem coarse = s;
    // At twice the gain, contour channel 50 spans the energies of spectrum channels 100 and 101,
    // so those two shares add up to the source value.
    coarse.m_dGain = 0.02;
    ASSERT_TRUE(CAnalyzeSpectrumView::Project(s, coarse, 2048, source.data(), target.data()));
    EXPECT_NEAR(target[100] + target[101], source[50], 1e-6);

    // A gain of zero, a negative gain, 20 keV per channel or NaN is refused on either side of the
    // projection.
    for (double bad : {0.0, -0.01, 20.0, std::numeric_limits<double>::quiet_NaN()}) {
        CSpectrumItem broken = s;
        broken.m_dGain = bad;
        EXPECT_FALSE(CAnalyzeSpectrumView::Project(s, broken, 2048, source.data(), target.data())) << bad;
        EXPECT_FALSE(CAnalyzeSpectrumView::Project(broken, s, 2048, source.data(), target.data())) << bad;
    }
}

TEST(SpectrumViewStatic, CaptionSplitsAtTheFirstSlashOnly)
{
    struct Case { QString caption, spectrum, contour; };
    // From the cases: the spectrum part keeps the space before the first slash, and the contour
    // part starts after the space that follows it. "Brass /", with nothing after the slash, is not
    // split, and an empty caption gives two empty parts.
    for (const Case& c : {Case{"Brass  30.0kV / Steel", "Brass  30.0kV ", "Steel"}, Case{"A / B / C", "A ", "B / C"},
                          Case{"Brass only", "Brass only", ""}, Case{"Brass /", "Brass /", ""}, Case{"", "", ""}}) {
        const auto [spectrum, contour] = CAnalyzeSpectrumView::SplitCaption(c.caption);
        EXPECT_EQ(spectrum, c.spectrum) << c.caption.toStdString();
        EXPECT_EQ(contour, c.contour) << c.caption.toStdString();
    }
}

TEST(SpectrumViewStatic, ConfigurationScaleOutOfRangeIsRepairedAndModeLabelsNameTheConditions)
{
    CConfigInfoItem config;
    config.m_energyZero = 150.0;
    config.m_energyLinear = 20.0;
    config.m_energyQuadratic = 0.001;
    // Zero 150 and linear 20 go back to 0 and 0.01, and the quadratic term becomes 0 with them. A
    // linear 0.02 is kept even with the zero still at 150.
    const CConfigInfoItem r = CAnalyzeSpectrumView::Repaired(config);
    EXPECT_EQ(r.m_energyZero, 0.0);
    EXPECT_EQ(r.m_energyLinear, 0.01);
    EXPECT_EQ(r.m_energyQuadratic, 0.0);
    config.m_energyLinear = 0.02;
    EXPECT_EQ(CAnalyzeSpectrumView::Repaired(config).m_energyLinear, 0.02);

    CSpectrumItem s = MakeSpectrum();
    // The label is the title, two spaces, voltage, current, filter, atmosphere and live time.
    // Filter 1 and atmosphere 1 are shown by name.
    EXPECT_EQ(CAnalyzeSpectrumView::MakeModeLabel("Brass", s), QStringLiteral("Brass  30.0kV, 200.0µA, F:Без фильтра, A:Воздух, 10s."));
    s.m_nFilter = 3;
    // Three bytes copy "Al" with its terminating NUL.
    std::memcpy(s.m_szFilterSymbol, "Al", 3);
    s.m_dFilterThickness = 0.1;
    // Filter 3 shows the symbol and the thickness to two decimals. Atmosphere 7 gets no name, so
    // "A:" stays empty.
    s.m_nAtmosphere = 7;
    EXPECT_EQ(CAnalyzeSpectrumView::MakeModeLabel("X", s), QStringLiteral("X  30.0kV, 200.0µA, F:Al,0.10мм, A:, 10s."));
}

TEST_F(SpectrumViewTest, IsTheLowerPaneOfTheAnalysisWindowAndShowsTheSpectrumFile)
{
    // The second mode's name must begin with the set's title, converted from the file's CP1251,
    // and its 15 kV voltage.
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum(), MakeSpectrum(0.5, 15.0)}, Cp1251::FromUtf8("Латунь"));
    StartView();
    auto* splitter = qobject_cast<QSplitter*>(view->parentWidget());
    ASSERT_NE(splitter, nullptr);
    // The view is the splitter's second pane; pane 0 is the element pane that command 32871
    // toggles in a later test.
    EXPECT_EQ(splitter->widget(1), view);
    EXPECT_EQ(view->Display()->GetSpectrumCount(), 2);
    EXPECT_TRUE(view->Display()->GetSpectrumName(1).startsWith(QStringLiteral("Латунь  15.0kV")));
    // At least one count-condition message goes out when the view starts on this file.
    EXPECT_GE(Count("tqSetCountConditionMsg"), 1);
}

TEST_F(SpectrumViewTest, BackgroundRemovalProcessesEveryModeOnceOverTheWholeSpectrum)
{
    // The display's window must not cut the saved spectrum.
    WriteWindow(100, 1800);
    // Two modes at different scales and voltages, so a command that handled only the first mode
    // fails on the second.
    const std::vector<CSpectrumItem> original{MakeSpectrum(), MakeSpectrum(2.0, 45.0)};
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, original);
    StartView();
    prompt.Answer(true);
    // Background removal, with one yes queued for its question.
    view->OnCommand(32935);
    CFileArray<CSpectrumItem> saved = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
    ASSERT_EQ(saved.GetSize(), 2);
    // Width: 2 x 0.2 keV / 0.01 keV + 0.5 = 40 channels.
    for (int i = 0; i < 2; ++i) {
        CSpectrumItem expected = original[i];
        expected.Background(40, 2.0);
        EXPECT_TRUE(SameCounts(saved[i], expected)) << i;
        EXPECT_TRUE(saved[i].IsFlagSet(2));
        EXPECT_FALSE(SameCounts(saved[i], original[i]));
        CSpectrumItem windowed = original[i];  // what processing the display's copy would have saved
        windowed.ClearOutside(100, 1800);
        windowed.Background(40, 2.0);
        // The saved mode must also differ from the windowed result, which shows that all channels
        // went through, not just the display's range.
        EXPECT_FALSE(SameCounts(saved[i], windowed));
    }
    // Both modes are announced with a single change message.
    EXPECT_EQ(Count("tqMultiSpectrumChangedMsg"), 1);

    // A second run is refused and changes nothing.
    view->OnCommand(32935);
    const CFileArray<CSpectrumItem> again = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
    EXPECT_TRUE(SameCounts(again[0], saved[0]));
    // The repeat ends in a notice and, as the count shows, announces nothing.
    EXPECT_EQ(prompt.Notices().back(), "Фон спектра уже удален.");
    EXPECT_EQ(Count("tqMultiSpectrumChangedMsg"), 1);
}

TEST_F(SpectrumViewTest, AfterDigitalFilteringTheOtherTwoCommandsAreRefused)
{
    const CSpectrumItem original = MakeSpectrum();
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {original});
    StartView();
    prompt.Answer(true);
    // Filtering sets both flag 1 and flag 2, the marks Esc/Sum and background leave, so those two
    // refuse afterwards as well.
    view->OnCommand(32968);
    CFileArray<CSpectrumItem> saved = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
    CSpectrumItem expected = original;
    expected.DigitalFilter();
    EXPECT_TRUE(SameCounts(saved[0], expected));
    EXPECT_TRUE(saved[0].IsFlagSet(1) && saved[0].IsFlagSet(2));

    // The question count before the three commands; that it stays the same shows each refusal
    // comes before any question.
    const std::size_t asked = prompt.Questions().size();
    for (int id : {32935, 32971, 32968})
        view->OnCommand(id);
    EXPECT_EQ(prompt.Questions().size(), asked);  // refused before any question
    const auto notices = prompt.Notices();
    ASSERT_GE(notices.size(), 3u);
    // The last three notices, one per command, in the order issued.
    EXPECT_EQ(std::vector<std::string>(notices.end() - 3, notices.end()),
              (std::vector<std::string>{"Фон спектра уже удален.", "Esc и Sum пики уже удалены.",
                                        "Цифровая фильтрация уже проведена."}));
    EXPECT_TRUE(SameCounts(ReadSet(SharedFileNames::kMultiSpectrumFileArray)[0], expected));
}

TEST_F(SpectrumViewTest, EscapeAndSumPeaksUseTheDetectorsResolvingTime)
{
    // A detector file with only the sum-peak resolving time set. The expected result passes the
    // same 2e-6 to RemoveSumPeaks.
    CFileArray<CDetectorItem> detectors;
    detectors.SetName(SharedFileNames::kDetectorArray);
    detectors.SetSize(1);
    detectors[0].m_dSumPeaks = 2e-6;
    ASSERT_EQ(detectors.Save(), IoStatus::Ok);
    // Twenty times the counts of the standard spectrum.
    const CSpectrumItem original = MakeSpectrum(20.0);
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {original});
    StartView();
    // A no first: the file must stay as written. A yes follows.
    prompt.Answer(false);
    view->OnCommand(32971);
    EXPECT_TRUE(SameCounts(ReadSet(SharedFileNames::kMultiSpectrumFileArray)[0], original));  // "No" changes nothing
    prompt.Answer(true);
    view->OnCommand(32971);
    CSpectrumItem expected = original;
    expected.RemoveEscapePeaks();
    expected.RemoveSumPeaks(2e-6);
    const CSpectrumItem saved = ReadSet(SharedFileNames::kMultiSpectrumFileArray)[0];
    EXPECT_TRUE(SameCounts(saved, expected));
    // Esc/Sum sets flag 1 only; flag 2 is background's.
    EXPECT_TRUE(saved.IsFlagSet(1));
    EXPECT_FALSE(saved.IsFlagSet(2));
}

TEST_F(SpectrumViewTest, UnusableGainsAreRefusedWithAMessage)
{
    // The gains are zero, 50 keV per channel and infinity. The view starts on the first pass only;
    // later passes reload through LoadSpectra.
    for (double gain : {0.0, 50.0, std::numeric_limits<double>::infinity()}) {
        CSpectrumItem broken = MakeSpectrum();
        broken.m_dGain = gain;
        WriteSet(SharedFileNames::kMultiSpectrumFileArray, {broken});
        if (!view)
            StartView();
        const std::size_t before = prompt.Notices().size();
        // Each refused load returns -1 and adds exactly one notice.
        EXPECT_EQ(view->LoadSpectra(), -1) << gain;
        EXPECT_EQ(prompt.Notices().size(), before + 1);
        prompt.Answer(true);
        view->OnCommand(32935);
        // After a refused load, the background command does not mark the file.
        EXPECT_FALSE(ReadSet(SharedFileNames::kMultiSpectrumFileArray)[0].IsFlagSet(2)) << gain;
    }
}

TEST_F(SpectrumViewTest, SubtractingAShorterContourChangesItsModesOnly)
{
    // Three spectrum modes against a two-mode contour at a quarter and a half of the counts.
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum(), MakeSpectrum(), MakeSpectrum()});
    WriteSet(SharedFileNames::kMultiOverlayFileArray, {MakeSpectrum(0.25), MakeSpectrum(0.5)}, "Steel");
    StartView();
    // Unequal mode counts: false, with a notice.
    EXPECT_FALSE(view->CheckOverlayModes());
    EXPECT_EQ(prompt.Notices().back(), "Число режимов спектра не равно числу режимов контура.");
    view->SubtractOverlay();
    const CFileArray<CSpectrumItem> saved = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
    const CSpectrumItem s = MakeSpectrum();
    // The first two contour modes are subtracted, leaving 0.75 and 0.5 of the spectrum at channel
    // 804 (about 6842 and 4561 of 9123 counts), within 1 %. The third mode has no partner and
    // stays as it was.
    EXPECT_NEAR(saved[0].m_fCounts[804], 0.75 * s.m_fCounts[804], 0.01 * s.m_fCounts[804]);
    EXPECT_NEAR(saved[1].m_fCounts[804], 0.5 * s.m_fCounts[804], 0.01 * s.m_fCounts[804]);
    EXPECT_TRUE(SameCounts(saved[2], s));
    EXPECT_EQ(Count("tqMultiSpectrumChangedMsg"), 1);

    // Equal mode counts: the conditions decide, without a message.
    WriteSet(SharedFileNames::kMultiOverlayFileArray, {MakeSpectrum(0.1), MakeSpectrum(0.2), MakeSpectrum(0.3)});
    // Equal mode counts with matching conditions give true.
    EXPECT_TRUE(view->CheckOverlayModes());
    // Mode 1's 45 kV against the spectrum's 30 kV gives false, and no notice is added.
    WriteSet(SharedFileNames::kMultiOverlayFileArray, {MakeSpectrum(), MakeSpectrum(1.0, 45.0), MakeSpectrum()});
    const std::size_t notices = prompt.Notices().size();
    EXPECT_FALSE(view->CheckOverlayModes());
    EXPECT_EQ(prompt.Notices().size(), notices);
}

TEST_F(SpectrumViewTest, ScalingTheContourHonoursItsChannelCount)
{
    // The first mode claims more channels than its record holds; the second claims a negative
    // count.
    CSpectrumItem longCount = MakeSpectrum();
    longCount.m_nChannels = 100000;  // more than the record holds
    CSpectrumItem negative = MakeSpectrum();
    negative.m_nChannels = -5;
    WriteSet(SharedFileNames::kMultiOverlayFileArray, {longCount, negative});
    StartView();
    // A factor of 0 leaves the contour as it was.
    view->ScaleOverlay(0.0);
    EXPECT_TRUE(SameCounts(ReadSet(SharedFileNames::kMultiOverlayFileArray)[0], longCount));
    view->ScaleOverlay(2.0);
    const CFileArray<CSpectrumItem> saved = ReadSet(SharedFileNames::kMultiOverlayFileArray);
    // Doubling reaches channel 2047 for the overlong count, while the field after the counts is
    // untouched, so the scaling stopped at the end of the record. The negative count scales
    // nothing, and both modes stay shown.
    for (int c : {0, 804, 2047})
        EXPECT_EQ(saved[0].m_fCounts[c], 2.0f * longCount.m_fCounts[c]) << c;
    EXPECT_EQ(saved[0].m_reserved8576, longCount.m_reserved8576);
    EXPECT_TRUE(SameCounts(saved[1], negative));
    EXPECT_EQ(view->Display()->GetOverlayCount(), 2);
}

TEST_F(SpectrumViewTest, ModesAreDeletedAndAttachedButTheLastModeStays)
{
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum(1.0, 15.0)});
    WriteSet(SharedFileNames::kMultiOverlayFileArray, {MakeSpectrum(1.0, 30.0), MakeSpectrum(1.0, 45.0)});
    StartView();
    // Deleting the only mode is ignored, since the last mode stays.
    view->DeleteMode(0);
    EXPECT_EQ(ReadSet(SharedFileNames::kMultiSpectrumFileArray).GetSize(), 1);
    // Attaching appends the contour's two modes after the spectrum's one.
    view->AttachOverlay();
    CFileArray<CSpectrumItem> saved = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
    ASSERT_EQ(saved.GetSize(), 3);
    EXPECT_EQ(saved[2].m_dVoltage, 45.0);
    // DeleteMode(1) removes the 30 kV mode, and index 7 is past the end and does nothing.
    view->DeleteMode(1);
    view->DeleteMode(7);
    saved = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
    ASSERT_EQ(saved.GetSize(), 2);
    EXPECT_EQ(saved[0].m_dVoltage, 15.0);
    EXPECT_EQ(saved[1].m_dVoltage, 45.0);
    EXPECT_EQ(Count("tqMultiSpectrumChangedMsg"), 2);  // the attach and the one delete that ran
}

TEST_F(SpectrumViewTest, CommandsSaveNothingOverAFileThatDidNotLoad)
{
    StartView();
    AnnounceWindow();
    const QString path = QString::fromStdString(SharedFileNames::kMultiSpectrumFileArray.data()) + ".sav";
    // A file the array cannot load. The explicit length of 11 keeps the embedded NUL bytes in the
    // data.
    QFile bad(dir.filePath("data/" + path));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray("\x44\0\0\0garbage", 11));
    bad.close();
    // Answers: the command's own question where it comes first, then "keep the file judged bad".
    struct Case { int id; std::deque<bool> answers; };
    // Clear (32924) gets a yes for its own question, then a no to keeping the bad file. Background
    // and Esc/Sum meet the bad file first and get a single no.
    for (const Case& c : {Case{32924, {true, false}}, Case{32935, {false}}, Case{32971, {false}}}) {
        const int id = c.id;
        for (bool a : c.answers)
            prompt.Answer(a);
        const std::size_t before = prompt.Notices().size();
        view->OnCommand(id);
        EXPECT_GT(prompt.Notices().size(), before) << id;
        QFile again(dir.filePath("data/" + path));
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        // After each command the file is byte for byte as written.
        EXPECT_EQ(again.readAll(), QByteArray("\x44\0\0\0garbage", 11)) << id;
    }
    // None of the three commands announced a change.
    EXPECT_EQ(Count("tqMultiSpectrumChangedMsg"), 0);
}

TEST_F(SpectrumViewTest, ClearCommandsWaitForTheMainWindowAndAskFirst)
{
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum()}, Cp1251::FromUtf8("Латунь"));
    {
        // The time stamp gives the set a time, so the clear can be seen to reset it to 0.
        CFileArray<CSpectrumItem> stamped = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
        stamped.StampTime();
        ASSERT_EQ(stamped.Save(), IoStatus::Ok);
    }
    StartView();
    prompt.Answer(true);
    // Before AnnounceWindow the clear does nothing. Either no question is asked or the last one is
    // not the clear's, and the counts stay.
    view->OnCommand(32924);
    EXPECT_TRUE(prompt.Questions().empty() || prompt.Questions().back() != "Стереть спектр?");
    EXPECT_TRUE(SameCounts(ReadSet(SharedFileNames::kMultiSpectrumFileArray)[0], MakeSpectrum()));
    AnnounceWindow();
    view->OnCommand(32924);
    EXPECT_EQ(prompt.Questions().back(), "Стереть спектр?");
    const CFileArray<CSpectrumItem> set = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
    // Channel 804 and the voltage are zeroed.
    EXPECT_EQ(set[0].m_fCounts[804], 0.0f);
    EXPECT_EQ(set[0].m_dVoltage, 0.0);
    // The cleared set no longer carries the old sample's title or date into the caption and the report.
    EXPECT_EQ(set.GetTitle(), "");
    EXPECT_EQ(set.GetTime(), 0);
    view->LoadSpectra();
    // Reloaded, the mode has no name, and the caption no longer carries the old title.
    EXPECT_EQ(view->Display()->GetSpectrumName(0), QString());
    EXPECT_FALSE(view->Display()->Caption().contains(QStringLiteral("Латунь")));
}

TEST_F(SpectrumViewTest, DeleteChoiceClearsTheTickedParts)
{
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum()});
    WriteSet(SharedFileNames::kMultiOverlayFileArray, {MakeSpectrum()});
    StartView();
    view->Display()->ToggleKlmElement("Fe");
    ASSERT_EQ(view->Display()->KlmMarkers().size(), 1u);
    bool preset = false;
    // The runner receives the dialog in place of showing it. It records whether the spectrum came
    // unticked and the contour, element list and marks ticked, and returning true accepts those
    // choices.
    view->SetChoiceRunner([&preset](CDeleteElementsDlg& dlg) {
        preset = !dlg.m_bSpectrum && dlg.m_bContour && dlg.m_bElementList && dlg.m_bKlmMarkers;
        return true;
    });
    view->OnCommand(32885);
    EXPECT_TRUE(preset);
    EXPECT_TRUE(SameCounts(ReadSet(SharedFileNames::kMultiSpectrumFileArray)[0], MakeSpectrum()));
    // Contour and marks are cleared, and the spectrum is kept, as preset.
    EXPECT_EQ(ReadSet(SharedFileNames::kMultiOverlayFileArray)[0].m_fCounts[804], 0.0f);
    EXPECT_TRUE(view->Display()->KlmMarkers().empty());
}

TEST_F(SpectrumViewTest, EnergyCalibrationIsRequestedAndItsScaleTakenOverByEveryChannel)
{
    // A channel window is set so the counts can be seen untouched in the file after calibration.
    WriteWindow(100, 1800);
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum(), MakeSpectrum()});
    StartView();
    AnnounceWindow();
    prompt.Answer(true);
    view->OnCommand(32824);
    // One question, then exactly one request to the server.
    EXPECT_EQ(prompt.Questions().back(), "Выполнить энергетическую калибровку?");
    EXPECT_EQ(Count("tqCalcEnergyCalibrMsg"), 1);

    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    ASSERT_EQ(config.Load(), IoStatus::Ok);
    // The test writes the new scale into the configuration, as the server's answer, then delivers
    // the done message with 0.
    config[0].m_energyZero = -0.05;
    config[0].m_energyLinear = 0.0102;
    ASSERT_EQ(config.Save(), IoStatus::Ok);
    BusReceivers::Run(BusReceivers::Snapshot("tqCalcEnergyCalibrDoneMsg"), 0, 0);
    const CFileArray<CSpectrumItem> saved = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
    for (int i = 0; i < 2; ++i) {
        // Each mode takes the zero and gain exactly. Its counts still equal the full MakeSpectrum,
        // so the window did not reach the file, and one region-changed message follows.
        EXPECT_EQ(saved[i].m_dZero, -0.05);
        EXPECT_EQ(saved[i].m_dGain, 0.0102);
        EXPECT_TRUE(SameCounts(saved[i], MakeSpectrum()));  // the window did not reach the file
    }
    EXPECT_EQ(Count("tqCalcEnergyCalibrChangedRoiMsg"), 1);

    // A done message with -1 in the first word ends in the calibration error notice.
    BusReceivers::Run(BusReceivers::Snapshot("tqCalcEnergyCalibrDoneMsg"), -1, 0);
    EXPECT_EQ(prompt.Notices().back(), "Ошибка при проведении калибровки по энергии");
}

TEST_F(SpectrumViewTest, HeliumValveAnswersItsKeysAndElementPaneToggles)
{
    StartView();
    AnnounceWindow();
    // The frame is activated and the display focused so the key clicks reach the display.
    frame()->activateWindow();
    view->Display()->setFocus();
    prompt.Answer(true);
    // Each key asks a question, answered yes. Ctrl+H sends the valve message with 1 and
    // Ctrl+Shift+H with 0.
    QTest::keyClick(view->Display(), Qt::Key_H, Qt::ControlModifier);
    prompt.Answer(true);
    QTest::keyClick(view->Display(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    std::vector<std::int32_t> valve;
    for (const auto& [name, w, l] : Delivered())
        if (name == "tqSetHeliumValveMsg")
            valve.push_back(w);
    EXPECT_EQ(valve, (std::vector<std::int32_t>{1, 0}));

    auto* splitter = qobject_cast<QSplitter*>(view->parentWidget());
    // 32871 hides the element pane, which gives splitter pane 0 a size of zero; the second call
    // brings it back.
    view->OnCommand(32871);
    EXPECT_FALSE(view->IsElementPaneShown());
    EXPECT_EQ(splitter->sizes().value(0), 0);
    EXPECT_FALSE(view->IsElementPaneShown());
    view->OnCommand(32871);
    EXPECT_GT(splitter->sizes().value(0), 0);
    EXPECT_TRUE(view->IsElementPaneShown());
}

TEST_F(SpectrumViewTest, KlmMarkersSurviveTheView)
{
    {
        CFileArray<CKlmItem> klm;
        klm.SetName(SharedFileNames::kKlmFileArray);
        klm.SetSize(3);
        klm[0].m_z = 26;
        // Only two markers load, in file order: Fe from 26 and Cu from 29.
        klm[1].m_z = 0;  // marks nothing
        klm[2].m_z = 29;
        ASSERT_EQ(klm.Save(), IoStatus::Ok);
    }
    StartView();
    ASSERT_EQ(view->Display()->KlmMarkers().size(), 2u);
    EXPECT_EQ(view->Display()->KlmMarkers()[1].m_strSymbol, "Cu");
    view->Display()->ToggleKlmElement("Zn");
    // With Zn toggled on, the save writes Fe, Cu and Zn in order. The file keeps three records,
    // with 30 last.
    view->SaveKlm();
    CFileArray<CKlmItem> klm;
    klm.SetName(SharedFileNames::kKlmFileArray);
    ASSERT_EQ(klm.Load(), IoStatus::Ok);
    ASSERT_EQ(klm.GetSize(), 3);
    EXPECT_EQ(klm[2].m_z, 30);
}

// A link standing for the marks file: the marks set are not written through it, and closing says so.
TEST_F(SpectrumViewTest, KlmMarksThatCannotBeWrittenAreSaidWhenTheViewGoes)
{
    const std::filesystem::path outside = dir.filePath(QStringLiteral("outside-klm")).toStdString();
    std::ofstream(outside, std::ios::binary) << "outside";
    // The marks file in the data folder is a symbolic link to a file outside it.
    std::filesystem::create_symlink(outside, dir.filePath(QStringLiteral("data/CKlmFileArray.sav")).toStdString());
    StartView();
    view->Display()->ToggleKlmElement("Zn");
    // Destroying the application closes the view, which then tries to save the changed marks.
    app.reset();  // the shell goes with its windows
    const std::vector<std::string> notices = prompt.Notices();
    ASSERT_EQ(notices.size(), 1u);
    // rfind(prefix, 0) == 0 is a starts-with test; the rest of the notice is the reason.
    EXPECT_EQ(notices[0].rfind("Отметки линий элементов не сохранены: CKlmFileArray.sav: ", 0), 0u) << notices[0];
    std::ifstream in(outside, std::ios::binary);
    // The link's target keeps its content.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
}

// Overlays are written by the commands that change them: a window that goes does not put the overlay it
// read over one another window wrote since, nor write marks it never changed.
TEST_F(SpectrumViewTest, AViewThatGoesLeavesNewerOverlaysAndUnchangedMarksAsTheyAre)
{
    WriteSet(SharedFileNames::kMultiOverlayFileArray, {MakeSpectrum(0.5)}, "Old");
    StartView();
    ASSERT_EQ(view->Display()->GetOverlayCount(), 1);
    // After the view has started, the overlay file is replaced with two modes under a new title.
    WriteSet(SharedFileNames::kMultiOverlayFileArray, {MakeSpectrum(2.0), MakeSpectrum(3.0)}, "Newer");
    app.reset();
    const CFileArray<CSpectrumItem> overlay = ReadSet(SharedFileNames::kMultiOverlayFileArray);
    EXPECT_EQ(overlay.GetTitle(), "Newer");
    EXPECT_EQ(overlay.GetSize(), 2);
    // The marks were never changed, so no marks file is created and no notice is given.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("data/CKlmFileArray.sav"))));
    EXPECT_TRUE(prompt.Notices().empty());
}

// The server's announcement of found elements places their regions in the grid only; an exit before the
// next measurement or calculation keeps them in the list, not the empty regions the search wrote.
TEST_F(SpectrumViewTest, RegionsPlacedAfterASearchAreKeptWhenTheShellCloses)
{
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum()});
    {
        // An Fe entry with only its symbol, name and Z; its edges are left unset.
        CFileArray<CElementItem> found;  // as the search writes it: no region yet
        found.SetName(SharedFileNames::kElementArray);
        found.SetSize(1);
        found[0].SetSymbol("Fe");
        found[0].SetName("Fe");
        found[0].m_nZ = 26;
        ASSERT_EQ(found.Save(), IoStatus::Ok);
    }
    StartView();
    // The region-changed message places the Fe region in the grid.
    BusReceivers::Run(BusReceivers::Snapshot("tqCalcEnergyCalibrChangedRoiMsg"), 0, 0);
    // The close is answered yes, and exitConfirmed is awaited for up to 30 s.
    QSignalSpy exit(frame(), &CMainFrame::exitConfirmed);
    prompt.Answer(true);
    frame()->close();
    ASSERT_TRUE(exit.wait(30000));
    CFileArray<CElementItem> list;
    list.SetName(SharedFileNames::kElementArray);
    ASSERT_EQ(list.Load(), IoStatus::Ok);
    ASSERT_EQ(list.GetSize(), 1);
    // The saved region brackets 6.40 keV, the Fe peak of MakeSpectrum.
    EXPECT_LT(list[0].m_dLeftEdge, 6.40);
    EXPECT_GT(list[0].m_dRightEdge, 6.40);
}

TEST_F(SpectrumViewTest, PrintedPageCarriesAxesCaptionsAndMarkers)
{
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum()});
    WriteSet(SharedFileNames::kMultiOverlayFileArray, {MakeSpectrum(0.5)}, "Steel");
    StartView();
    view->Display()->ToggleKlmElement("Cu");
    const QString pdf = dir.filePath("spectrum.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    CEsp* esp = view->Display();
    // grab paints the widget, so the geometry read next is the screen layout.
    esp->grab();  // the screen view as painted
    const auto before = std::make_tuple(esp->FirstChannel(), esp->PixelsPerChannel(), esp->YScale(), esp->PlotRect().right);
    // Printing must leave the screen view as it was: first channel, pixels per channel, Y scale
    // and plot right edge match after a fresh paint.
    view->Print(printer);
    esp->grab();
    EXPECT_EQ(std::make_tuple(esp->FirstChannel(), esp->PixelsPerChannel(), esp->YScale(), esp->PlotRect().right), before);
    QProcess text;
    // pdftotext turns the page into text with its layout kept; it must be on the PATH.
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected : {"Спектр : Brass", "Контур : Steel", "Энергия (кэВ)", "Интенсивность", "Cu:"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected << "\n" << out.toStdString();
}

TEST_F(SpectrumViewTest, AMeasuredSpectrumIsShownFittedInY)
{
    // A fresh folder: the display starts on its empty curve; the first update of a measurement holds a
    // few counts, the later ones thousands, at the same channel count (so no first-paint autoscale).
    StartView();
    CEsp* esp = view->Display();
    esp->grab();
    // The height of the highest channel as a fraction of the plot's: 1 when cut flat at the top.
    auto arrive = [&](double scale) {
        // Each arrival writes a one-mode set and runs the spectrum-changed receivers, as a
        // measurement update would.
        WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum(scale)});
        BusReceivers::Run(BusReceivers::Snapshot("tqMultiSpectrumChangedMsg"), 0, 0);
        esp->grab();
        const auto& v = esp->WorkingValues();
        EXPECT_GT(esp->PlotRect().Height(), 100);
        // Baseline minus the peak's pixel, over the plot height. A peak drawn 120 px above the
        // baseline of a 200 px plot gives 0.6.
        return double(esp->Baseline() - esp->ValueToY(*std::max_element(v.begin(), v.end())))
            / esp->PlotRect().Height();
    };
    // About 2.7 counts at channel 804 (9123 × 0.0003), the few-count first update.
    arrive(0.0003);
    // Before the mend the peak stood cut flat at the plot's top, the spectrum a solid slab.
    const double peak = arrive(1.0);
    EXPECT_GT(peak, 0.4);
    EXPECT_LT(peak, 0.95);
    // A spectrum opened from the archive with a hundred times fewer counts is fitted as well.
    const double small = arrive(0.01);
    EXPECT_GT(small, 0.4);
    EXPECT_LT(small, 0.95);

    // The operator's own Y zoom survives the following updates, until he asks for the fit.
    esp->RunCommand(CEsp::IdStretchY);
    // The Y scale as the stretch left it; the 0.012 arrival must not refit it.
    const double own = esp->YScale();
    arrive(0.012);
    EXPECT_DOUBLE_EQ(esp->YScale(), own);
    // The Y key asks for the fit again, so the next arrival is fitted.
    QTest::keyClick(esp, Qt::Key_Y);
    const double later = arrive(1.0);
    EXPECT_GT(later, 0.4);
    EXPECT_LT(later, 0.95);
}

TEST_F(SpectrumViewTest, CountRateDividesByTheLiveOrRealTimeButNeverByLessThanOne)
{
    StartView();
    // Sets the normalise flag, keeping one configuration record, loads a one-mode set with those
    // times, and sums what the display shows.
    const auto shownTotal = [this](double live, double real, bool rate) {
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        config.Load();
        config.SetSize(1);
        config[0].m_normaliseToTime = rate ? 1 : 0;
        EXPECT_EQ(config.Save(), IoStatus::Ok);
        CSpectrumItem r = MakeSpectrum();
        r.m_dLiveTime = live;
        r.m_dRealTime = real;
        WriteSet(SharedFileNames::kMultiSpectrumFileArray, {r});
        EXPECT_EQ(view->LoadSpectra(), 0);
        std::vector<double> values(static_cast<std::size_t>(view->Display()->GetSpectrumSize(0)));
        view->Display()->GetSpectrum(0, static_cast<int>(values.size()), values.data(), nullptr);
        double total = 0;
        for (double v : values)
            total += v;
        return total;
    };
    const double counts = shownTotal(10.0, 11.0, false);
    ASSERT_GT(counts, 1000.0);
    // The three cases expect divisors of 1, 4 and 10. Live 0.5 with real 0 falls to 1, live 0.5
    // with real 4 divides by 4, and live 10 with real 11 divides by 10.
    EXPECT_NEAR(shownTotal(0.5, 0.0, true), counts, 1e-6 * counts);
    EXPECT_NEAR(shownTotal(0.5, 4.0, true), counts / 4.0, 1e-6 * counts);
    EXPECT_NEAR(shownTotal(10.0, 11.0, true), counts / 10.0, 1e-6 * counts);
}

TEST_F(SpectrumViewTest, SwapAndCopyExchangeTheTwoFiles)
{
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum(1.0, 15.0)}, "Brass");
    WriteSet(SharedFileNames::kMultiOverlayFileArray, {MakeSpectrum(1.0, 30.0), MakeSpectrum(1.0, 45.0)}, "Steel");
    StartView();
    // Swap exchanges the two files with their titles and sizes and sends one spectrum-changed
    // message.
    BusReceivers::Run(BusReceivers::Snapshot("tqSwapSpectrumOverlayMsg"), 0, 0);
    CFileArray<CSpectrumItem> spectrum = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
    CFileArray<CSpectrumItem> overlay = ReadSet(SharedFileNames::kMultiOverlayFileArray);
    ASSERT_EQ(spectrum.GetSize(), 2);
    ASSERT_EQ(overlay.GetSize(), 1);
    EXPECT_EQ(spectrum.GetTitle(), "Steel");
    EXPECT_EQ(spectrum[1].m_dVoltage, 45.0);
    EXPECT_EQ(overlay.GetTitle(), "Brass");
    EXPECT_EQ(Count("tqMultiSpectrumChangedMsg"), 1);

    // Copy writes the spectrum, now Steel with two modes, into the contour file as well.
    BusReceivers::Run(BusReceivers::Snapshot("tqCopySpectrumOverlayMsg"), 0, 0);
    overlay = ReadSet(SharedFileNames::kMultiOverlayFileArray);
    ASSERT_EQ(overlay.GetSize(), 2);
    EXPECT_EQ(overlay.GetTitle(), "Steel");
    EXPECT_EQ(overlay[0].m_dVoltage, 30.0);
    EXPECT_EQ(Count("tqMultiOverlayChangedMsg"), 0);  // nothing is announced
}

TEST_F(SpectrumViewTest, OfflineShellOffersToConnectAndFlagsFollowTheirCommands)
{
    {
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        config.SetSize(1);
        // Working offline, with automatic concentration off.
        config[0].m_workOnline = 0;
        config[0].m_autoConcentration = 0;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
    }
    StartView();
    view->OnCommand(32856);  // no main window yet: nothing
    // The yes is queued for the question the window's announcement raises.
    prompt.Answer(true);
    AnnounceWindow();
    EXPECT_EQ(prompt.Questions().back(), "Программа работает без подключения к спектрометру. Подключить спектрометр?");
    const auto flags = [] {
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        config.Load();
        return std::pair<int, int>(config[0].m_workOnline, config[0].m_autoConcentration);
    };
    // Right after the answer, nothing is written yet.
    EXPECT_EQ(flags(), std::make_pair(0, 0));
    // The connection is made half a second later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return flags() == std::make_pair(1, 0); }, 60000));
    EXPECT_TRUE(view->IsWorkingOnline());

    // Once online, 32856 turns automatic concentration on.
    view->OnCommand(32856);
    EXPECT_EQ(flags(), std::make_pair(1, 1));
    EXPECT_TRUE(view->IsAutoConcentration());
    // 32862 turns working online off and leaves automatic concentration on.
    view->OnCommand(32862);
    EXPECT_EQ(flags(), std::make_pair(0, 1));
    EXPECT_FALSE(view->IsWorkingOnline());
}

// ---------------------------------------------------------------- spectrum arithmetic

namespace {

// No shell here: the data folder variable points at a temporary folder for the archive, the dialog
// and the result file.
class SpectrumArithmeticTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("TELLARIX_FILES", qPrintable(dir.path()), 1);
    }
    void TearDown() override { ::unsetenv("TELLARIX_FILES"); }

    // Saves one set into the archive named "CSpectrumArchive". Two calls give the dialog two
    // entries to list.
    static void Store(std::string_view title, const std::vector<CSpectrumItem>& records)
    {
        CFileArray<CSpectrumItem> set;
        set.SetTitle(title);
        set.SetSize(static_cast<int>(records.size()));
        for (std::size_t i = 0; i < records.size(); ++i)
            set[static_cast<int>(i)] = records[i];
        CFileArchive<CSpectrumItem> archive;
        archive.SetName("CSpectrumArchive");
        ASSERT_EQ(archive.Save(set, false, true, true), ArchiveStatus::Ok);
    }

    // Channel c holds c + k: any mix-up of channels or modes shows in the result.
    static CSpectrumItem Ramp(float k, double voltage = 30.0)
    {
        // Keeps MakeSpectrum's conditions and scale; only the counts are replaced.
        CSpectrumItem r = MakeSpectrum(1.0, voltage);
        for (int c = 0; c < CSpectrumItem::kChannels; ++c)
            r.m_fCounts[c] = static_cast<float>(c) + k;
        return r;
    }

    QTemporaryDir dir;
    ScriptedPrompt prompt;
};

} // namespace

TEST_F(SpectrumArithmeticTest, SumAndDifferenceWorkChannelByChannelOnTheSharedModes)
{
    Store(Cp1251::FromUtf8("Латунь"), {Ramp(1000, 15), Ramp(2000, 30), Ramp(3000, 45)});
    Store("B", {Ramp(5)});
    CSpectrumArithmeticDlg dlg;
    dlg.FillLists();
    ASSERT_EQ(dlg.FirstList()->count(), 2);
    // Row 0 is the three-mode brass set and row 1 is B.
    dlg.FirstList()->setCurrentRow(0);
    dlg.SecondList()->setCurrentRow(1);
    // The preview of a difference is bipolar. At channel 700 it shows (700 + 1000) − (700 + 5) =
    // 995.
    EXPECT_TRUE(dlg.ResultDisplay()->IsBipolar());
    EXPECT_EQ(dlg.ResultDisplay()->Caption(), QStringLiteral("Латунь - B"));
    EXPECT_DOUBLE_EQ(dlg.ResultDisplay()->WorkingValues()[700], 995.0);

    for (QRadioButton* op : {dlg.DifferenceButton(), dlg.SumButton()}) {
        op->click();
        ASSERT_TRUE(dlg.Compute());
        const CFileArray<CSpectrumItem> r = ReadSet(SharedFileNames::kMultiSpectrumFileArray);
        ASSERT_EQ(r.GetSize(), 3);
        const bool sum = op == dlg.SumButton();
        // Only mode 0 is shared. Its sum is 2c + 1005 and its difference 995 in every channel,
        // while modes 1 and 2 are copied from the first set.
        for (int c : {0, 1, 2, 700, 2047})
            EXPECT_EQ(r[0].m_fCounts[c], sum ? 2.0f * c + 1005.0f : 995.0f) << c;
        EXPECT_TRUE(SameCounts(r[1], Ramp(2000)));
        EXPECT_TRUE(SameCounts(r[2], Ramp(3000)));
        EXPECT_EQ(r[2].m_dVoltage, 45.0);
    }
    EXPECT_EQ(dlg.ResultDisplay()->Caption(), QStringLiteral("Латунь + B"));
}

TEST_F(SpectrumArithmeticTest, SameSpectrumTwiceGivesZeroAndTheWindowZeroesTheEdges)
{
    WriteWindow(100, 1800);
    Store("A", {Ramp(1)});
    Store("B", {Ramp(-3000)});  // negative results stay
    CSpectrumArithmeticDlg dlg;
    dlg.FillLists();
    dlg.FirstList()->setCurrentRow(0);
    // The same entry twice gives zero everywhere, in the file and in the preview.
    dlg.SecondList()->setCurrentRow(0);
    ASSERT_TRUE(dlg.Compute());
    for (float v : ReadSet(SharedFileNames::kMultiSpectrumFileArray)[0].m_fCounts)
        ASSERT_EQ(v, 0.0f);
    for (double v : dlg.ResultDisplay()->WorkingValues())
        ASSERT_EQ(v, 0.0);

    dlg.SecondList()->setCurrentRow(1);
    ASSERT_TRUE(dlg.Compute());
    const CSpectrumItem r = ReadSet(SharedFileNames::kMultiSpectrumFileArray)[0];
    EXPECT_EQ(r.m_fCounts[99], 0.0f);
    // (c + 1) − (c − 3000) = 3001 inside the window. The window keeps channels 100 to 1799, and
    // channel 1800 is already zeroed.
    EXPECT_EQ(r.m_fCounts[100], 3001.0f);
    EXPECT_EQ(r.m_fCounts[1799], 3001.0f);
    EXPECT_EQ(r.m_fCounts[1800], 0.0f);
}

TEST_F(SpectrumArithmeticTest, EmptyArchiveLeavesTheCurrentSpectraAlone)
{
    WriteSet(SharedFileNames::kMultiSpectrumFileArray, {MakeSpectrum()});
    CSpectrumArithmeticDlg dlg;
    dlg.FillLists();
    // With no entries there is no current row, Compute fails and accept does not end the dialog as
    // Accepted, so the spectrum file is left alone.
    EXPECT_EQ(dlg.FirstList()->count(), 0);
    EXPECT_EQ(dlg.FirstList()->currentRow(), -1);
    EXPECT_FALSE(dlg.Compute());
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(SameCounts(ReadSet(SharedFileNames::kMultiSpectrumFileArray)[0], MakeSpectrum()));
}
