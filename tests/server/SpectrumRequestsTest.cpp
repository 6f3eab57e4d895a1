// How the requests use the spectra: which spectrum a fitted-peak subtraction writes back, who hears of
// it, what the user is told when the current spectrum is refused, and which channels the peak search
// reads.
#include "server/ServerFixture.h"

#include "engine/CDevice.h"
#include "engine/CMethodData.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/MessageTable.h"
#include "platform/InMemoryMessageBus.h"
#include "platform/bus/BusReceivers.h"
#include "server/CAutomationJobs.h"
#include "server/CCalcControl.h"
#include "server/CFpRequest.h"
#include "server/CServerPrompt.h"
#include "support/MethodFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr double kGain = 0.02;  // keV per channel, from 0

// One mode of 2048 channels, 100 s, with a flat background and Gaussian peaks (keV, height) of the
// detector's width (135 eV at 5.9 keV).
CSpectrumItem Measured(const std::vector<std::pair<double, double>>& peaks)
{
    CSpectrumItem mode;
    mode.m_nChannels = CSpectrumItem::kChannels;
    mode.m_dGain = kGain;
    mode.m_dZero = 0.0;
    mode.m_dVoltage = 40.0;
    mode.m_dRealTime = mode.m_dLiveTime = 100.0;
    CSpectrumItem::Channels counts{};
    for (int ch = 0; ch < CSpectrumItem::kChannels; ++ch) {
        double v = 20.0;
        for (auto [energy, height] : peaks) {
            const double sigma = std::sqrt(2440.0 * energy + 135.0 * 135.0 - 14400.0) / 1000.0 / 2.3548;
            const double d = (ch * kGain - energy) / sigma;
            v += height * std::exp(-0.5 * d * d);
        }
        counts[static_cast<size_t>(ch)] = static_cast<float>(v);
    }
    mode.WriteCounts(counts);
    return mode;
}

