/*
 * Tests for CSpectrum covering energy-to-channel conversion, summed and fitted region intensities,
 * mode and measuring-condition mapping, smoothing, and saving and loading spectra. Each test
 * builds a spectrum through the helpers below, mostly with a zero offset, so that energy equals
 * channel times gain. The file tests run in DataFolderFixture's folder. There, an unnamed spectrum
 * is the CMultiSpectrumFileArray file, a named one is kept in CSpectrumArchive.sav, and a saved
 * overlay is still seen by other CSpectrum objects.
 */
#include "engine/CSpectrum.h"
#include "exchange/CFileArray.h"
#include "exchange/DataFolderFixture.h"
#include "physics/CSpectrumItem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a spectrum with one mode. At the default gain of 0.01, channel n sits at n * 0.01 energy,
// so 0.02 to 0.05 below is channels 2 to 5.
CSpectrum OneMode(std::vector<double> channels, double dGain = 0.01, double dRealTime = 0.0)
{
    CSpectrum s;
    s.SetModeCount(1);
    s.Item(0).m_dGain = dGain;
    s.Item(0).m_dRealTime = dRealTime;
    s.SetChannelData(0, channels);
    return s;
}

// Builds a region on mode 0 for element z. In the tests below, kind 0 counts the gross sum, kind 1
// counts what is above the background, and kind 3 works with the saved overlay.
CElement Entry(int z, double lo, double hi, int kind)
{
    CElement e;
    e.Initialize(z);
    e.m_dRangeLow = lo;
    e.m_dRangeHigh = hi;
    e.m_nRegionKind = kind;
    e.m_nMode = 0;
    return e;
}

}  // namespace

TEST(Spectrum, EnergyToChannel)
{
    // Channel is the rounded root of offset + gain * ch + quad * ch * ch = E. For example, 6.4 /
    // 0.01 gives 640, 640.4 rounds to 640 and 640.6 rounds to 641.
    EXPECT_EQ(CSpectrum::EnergyToChannel(6.4, 0.0, 0.01, 0.0), 640);
    EXPECT_EQ(CSpectrum::EnergyToChannel(6.404, 0.0, 0.01, 0.0), 640);
    EXPECT_EQ(CSpectrum::EnergyToChannel(6.406, 0.0, 0.01, 0.0), 641);
    EXPECT_EQ(CSpectrum::EnergyToChannel(6.4, 0.0, 0.0, 0.0), 0);           // no gain
    // With quad 1e-3, the discriminant is 1e-4 + 4e-3 * (-5) < 0, so there is no real root and the
    // answer is 0.
    EXPECT_EQ(CSpectrum::EnergyToChannel(-5.0, 0.0, 0.01, 1e-3), 0);        // negative discriminant
    // The energy is 1 + 1 + 0.1 = 2.1, which the quadratic maps back to exactly channel 100.
    EXPECT_EQ(CSpectrum::EnergyToChannel(1.0 + 0.01 * 100 + 1e-5 * 1e4, 1.0, 0.01, 1e-5), 100);
    // Here 1e30 / 1e-12 is 1e42 channels, which is capped at 1e9 instead of overflowing an int.
    EXPECT_EQ(CSpectrum::EnergyToChannel(1e30, 0.0, 1e-12, 0.0), 1000000000);  // bounded, not overflowed
}

TEST(Spectrum, SumRegionAndItsBackground)
{
    CSpectrum s = OneMode({0, 10, 20, 30, 40, 50, 60, 70});
    // The gross sum is 20 + 30 + 40 = 90. The background is a trapezoid: 3 channels times the mean
    // of the edge channels 2 and 5, which is (20 + 50) / 2.
    const auto r = s.CalcRegionIntens(0, 0.02, 0.05);  // channels 2, 3, 4 counted; edges 2 and 5
    EXPECT_EQ(r.dGross, 90.0);
    EXPECT_EQ(r.dBackground, 3 * (20.0 + 50.0) / 2.0);
    const auto above = s.CalcRegionIntens(0, 5.0, 6.0);  // both ends clamp to the last channel
    EXPECT_EQ(above.dGross, 0.0);
    EXPECT_EQ(s.CalcRegionIntens(3, 0.0, 0.05).dGross, 0.0);  // no such mode
}