class SpectrumRequests : public ServerFixture {
protected:
    using Answer = std::tuple<std::string, std::int32_t, std::int32_t>;

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        qputenv("TELLARIX_FILES", m_folder.path().toUtf8());
        ServerFixture::SetUp();
        m_previousPrompt = Prompt::Install(&m_prompt);
        m_previousBus = MessageBus::Install(&m_server);
        for (const char* heard : {"tqCalcConcDoneMsg", "tqCalcStandardIntensDoneMsg", "tqMultiSpectrumChangedMsg",
                                 "tqCalcTransmissionLensDoneMsg"})
            m_shell.Handle(heard, [this, heard](std::int32_t w, std::int32_t l) {
                m_heard.push_back({heard, w, l});
                return 0;
            });
        m_shell.Handle("tqShellElementListChangedMsg", [this](std::int32_t, std::int32_t) {
            ++m_listAnnouncements;
            return 0;
        });
    }
    void TearDown() override
    {
        MessageBus::Install(m_previousBus);
        Prompt::Install(m_previousPrompt);
        qunsetenv("TELLARIX_FILES");
    }

    // The peak search by the request or by the automation's FindPeaks, and the list it leaves split into
    // the determined and the undetermined elements.
    std::pair<std::set<int>, std::set<int>> SearchedElements(bool automated)
    {
        if (automated) {
            CAutomationJobs jobs{[](std::function<void()>) {}, nullptr, nullptr};
            CCalcControl(jobs).FindPeaks("");
        } else {
            Request("tqPeaksSearchAndIdentificationMsg");
        }
        CFileArray<CElementItem> list;
        list.SetName("CElementArray");
        EXPECT_EQ(list.Load(), IoStatus::Ok);
        std::set<int> determined, undetermined;
        for (int i = 0; i < list.GetSize(); ++i)
            (std::as_const(list)[i].IsUnresolved() ? undetermined : determined).insert(list[i].m_nZ);
        return {determined, undetermined};
    }

    std::vector<Answer> Request(const char* name)
    {
        m_heard.clear();
        BusReceivers::Run(BusReceivers::Snapshot(name), 0, 5);
        m_shell.DeliverPosted();
        return std::exchange(m_heard, {});
    }

    // Runs an identification and tells whether the shell was told of a new element list.
    bool IdentificationAnnouncesAList()
    {
        const int before = m_listAnnouncements;
        Request("tqPeaksSearchAndIdentificationMsg");
        return m_listAnnouncements != before;
    }

    // The search over this spectrum announces no list, says `said` in one box and leaves the list file as it was.
    void ExpectSearchRefused(const CSpectrumItem& spectrum, const std::string& said, const QByteArray& listBefore)
    {
        StoreCurrent(spectrum);
        const std::size_t shown = box.ShownBoxes().size();
        EXPECT_FALSE(IdentificationAnnouncesAList());
        const auto boxes = box.ShownBoxes();
        ASSERT_EQ(boxes.size(), shown + 1);
        EXPECT_EQ(boxes.back().text.toStdString(), said);
        EXPECT_EQ(Bytes("CElementArray"), listBefore);
    }

    QByteArray Bytes(const char* file) const
    {
        QFile f(m_folder.filePath(QString(file) + ".sav"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void StoreCurrent(const CSpectrumItem& mode)
    {
        CFileArray<CSpectrumItem> file;
        file.SetName("CMultiSpectrumFileArray");
        file.SetSize(1);
        file[0] = mode;
        ASSERT_EQ(file.Save(), IoStatus::Ok);
    }

    static void StoreConfig(int nFirstChannel, int nLastChannel)
    {
        CFileArray<CConfigInfoItem> config;
        config.SetName("CConfigInfoArray");
        config.SetSize(1);
        config[0].m_energyZero = 0.0;
        config[0].m_energyLinear = kGain;
        config[0].m_channelLow = nFirstChannel;
        config[0].m_channelHigh = nLastChannel;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
    }

    // The current element list with Fe and Cu measured as fitted peaks that are subtracted.
    static void StoreSubtractedPeaks()
    {
        MethodFiles::StoreElements(std::vector<MethodFiles::Element>{{"Fe", 6.2, 6.6}, {"Cu", 7.85, 8.25}});
        CFileArray<CElementItem> elements;
        elements.SetName("CElementArray");
        ASSERT_EQ(elements.Load(), IoStatus::Ok);
        for (int i = 0; i < elements.GetSize(); ++i) {
            elements[i].m_nAreaKind = 2;
            elements[i].m_bDelete = 1;
        }
        ASSERT_EQ(elements.Save(), IoStatus::Ok);
    }

    static std::set<int> FoundElements()
    {
        CFileArray<CElementItem> list;
        list.SetName("CElementArray");
        EXPECT_TRUE(IsLoaded(list.Load()));
        std::set<int> z;
        for (int i = 0; i < list.GetSize(); ++i)
            z.insert(list[i].m_nZ);
        return z;
    }

    QTemporaryDir m_folder;
    CServerPrompt m_prompt;
    Prompt* m_previousPrompt = nullptr;
    InMemoryMessageBus m_shell{"Tellarix", 21};
    InMemoryMessageBus m_server{m_shell, "tqMath", 22};
    MessageBus* m_previousBus = nullptr;
    std::vector<Answer> m_heard;
    int m_listAnnouncements = 0;
};

}  // namespace

TEST_F(SpectrumRequests, StandardSpectraAreCleanedInMemoryOnly)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    StoreSubtractedPeaks();
    MethodFiles::StoreStandards(1);
    MethodFiles::StoreStandardMatrix({{0.0, 0.0}}, {{50.0, 50.0}});
    MethodFiles::StoreFlags(2, {{0}, {0}});
    CFileArray<CSpectrumItem> standard;
    standard.SetSize(1);
    standard[0] = Measured({{6.40, 3000.0}, {8.04, 1000.0}});
    standard.SetTitle("Std0");
    CFileArchive<CSpectrumItem> archive;
    archive.SetName("CSpectrumArchive");
    ASSERT_EQ(archive.Save(standard, false, false, true), ArchiveStatus::Ok);
    StoreCurrent(Measured({{6.40, 500.0}}));
    const QByteArray current = Bytes("CMultiSpectrumFileArray");
    const QByteArray archived = Bytes("CSpectrumArchive");

    EXPECT_EQ(Request("tqCalcStandardIntensMsg"), (std::vector<Answer>{{"tqCalcStandardIntensDoneMsg", 0, 0}}));
    EXPECT_TRUE(Bytes("CMultiSpectrumFileArray") == current) << "the current spectrum was rewritten";
    EXPECT_TRUE(Bytes("CSpectrumArchive") == archived) << "the archive was rewritten";
    // The fitted intensities of the standard are its own.
    CFileMatrix<CStandardMatrixItem> matrix;
    matrix.SetName("CStandardMatrix");
    ASSERT_EQ(matrix.Load(), IoStatus::Ok);
    EXPECT_GT(matrix(0, 0).m_dIntensity, 2.0 * matrix(1, 0).m_dIntensity);
}