TEST(Spectrum, IntensitiesPerSecondAndInPercentOfTheReference)
{
    // There are 100 channels of 10 counts and a real time of 2 s. Region 0.10 to 0.20 covers
    // channels 10 to 19, which is 100 counts, or 50 per second.
    CSpectrum s = OneMode(std::vector<double>(100, 10.0), 0.01, 2.0);
    std::vector<CElement> entries{Entry(26, 0.10, 0.20, 0), Entry(29, 0.30, 0.50, 1)};
    // With no reference entry, m_dIntensity2 holds the same value as m_dIntensity.
    s.CalcIntensities(entries, true, 1);
    EXPECT_DOUBLE_EQ(entries[0].m_dIntensity, 100.0 / 2.0);  // gross region
    EXPECT_DOUBLE_EQ(entries[1].m_dIntensity, 0.0);          // flat: nothing above the background
    EXPECT_DOUBLE_EQ(entries[0].m_dIntensity2, entries[0].m_dIntensity);

    entries[0].m_bReference = true;
    // With entry 0 as its own reference, 50 / (50 / 100) = 100.
    s.CalcIntensities(entries, true, 1);
    EXPECT_DOUBLE_EQ(entries[0].m_dIntensity, 100.0);
    s.CalcIntensities(entries, true, 2);  // divided by the reference / 100 twice: 50 / 0.5 / 0.5
    EXPECT_DOUBLE_EQ(entries[0].m_dIntensity, 200.0);
}

TEST(Spectrum, ConditionsFromModesAreRaisedToWorkableValues)
{
    // All channels and the mode's voltage, current and time are zero. The conditions raise these
    // to 5, 1 and 1, and the voltage is also written back into the mode.
    CSpectrum s = OneMode(std::vector<double>(2048, 0.0));
    s.Item(0).m_nFilter = 2;
    std::vector<CMeasureCondition> conditions;
    s.GetMeasureConditions(conditions);
    ASSERT_EQ(conditions.size(), 1u);
    EXPECT_EQ(conditions[0].m_dVoltage, 5.0);
    EXPECT_EQ(conditions[0].m_dCurrent, 1.0);
    EXPECT_EQ(conditions[0].m_dTime, 1.0);
    EXPECT_EQ(conditions[0].m_nFilter, 2);
    EXPECT_EQ(s.Item(0).m_dVoltage[0], 5.0);
}

TEST(Spectrum, ModesFromConditionsTakeTheFilterMaterial)
{
    CSpectrum s;
    CMeasureCondition c(1, 35.0, 200.0, 1, 60.0);
    c.m_dGain = 0.02;
    // The condition's filter index 1 selects the second material, Cu, so the mode takes Z 29 and
    // thickness 0.05. Mode numbers start at 1.
    s.SetMeasureConditions({c, c}, {{"H", 0.0f}, {"Cu", 0.05f}});
    ASSERT_EQ(s.GetModeCount(), 2);
    EXPECT_EQ(s.Item(1).m_nNumber, 2);
    EXPECT_EQ(s.Item(1).m_dVoltage[2], 35.0);
    EXPECT_EQ(s.Item(1).m_nFilterElement, 29);
    EXPECT_FLOAT_EQ(s.Item(1).m_dFilterThickness, 0.05f);
    EXPECT_EQ(s.Item(1).m_dLiveTime, 60.0);
    EXPECT_EQ(s.Item(1).m_dGain, 0.02);
    // Item past the mode count returns a spare item rather than a stored mode.
    EXPECT_EQ(s.Item(5).m_nNumber, 1);  // the spare item
}

TEST(Spectrum, MovingAverageKeepsTheEnds)
{
    std::vector<double> v{3.0, 6.0, 0.0};
    // The middle value becomes (3 + 6 + 0) / 3 = 3, and the end channels, which lack a full
    // window, are left as they are. A width of 0 changes nothing.
    CSpectrum::MovingAverage(v, 3);
    EXPECT_EQ(v, (std::vector<double>{3.0, 3.0, 0.0}));
    CSpectrum::MovingAverage(v, 0);
    EXPECT_EQ(v, (std::vector<double>{3.0, 3.0, 0.0}));
}

// A detector of 150 eV at Cu Ka, recorded so, is fitted with the profile of the same detector stated at
// Mn Ka (131.4 eV there): the peak's area in its window is the same, not that of a wider peak.
TEST(Spectrum, FittedRegionTakesTheWidthAtTheRecordsPeak)
{
    CSpectrum mnKa = OneMode(std::vector<double>(2048, 0.0));
    // The squared width grows by 2.44e-3 per keV. So 0.150 at 8.04 keV gives sqrt(0.0225 - 0.0052)
    // ≈ 0.1314 at 5.9 keV, the same detector stated at another line.
    mnKa.SetDetectorReference(5.9, std::sqrt(0.150 * 0.150 - 2.44e-3 * (8.04 - 5.9)));
    mnKa.CalcRegionIntens(0, 7.85, 8.25);  // takes the mode's calibration
    std::vector<double> profile(2048);
    // The profile is built for Cu over 7.85 to 8.25 keV, and the test expects it to succeed.
    ASSERT_TRUE(mnKa.ModelPeakProfile(29, profile, 7.85, 8.25));
    std::vector<double> y(2048);
    double area = 0.0;
    for (int ch = 0; ch < 2048; ++ch) {
        y[ch] = 50.0 + 400.0 * profile[ch];
        // The expected area is the peak part of channels 785 to 824, which is the 7.85 to 8.25
        // window at gain 0.01.
        area += ch >= 785 && ch < 825 ? 400.0 * profile[ch] : 0.0;
    }
    CSpectrum cuKa = OneMode(y);
    cuKa.SetDetectorReference(8.04, 0.150);
    // A width scaled wrongly between 5.9 and 8.04 keV would change the modelled peak and miss this
    // 0.1 % tolerance.
    const auto fit = cuKa.CalcRegionIntensFit(29, 0, 7.85, 8.25, false);
    EXPECT_NEAR(fit.dGross - fit.dBackground, area, 1e-3 * area);
}

TEST(Spectrum, FittedRegionFindsThePeakAboveALinearBackground)
{
    // A Cu peak of known area on a sloped background, fitted over its window.
    CSpectrum s = OneMode(std::vector<double>(2048, 0.0));
    s.SetDetectorReference(5.9, 0.15);
    std::vector<double> profile(2048);
    s.CalcRegionIntens(0, 7.7, 8.4);  // takes the mode's calibration
    ASSERT_TRUE(s.ModelPeakProfile(29, profile, 7.7, 8.4));
    std::vector<double> y(2048);
    for (int ch = 0; ch < 2048; ++ch)
        y[ch] = 50.0 + 0.01 * ch + 400.0 * profile[ch];
    s.SetChannelData(0, y);
    const auto fit = s.CalcRegionIntensFit(29, 0, 7.7, 8.4, false);
    double profileSum = 0.0, background = 0.0;
    // Channels 770 to 839 are the 7.7 to 8.4 window.
    for (int ch = 770; ch < 840; ++ch) {
        profileSum += profile[ch];
        background += 50.0 + 0.01 * ch;
    }
    EXPECT_NEAR(fit.dGross - fit.dBackground, 400.0 * profileSum, 1e-6 * profileSum);
    EXPECT_NEAR(fit.dBackground, background, 1e-6 * background);
    // Two channels cannot carry three terms: the sum region answers.
    const auto narrow = s.CalcRegionIntensFit(29, 0, 8.04, 8.06, false);
    const auto sum = s.CalcRegionIntens(0, 8.04, 8.06);
    EXPECT_EQ(narrow.dGross, sum.dGross);
    EXPECT_EQ(narrow.dBackground, sum.dBackground);
}

class SpectrumFiles : public DataFolderFixture {};