TEST_F(SpectrumRequests, TheCleanedCurrentSpectrumIsWrittenBackAndAnnounced)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    StoreSubtractedPeaks();
    StoreCurrent(Measured({{6.40, 3000.0}, {8.04, 1000.0}}));

    const auto heard = Request("tqCalcConcFPMsg");
    EXPECT_NE(std::find(heard.begin(), heard.end(), Answer{"tqMultiSpectrumChangedMsg", 0, 0}), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), Answer{"tqCalcConcDoneMsg", 0, 5}), heard.end());
    CFileArray<CSpectrumItem> file;
    file.SetName("CMultiSpectrumFileArray");
    ASSERT_EQ(file.Load(), IoStatus::Ok);
    const auto counts = file[0].ReadCounts();
    EXPECT_LT(counts[320], 0.2 * 3000.0);  // Fe Ka's top: the peak is gone
    // The net counts the subtraction left below 0 are no damage: the cleaned spectrum is calculated again.
    EXPECT_LT(*std::min_element(counts.begin(), counts.end()), 0.0);
    const size_t shown = box.ShownBoxes().size();
    const auto again = Request("tqCalcConcFPMsg");
    EXPECT_NE(std::find(again.begin(), again.end(), Answer{"tqCalcConcDoneMsg", 0, 5}), again.end());
    for (size_t i = shown; i < box.ShownBoxes().size(); ++i)
        ADD_FAILURE() << box.ShownBoxes()[i].text.toStdString();
}

// A measurement that took the place of the current spectrum between the request's read and the
// subtraction's write back (the next sample measured, a set opened) is never overwritten by the cleaned
// image of the one it replaced, and that one's concentrations are not written beside it; nothing is
// said, as the program that replaced it tells. Left in place, the spectrum is cleaned and calculated.
TEST_F(SpectrumRequests, TheCleanedSpectrumIsNotWrittenOverAMeasurementThatReplacedIt)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "kept");
        StoreSubtractedPeaks();
        StoreCurrent(Measured({{6.40, 3000.0}, {8.04, 1000.0}}));
        const QByteArray list = Bytes("CElementArray");
        const std::size_t shown = box.ShownBoxes().size();
        CFpRequest fp;
        ASSERT_EQ(fp.Read(), "");
        StoreCurrent(Measured({{6.40, replaced ? 800.0 : 3000.0}, {8.04, 1000.0}}));
        const QByteArray measured = Bytes("CMultiSpectrumFileArray");
        fp.Calculate();
        std::string failure;
        EXPECT_EQ(fp.Store(failure), replaced ? CFpRequest::Stored::Replaced : CFpRequest::Stored::Written);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(box.ShownBoxes().size(), shown);
        if (replaced) {
            EXPECT_TRUE(Bytes("CMultiSpectrumFileArray") == measured) << "the new measurement was overwritten";
            EXPECT_TRUE(Bytes("CElementArray") == list) << "the replaced spectrum's results were written";
        } else {
            EXPECT_FALSE(Bytes("CMultiSpectrumFileArray") == measured) << "the spectrum was not cleaned";
            EXPECT_FALSE(Bytes("CElementArray") == list) << "the results were not written";
        }
    }
}

TEST_F(SpectrumRequests, ARefusedCurrentSpectrumIsNamedToTheUser)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    MethodFiles::StoreElements(std::vector<MethodFiles::Element>{{"Fe", 6.2, 6.6}});
    CSpectrumItem bad = Measured({{6.40, 3000.0}});
    bad.m_nChannels = 5000;
    StoreCurrent(bad);
    const QByteArray elements = Bytes("CElementArray");

    EXPECT_EQ(Request("tqCalcConcFPMsg"), (std::vector<Answer>{{"tqCalcConcDoneMsg", -1, 5}}));
    const auto boxes = box.ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("Концентрации не вычислены. Ошибка в спектре CMultiSpectrumFileArray: "
                                               "число каналов 5000, допустимо от 1 до 2048."));
    EXPECT_TRUE(Bytes("CElementArray") == elements) << "the element list was rewritten";
}