TEST_F(SpectrumFiles, OverlayWithNothingInTheRegionSubtractsNothing)
{
    CSpectrum s = OneMode(std::vector<double>(2048, 7.0));
    // The overlay is stored outside the object, so a later spectrum's kind 3 region subtracts it
    // from that spectrum's own channels.
    s.SaveOverlay();  // the overlay is this flat spectrum: zero after subtraction
    std::vector<CElement> entries{Entry(26, 6.2, 6.6, 3)};
    s.CalcIntensities(entries, true, 1);
    EXPECT_NEAR(s.Item(0).m_channels[100], 0.0, 1e-9);

    CSpectrum t = OneMode(std::vector<double>(2048, 7.0));
    CSpectrum empty = OneMode(std::vector<double>(2048, 0.0));
    empty.SaveOverlay();
    // The overlay now in use was saved by empty, which is all zeros, so t keeps its 7 counts.
    t.CalcIntensities(entries, true, 1);
    EXPECT_EQ(t.Item(0).m_channels[100], 7.0);
}

TEST_F(SpectrumFiles, SaveAndLoadKeepTheRecordFields)
{
    CSpectrum s = OneMode(std::vector<double>(2048, 1.0));
    CSpectrumModeItem& m = s.Item(0);
    m.m_nFilter = 2;
    m.m_nFilterElement = 13;
    m.m_nEnvironment = 1;
    m.m_nCountRate = 0;
    m.m_nFurther = 0;
    m.m_dVoltage[0] = 40.0;
    m.m_dLiveTime = 100.0;
    m.m_dValuesOtoT[3] = 42.0;
    m.m_channels[10] = 512.0;
    // An empty title writes the unnamed file, which is read back here as raw records.
    ASSERT_EQ(s.SaveSpectrum(""), IoStatus::Ok);
    CFileArray<CSpectrumItem> file;
    file.SetName("CMultiSpectrumFileArray");
    ASSERT_EQ(file.Load(), IoStatus::Ok);
    // The record also stores the environment 1 as atmosphere 2, and element 13 as the symbol Al.
    EXPECT_EQ(file[0].m_nFilter, 3);  // 1-based in the record
    EXPECT_EQ(file[0].m_nAtmosphere, 2);
    EXPECT_EQ(std::string(file[0].m_szFilterSymbol), "Al");
    CSpectrum back;
    // Loading turns the record fields back into the mode's 0-based values.
    ASSERT_EQ(back.LoadSpectrum(""), IoStatus::Ok);
    EXPECT_EQ(back.Item(0).m_nFilter, 2);
    EXPECT_EQ(back.Item(0).m_nEnvironment, 1);
    EXPECT_EQ(back.Item(0).m_dVoltage[0], 40.0);
    EXPECT_EQ(back.Item(0).m_dValuesOtoT[3], 42.0);
    EXPECT_EQ(back.Item(0).m_channels[10], 512.0);
    EXPECT_EQ(back.Item(0).GetChannelCount(), 2048);
}