TEST_F(SpectrumRequests, PeakSearchReadsOnlyTheConfiguredSpectrumWindow)
{
    // Copper and strontium measured at 40 kV.
    CDevice device{CDeviceParams{}};
    CSample& sample = device.m_sample;
    sample.SetMoleculaCount(2);
    const int zs[] = {29, 38};
    for (int k = 0; k < 2; ++k) {
        CMolecula& compound = sample.Molecula(k);
        compound.SetElementCount(1);
        compound.Element(0)->Initialize(zs[k]);
        compound.m_dConcentration = 0.5;
    }
    CMeasureCondition condition(1, 40.0, 100.0, 0, 100.0);
    condition.m_dGain = kGain;
    condition.m_nChannelCount = CSpectrumItem::kChannels;
    device.m_conditionList = {condition};
    device.CalcSpectrumModel();
    ASSERT_EQ(device.m_spectrum.SaveSpectrum(""), IoStatus::Ok);
    const QByteArray whole = Bytes("CMultiSpectrumFileArray");

    QFile restore(m_folder.filePath("CMultiSpectrumFileArray.sav"));
    const auto restoreWhole = [&] {
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
        restore.write(whole);
        restore.close();
    };
    // The elements found in the whole record with its channels from nCut on emptied.
    const auto foundInCut = [&](int nCut) {
        StoreConfig(0, CSpectrumItem::kChannels);
        CFileArray<CSpectrumItem> file;
        file.SetName("CMultiSpectrumFileArray");
        EXPECT_EQ(file.Load(), IoStatus::Ok);
        file[0].ClearOutside(0, nCut);
        EXPECT_EQ(file.Save(), IoStatus::Ok);
        Request("tqPeaksSearchAndIdentificationMsg");
        restoreWhole();
        return FoundElements();
    };

    StoreConfig(0, CSpectrumItem::kChannels);
    Request("tqPeaksSearchAndIdentificationMsg");
    const std::set<int> everything = FoundElements();
    ASSERT_TRUE(everything.count(38)) << "strontium is found in the whole spectrum";

    // Cut at 12 keV, Sr K goes; strontium's L lines remain, and the empty channels above the cut are
    // no counts to fit (fitted as counts, they once made Si and Rn and lost Sr).
    EXPECT_EQ(foundInCut(600), everything);
    // Cut at 7.6 keV, Cu K goes too (its escape peaks stay): the window gives what the emptied record gives.
    const std::set<int> belowCu = foundInCut(380);
    EXPECT_NE(belowCu, everything);
    StoreConfig(0, 380);
    Request("tqPeaksSearchAndIdentificationMsg");
    EXPECT_EQ(FoundElements(), belowCu);

    // A window from 12 keV up leaves Sr K and no copper line. The empty channels below it are no counts
    // either: fitted as counted, the step from them into the counted ones made Kr (Ka 12.65 keV).
    StoreConfig(600, CSpectrumItem::kChannels);
    Request("tqPeaksSearchAndIdentificationMsg");
    const std::set<int> above = FoundElements();
    EXPECT_TRUE(above.count(38) && !above.count(29) && !above.count(36)) << ::testing::PrintToString(above);

    // A record of 380 channels is read as 380, whatever its bytes hold beyond them, as the
    // concentrations read it.
    StoreConfig(0, CSpectrumItem::kChannels);
    CFileArray<CSpectrumItem> shorter;
    shorter.SetName("CMultiSpectrumFileArray");
    ASSERT_EQ(shorter.Load(), IoStatus::Ok);
    shorter[0].m_nChannels = 380;
    ASSERT_EQ(shorter.Save(), IoStatus::Ok);
    Request("tqPeaksSearchAndIdentificationMsg");
    EXPECT_EQ(FoundElements(), belowCu);
}

// A found element list that cannot be written is said with its file and cause, and the shell is not
// told of a change that did not happen.
TEST_F(SpectrumRequests, AnIdentificationWhoseListCannotBeWrittenIsSaidAndNotAnnounced)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    StoreCurrent(Measured({{6.40, 3000.0}}));
    ASSERT_TRUE(QFile::link(m_folder.filePath("elsewhere.sav"), m_folder.filePath("CElementArray.sav")));
    EXPECT_FALSE(IdentificationAnnouncesAList());
    const auto boxes = box.ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(
        QString::fromUtf8("Список найденных элементов не сохранён. CElementArray.sav: это символическая ссылка")))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(m_folder.filePath("elsewhere.sav")));
    // With the link gone the list is written and announced.
    ASSERT_TRUE(QFile::remove(m_folder.filePath("CElementArray.sav")));
    EXPECT_TRUE(IdentificationAnnouncesAList());
}

// A search that finds nothing keeps the operator's element list and says why: a spectrum with no
// count (erased by "Новый/Спектр") and one of a flat background alike. Before, the list was emptied
// and announced, unsaid, and the method's elements went with it.
TEST_F(SpectrumRequests, ASearchThatFindsNothingKeepsTheListAndSaysWhy)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    MethodFiles::StoreElements(std::vector<MethodFiles::Element>{{"Fe", 6.2, 6.6}, {"Cu", 7.85, 8.25}});
    const QByteArray before = Bytes("CElementArray");
    CSpectrumItem erased = Measured({});
    erased.WriteCounts(CSpectrumItem::Channels{});
    const struct {
        const char* what;
        CSpectrumItem spectrum;
        const char* said;
    } cases[] = {
        {"no count", erased,
         "Элементы не определены: в спектре CMultiSpectrumFileArray нет ни одного отсчёта. Список элементов не изменён."},
        {"background only", Measured({}),
         "Элементы не найдены: в спектре нет линий элементов от Na до U. Список элементов не изменён."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSearchRefused(c.spectrum, c.said, before);
    }
    // A line in the spectrum is found and replaces the list as before.
    StoreCurrent(Measured({{6.40, 3000.0}, {7.06, 400.0}}));
    EXPECT_TRUE(IdentificationAnnouncesAList());
    EXPECT_NE(Bytes("CElementArray"), before);
}

// A record no detector could have counted is refused by the search with what is wrong in it, and the
// list stays: before, a flat spectrum of 1e11 counts a channel was searched, and the rounding of the
// fit's sums made a dozen elements of it; a live time longer than the real one went unremarked.
TEST_F(SpectrumRequests, AnIdentificationOfARecordNoDetectorCountedIsRefused)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    MethodFiles::StoreElements(std::vector<MethodFiles::Element>{{"Fe", 6.2, 6.6}, {"Cu", 7.85, 8.25}});
    const QByteArray before = Bytes("CElementArray");
    const auto flat = [](float count, double seconds) {
        CSpectrumItem s = Measured({});
        std::fill(std::begin(s.m_fCounts), std::end(s.m_fCounts), count);
        s.m_dRealTime = s.m_dLiveTime = seconds;
        return s;
    };
    CSpectrumItem longLive = Measured({{6.40, 3000.0}, {8.04, 1000.0}});
    longLive.m_dLiveTime = 120.0;
    const struct {
        const char* what;
        CSpectrumItem spectrum;
        const char* fault;
    } cases[] = {
        {"more counts than a day's", flat(1e11f, 0.0),
         "в спектре 2.048e+14 отсчётов, больше, чем любой детектор насчитает за сутки"},
        {"twenty million counts a second", flat(1e6f, 100.0),
         "скорость счёта 2.048e+07 имп/с выше, чем у любого детектора (до 10 млн имп/с)"},
        {"a live time beyond the real", longLive, "живое время 120 с больше реального 100 с"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSearchRefused(c.spectrum, std::string("Ошибка в спектре CMultiSpectrumFileArray: ") + c.fault + ".", before);
    }
}

// The automation's search over a spectrum with no count says so as the request does, and the list stays.
TEST_F(SpectrumRequests, AutomatedSearchOverASpectrumWithNoCountKeepsTheList)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    MethodFiles::StoreElements(std::vector<MethodFiles::Element>{{"Fe", 6.2, 6.6}, {"Cu", 7.85, 8.25}});
    const QByteArray before = Bytes("CElementArray");
    CSpectrumItem erased = Measured({});
    erased.WriteCounts(CSpectrumItem::Channels{});
    StoreCurrent(erased);
    CAutomationJobs jobs{[](std::function<void()>) {}, nullptr, nullptr};
    EXPECT_FALSE(CCalcControl(jobs).FindPeaks(""));
    const auto boxes = box.ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(), "Элементы не определены: в спектре CMultiSpectrumFileArray нет ни одного "
                                           "отсчёта. Список элементов не изменён.");
    EXPECT_EQ(Bytes("CElementArray"), before);
    // A counted spectrum without a line keeps the list too, and says so.
    StoreCurrent(Measured({}));
    EXPECT_FALSE(CCalcControl(jobs).FindPeaks(""));
    ASSERT_EQ(box.ShownBoxes().size(), 2u);
    EXPECT_EQ(box.ShownBoxes()[1].text.toStdString(),
              "Элементы не найдены: в спектре нет линий элементов от Na до U. Список элементов не изменён.");
    EXPECT_EQ(Bytes("CElementArray"), before);
    // A measured spectrum is searched and its elements replace the list.
    StoreCurrent(Measured({{6.40, 3000.0}, {7.06, 400.0}}));
    EXPECT_TRUE(CCalcControl(jobs).FindPeaks(""));
    EXPECT_NE(Bytes("CElementArray"), before);
}