TEST_F(SpectrumFiles, MissingFileIsOneDefaultModeAndABadChannelCountIsRefused)
{
    CSpectrum s;
    // A missing file still counts as loaded and yields the default mode: 2048 channels at gain
    // 0.01.
    ASSERT_TRUE(IsLoaded(s.LoadSpectrum("")));
    ASSERT_EQ(s.GetModeCount(), 1);
    EXPECT_EQ(s.Item(0).GetChannelCount(), 2048);
    EXPECT_EQ(s.Item(0).m_dGain, 0.01);

    CFileArray<CSpectrumItem> file;
    file.SetName("CMultiSpectrumFileArray");
    file.SetSize(1);
    // 5000 channels is above the 2048 the load accepts, so the message names the file and the
    // allowed range.
    file[0].m_nChannels = 5000;
    ASSERT_EQ(file.Save(), IoStatus::Ok);
    std::string error;
    EXPECT_EQ(s.LoadSpectrum("", &error), IoStatus::BadFormat);
    EXPECT_EQ(error, "Ошибка в спектре CMultiSpectrumFileArray: число каналов 5000, допустимо от 1 до 2048.");
    // The title is looked up in the archive, which does not exist yet, so the result is Missing
    // rather than BadFormat.
    EXPECT_EQ(s.LoadSpectrum("Sample 7", &error), IoStatus::Missing);
    EXPECT_EQ(error, "Спектр Sample 7 не найден.");
    // Not found in what could be read of a damaged archive: the archive is named, not the spectrum.
    {
        std::ofstream garbage(m_folder / "CSpectrumArchive.sav", std::ios::binary);
        garbage << "not an archive";
    }
    EXPECT_EQ(s.LoadSpectrum("Sample 7", &error), IoStatus::BadFormat);
    EXPECT_EQ(error.rfind("Спектр Sample 7 не прочитан. CSpectrumArchive.sav: архив повреждён", 0), 0u) << error;

    // A file the system refuses to read is an I/O error, said as such, not a bad spectrum.
    std::filesystem::remove(file.GetPath());
    // The file is replaced by a symlink to /dev/null, which the load refuses with IoError.
    std::filesystem::create_symlink("/dev/null", file.GetPath());
    EXPECT_EQ(s.LoadSpectrum("", &error), IoStatus::IoError);
    EXPECT_EQ(error.rfind("Спектр CMultiSpectrumFileArray не может быть прочитан: это символическая ссылка", 0), 0u)
        << error;
}

TEST_F(SpectrumFiles, AModeNeverMeasuredBesideAMeasuredOneIsNoFault)
{
    // A multi-mode file keeps modes that hold no counts yet; their scale and times say nothing.
    CFileArray<CSpectrumItem> file;
    file.SetName("CMultiSpectrumFileArray");
    file.SetSize(2);
    CSpectrumItem::Channels counts{};
    counts[100] = 50.0;
    file[0].m_dGain = 0.02;
    file[0].m_dRealTime = file[0].m_dLiveTime = 10.0;
    file[0].WriteCounts(counts);
    // The second mode has zero gain and zero times but holds no counts, so the load accepts it.
    file[1].m_dGain = 0.0;
    file[1].m_dRealTime = file[1].m_dLiveTime = 0.0;
    ASSERT_EQ(file.Save(), IoStatus::Ok);
    CSpectrum s;
    std::string error;
    EXPECT_EQ(s.LoadSpectrum("", &error), IoStatus::Ok) << error;
    EXPECT_EQ(s.GetModeCount(), 2);

    // Once it holds counts, the same scale is refused and the mode named.
    file[1].WriteCounts(counts);
    ASSERT_EQ(file.Save(), IoStatus::Ok);
    EXPECT_EQ(s.LoadSpectrum("", &error), IoStatus::BadFormat);
    EXPECT_EQ(error.rfind("Ошибка в спектре CMultiSpectrumFileArray: режим 2, шкала энергий не возрастает", 0), 0u)
        << error;
}

TEST_F(SpectrumFiles, ANamedSpectrumGoesToAndComesFromTheArchive)
{
    CSpectrum s = OneMode(std::vector<double>(2048, 3.0));
    s.Item(0).m_dVoltage[0] = 35.0;
    ASSERT_EQ(s.SaveSpectrum("Steel 12"), IoStatus::Ok);
    s.Item(0).m_dVoltage[0] = 45.0;
    // Saving under the same title again replaces the stored spectrum, as the 45 read back below
    // shows.
    ASSERT_EQ(s.SaveSpectrum("Steel 12"), IoStatus::Ok);  // replaces the image of that title
    CSpectrum back;
    // The lookup in lower case still finds "Steel 12", so titles match regardless of case.
    ASSERT_EQ(back.LoadSpectrum("steel 12"), IoStatus::Ok);
    EXPECT_EQ(back.Item(0).m_dVoltage[0], 45.0);
    EXPECT_EQ(back.Item(0).m_channels[7], 3.0);
    EXPECT_FALSE(std::filesystem::exists(File("CMultiSpectrumFileArray")));  // not written by a named load
}