// A device description that cannot be read is said as the concentration requests say it, and no
// list is identified with its defaults' anode and resolution. Before, the defaults were taken silently
// and the found list written and announced.
TEST_F(SpectrumRequests, AnIdentificationOverADamagedDescriptionIsSaidAndWritesNothing)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    StoreCurrent(Measured({{6.40, 3000.0}}));
    MethodFiles::StoreElements(std::vector<MethodFiles::Element>{{"Cu", 7.85, 8.25}});
    const QByteArray before = Bytes("CElementArray");
    QFile detector(m_folder.filePath("CDetectorArray.sav"));
    ASSERT_TRUE(detector.open(QIODevice::WriteOnly));
    detector.write(QByteArray(7, '\x02'));
    detector.close();
    EXPECT_FALSE(IdentificationAnnouncesAList());
    const auto boxes = box.ShownBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text.toStdString(), "Элементы не определены. Неправильный формат файла CDetectorArray. Удалить файл?");
    EXPECT_EQ(Bytes("CElementArray"), before);
    EXPECT_EQ(Bytes("CDetectorArray"), QByteArray(7, '\x02'));
}

// A lens table that cannot be written is said with its file and cause, and the shell's wait for the
// table ends with -1.
TEST_F(SpectrumRequests, ALensTableThatCannotBeWrittenIsSaidAndAnsweredAsFailed)
{
    ASSERT_TRUE(QFile::link(m_folder.filePath("elsewhere.sav"), m_folder.filePath("CCollimatorArray.sav")));
    EXPECT_EQ(Request("tqCalcTransmissionLensMsg"), (std::vector<Answer>{{"tqCalcTransmissionLensDoneMsg", -1, 5}}));
    const auto boxes = box.ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QString::fromUtf8("Пропускание линз не сохранено. CCollimatorArray.sav: ")))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(m_folder.filePath("elsewhere.sav")));
}

// An element whose window lies beyond the spectrum's energy scale (2048 channels of 20 eV end at 41 keV),
// or reaches past the configured spectrum window whose outer channels the load clears, is not
// determined, and tqMath says why: the shell shows only that it is not determined. Before, a spectrum
// window set to the Cu region (8.0 to 9.0 keV) cut Cu Ka's lower flank out of its 7.85 keV window and
// the concentration came from the part that was left.
TEST_F(SpectrumRequests, ElementsBeyondTheEnergyScaleAreNamedToTheUser)
{
    StoreCurrent(Measured({{6.40, 3000.0}, {8.04, 1000.0}}));
    struct Case {
        const char* name;
        int firstChannel, lastChannel;  // the spectrum window
        std::vector<MethodFiles::Element> elements;
        std::vector<bool> unresolved;
        const char* notice;  // nullptr: nothing is said
    };
    const Case cases[] = {
        {"all on the scale", 0, CSpectrumItem::kChannels, {{"Fe", 6.2, 6.6}, {"Cu", 7.85, 8.25}}, {false, false}, nullptr},
        {"Hf K beyond it", 0, CSpectrumItem::kChannels,
         {{"Fe", 6.2, 6.6}, {"Hf", 55.5, 56.1}, {"Cu", 7.85, 8.25}},
         {false, true, false},
         "Концентрации не определены: окна элементов выходят за шкалу энергий спектра или за ограничение его каналов (Hf)."},
        {"a spectrum window from 8.0 keV cutting Cu Ka", 400, 450, {{"Cu", 7.85, 8.25}}, {true},
         "Концентрации не определены: окна элементов выходят за шкалу энергий спектра или за ограничение его каналов (Cu)."},
        {"a spectrum window taking Cu whole", 390, 460, {{"Cu", 7.85, 8.25}}, {false}, nullptr},
        {"a window ending in Cu Ka", 0, 410, {{"Fe", 6.2, 6.6}, {"Cu", 7.85, 8.25}}, {false, true},
         "Концентрации не определены: окна элементов выходят за шкалу энергий спектра или за ограничение его каналов (Cu)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreConfig(c.firstChannel, c.lastChannel);
        MethodFiles::StoreElements(c.elements);
        const std::size_t shown = box.ShownBoxes().size();
        EXPECT_EQ(Request("tqCalcConcFPMsg"), (std::vector<Answer>{{"tqCalcConcDoneMsg", 0, 5}}));
        CFileArray<CElementItem> list;
        list.SetName("CElementArray");
        ASSERT_EQ(list.Load(), IoStatus::Ok);
        ASSERT_EQ(list.GetSize(), static_cast<int>(c.unresolved.size()));
        for (int i = 0; i < list.GetSize(); ++i)
            EXPECT_EQ(std::as_const(list)[i].IsUnresolved(), c.unresolved[i]) << i;
        const auto boxes = box.ShownBoxes();
        ASSERT_EQ(boxes.size(), shown + (c.notice ? 1u : 0u));
        if (c.notice) {
            EXPECT_EQ(boxes.back().text, QString::fromUtf8(c.notice));
        }
    }
}

// The regression names the windows the scale cuts as the fundamental parameters do.
TEST_F(SpectrumRequests, RegressionWindowsBeyondTheEnergyScaleAreNamedToTheUser)
{
    using namespace MethodFiles::KnownLaw;
    Store();
    ASSERT_TRUE(CMethodData().CalcRegressionCoeff());
    MethodFiles::SaveMethodAs("Brass");
    // 2048 channels of 3.5 eV end at 7.17 keV, below Cu's window.
    MethodFiles::StoreWindowSpectrum(kWindows, {17.5, 13.25}, 0.0, 0.0035);
    EXPECT_EQ(Request("tqCalcConcRegressionMsg"), (std::vector<Answer>{{"tqCalcConcDoneMsg", 0, 5}}));
    const auto boxes = box.ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              QString::fromUtf8("Концентрации не определены: окна элементов выходят за шкалу энергий спектра или за ограничение его каналов (Cu)."));
}

// Counts below zero over Fe K (channels 300-340) hide Fe: the search lists Cu and says which stretch
// it could not read, whether the stretch is flat or lifted by spikes of +3000 in every 4th channel,
// which take its sum above zero. A background-subtracted spectrum, whose noise dips below zero, is
// searched as it is. The request and the automation's search say the same. Before, both listed Cu
// alone and said nothing.
TEST_F(SpectrumRequests, CountsBelowZeroNameTheirStretchUnreadEvenUnderSpikes)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    const CSpectrumItem measured = Measured({{6.40, 3000.0}, {8.04, 1000.0}});
    const auto damaged = [&measured](bool bSpikes) {
        CSpectrumItem mode = measured;
        CSpectrumItem::Channels counts = mode.ReadCounts();
        for (int ch = 300; ch <= 340; ++ch)
            counts[static_cast<size_t>(ch)] = bSpikes && ch % 4 == 0 ? 3000.0 : -200.0;
        mode.WriteCounts(counts);
        return mode;
    };
    // The flat background of 20 taken off, with the counting noise of the spectrum and of what was taken.
    const auto subtracted = [&measured](unsigned seed) {
        CSpectrumItem mode = measured;
        CSpectrumItem::Channels counts = mode.ReadCounts();
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> uniform(1e-12, 1.0);
        for (double& c : counts) {
            const double gauss = std::sqrt(-2.0 * std::log(uniform(random))) * std::cos(2.0 * M_PI * uniform(random));
            c = std::round(c - 20.0 + gauss * std::sqrt(c + 20.0));
        }
        mode.WriteCounts(counts);
        return mode;
    };
    const char* unread = "Элементы не определены: счёт спектра ниже нуля в 5.99–6.81 кэВ, спектр там повреждён или "
                         "вычтен с избытком.";
    // Channels 300 and 340 hold spikes: the stretch below zero is 301-339.
    const char* spiked = "Элементы не определены: счёт спектра ниже нуля в 6.01–6.79 кэВ, спектр там повреждён или "
                         "вычтен с избытком.";
    const struct {
        const char* name;
        CSpectrumItem spectrum;
        std::set<int> found;  // among the determined
        const char* said;
    } cases[] = {{"flat below zero", damaged(false), {29}, unread},
                 {"below zero with spikes", damaged(true), {29}, spiked},
                 {"subtracted, seed 1", subtracted(1), {26, 29}, nullptr},
                 {"subtracted, seed 2", subtracted(2), {26, 29}, nullptr},
                 {"subtracted, seed 3", subtracted(3), {26, 29}, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreCurrent(c.spectrum);
        for (const bool automated : {false, true}) {
            SCOPED_TRACE(automated ? "FindPeaks" : "request");
            const std::size_t shown = box.ShownBoxes().size();
            const std::set<int> determined = SearchedElements(automated).first;
            EXPECT_TRUE(std::includes(determined.begin(), determined.end(), c.found.begin(), c.found.end()));
            if (c.said) {
                EXPECT_FALSE(determined.contains(26)) << "Fe was read from the counts below zero";
            }
            const auto boxes = box.ShownBoxes();
            ASSERT_EQ(boxes.size(), shown + (c.said ? 1u : 0u));
            if (c.said) {
                EXPECT_EQ(boxes.back().text.toStdString(), c.said);
            }
        }
    }
}

// A current spectrum whose header length was damaged to 5 is refused in one box by every request that
// reads it, and the element list keeps its concentrations. Before, it was read as an older short header:
// the title's bytes gave a set of no modes, and the concentration request wrote every element of the
// list as not determined.
TEST_F(SpectrumRequests, ASpectrumWhoseHeaderLengthWasDamagedIsRefusedAndTheListKept)
{
    StoreConfig(0, CSpectrumItem::kChannels);
    StoreCurrent(Measured({{6.40, 3000.0}}));
    MethodFiles::StoreElements(std::vector<MethodFiles::Element>{{"Cu", 7.85, 8.25}});
    const QByteArray before = Bytes("CElementArray");
    QByteArray spectrum = Bytes("CMultiSpectrumFileArray");
    spectrum[0] = 5;
    QFile file(m_folder.filePath("CMultiSpectrumFileArray.sav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(spectrum);
    file.close();
    const char* bad = "Неправильный формат файла CMultiSpectrumFileArray. Удалить файл?";
    const struct {
        const char* request;
        std::string said;
    } cases[] = {{"tqPeaksSearchAndIdentificationMsg", std::string("Элементы не определены. ") + bad},
                 {"tqCalcConcFPMsg", std::string("Концентрации не вычислены. ") + bad}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const std::size_t shown = box.ShownBoxes().size();
        Request(c.request);
        const auto boxes = box.ShownBoxes();
        ASSERT_EQ(boxes.size(), shown + 1);
        EXPECT_EQ(boxes.back().text.toStdString(), c.said);
        EXPECT_TRUE(Bytes("CElementArray") == before) << "the element list was rewritten";
        EXPECT_TRUE(Bytes("CMultiSpectrumFileArray") == spectrum) << "the spectrum file was changed";
    }
}

// A spectrum window whose edge cuts Cu Ka: the search lists Cu not determined and says so, never drops
// it, and takes its flank for no other element; a line whole inside the window stays found. The
// request and the automation's search list the same. Before, a window ending at Cu Ka's centre gave Fe
// and Ni without Cu, and one starting just above it found nothing and said the spectrum had no line.
TEST_F(SpectrumRequests, ALineTheSpectrumWindowCutsNamesItsElementNotDetermined)
{
    StoreCurrent(Measured({{6.40, 3000.0}, {7.06, 400.0}, {8.04, 1000.0}, {8.90, 130.0}}));
    struct Case {
        const char* name;
        int first, last;                  // the spectrum window (channels of 20 eV)
        std::set<int> determined, undetermined;
        const char* named;                // the undetermined as the box names them
    };
    // Ni Kb (8.26 keV) lies within the cut flank's reach: the Ni the flank made is not determined either.
    const Case cases[] = {
        {"the whole scale", 0, CSpectrumItem::kChannels, {26, 29}, {}, nullptr},
        {"ending at Cu Ka's centre", 0, 402, {26}, {28, 29}, "Ni, Cu"},
        {"ending just above Cu Ka", 0, 410, {26}, {29}, "Cu"},
        {"starting at Cu Ka's centre", 402, CSpectrumItem::kChannels, {}, {29}, "Cu"},
        {"starting past Cu Ka's centre", 405, CSpectrumItem::kChannels, {}, {29}, "Cu"},
        {"ending below Cu Ka, Fe whole", 0, 380, {26}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreConfig(c.first, c.last);
        for (const bool automated : {false, true}) {
            SCOPED_TRACE(automated ? "FindPeaks" : "request");
            MethodFiles::StoreElements(std::vector<MethodFiles::Element>{{"Zn", 8.5, 8.8}});
            const std::size_t shown = box.ShownBoxes().size();
            const auto [determined, undetermined] = SearchedElements(automated);
            EXPECT_EQ(determined, c.determined);
            EXPECT_EQ(undetermined, c.undetermined);
            const auto boxes = box.ShownBoxes();
            ASSERT_EQ(boxes.size(), shown + (c.named ? 1u : 0u));
            if (c.named) {
                EXPECT_EQ(boxes.back().text.toStdString(),
                          std::string("Элементы не определены: линии обрезаны краем окна спектра (") + c.named + ").");
            }
        }
    }
}
