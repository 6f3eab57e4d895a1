// Odd but possible inputs of the concentration requests, through the request path: each is either
// calculated right or refused with what is wrong in it, and a refusal changes no element list.
#include "server/ServerFixture.h"

#include "engine/CDevice.h"
#include "engine/CMethodData.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/MessageTable.h"
#include "platform/InMemoryMessageBus.h"
#include "platform/bus/BusReceivers.h"
#include "server/CFpRequest.h"
#include "server/CServerPrompt.h"
#include "support/MethodFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr double kProbeGain = 0.02;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CSpectrumItem ProbeSpectrum(const std::vector<std::pair<double, double>>& peaks, double background = 20.0)
{
    CSpectrumItem mode;
    mode.m_nChannels = CSpectrumItem::kChannels;
    mode.m_dGain = kProbeGain;
    mode.m_dZero = 0.0;
    mode.m_dVoltage = 40.0;
    mode.m_dCurrent = 100.0;
    mode.m_dRealTime = mode.m_dLiveTime = 100.0;
    CSpectrumItem::Channels counts{};
    for (int ch = 0; ch < CSpectrumItem::kChannels; ++ch) {
        double v = background;
        for (auto [energy, height] : peaks) {
            const double sigma = std::sqrt(2440.0 * energy + 135.0 * 135.0 - 14400.0) / 1000.0 / 2.3548;
            const double d = (ch * kProbeGain - energy) / sigma;
            v += height * std::exp(-0.5 * d * d);
        }
        counts[static_cast<size_t>(ch)] = v;
    }
    mode.WriteCounts(counts);
    return mode;
}

class OddInputs : public ServerFixture {
protected:
    using Answer = std::tuple<std::string, std::int32_t, std::int32_t>;

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        qputenv("TELLARIX_FILES", m_folder.path().toUtf8());
        ServerFixture::SetUp();
        m_previousPrompt = Prompt::Install(&m_prompt);
        m_previousBus = MessageBus::Install(&m_server);
        for (const char* heard : {"tqCalcConcDoneMsg", "tqCalcRegressionCoeffDoneMsg", "tqCalcEnergyCalibrDoneMsg",
                                 "tqMultiSpectrumChangedMsg", "tqShellElementListChangedMsg",
                                 "tqMultiOverlayChangedMsg"})
            m_shell.Handle(heard, [this, heard](std::int32_t w, std::int32_t l) {
                m_heard.push_back({heard, w, l});
                return 0;
            });
    }
    void TearDown() override
    {
        MessageBus::Install(m_previousBus);
        Prompt::Install(m_previousPrompt);
        qunsetenv("TELLARIX_FILES");
    }

    std::vector<Answer> Request(const char* name)
    {
        m_heard.clear();
        BusReceivers::Run(BusReceivers::Snapshot(name), 0, 5);
        m_shell.DeliverPosted();
        return std::exchange(m_heard, {});
    }

    static void StoreCurrent(const CSpectrumItem& mode)
    {
        CFileArray<CSpectrumItem> file;
        file.SetName("CMultiSpectrumFileArray");
        file.SetSize(1);
        file[0] = mode;
        ASSERT_EQ(file.Save(), IoStatus::Ok);
    }

    static void StoreConfig(double zero = 0.0, double gain = kProbeGain, double quad = 0.0)
    {
        CFileArray<CConfigInfoItem> config;
        config.SetName("CConfigInfoArray");
        config.SetSize(1);
        config[0].m_energyZero = zero;
        config[0].m_energyLinear = gain;
        config[0].m_energyQuadratic = quad;
        config[0].m_channelLow = 0;
        config[0].m_channelHigh = CSpectrumItem::kChannels;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
    }

    static void StoreDetector(double resolution)
    {
        CFileArray<CDetectorItem> d;
        d.SetName("CDetectorArray");
        d.SetSize(1);
        d[0].m_dPeakResolution = resolution;
        ASSERT_EQ(d.Save(), IoStatus::Ok);
    }

    // A whole detector file, its record block then cut by 8 bytes (a write that stopped short).
    QByteArray CutDetectorFile() const
    {
        StoreDetector(0.14);
        const QByteArray whole = Bytes("CDetectorArray");
        return whole.left(whole.size() - 8);
    }

    // The known-law method fitted and saved as "Brass", beside the probe scale and a 140 eV detector.
    static void StoreFittedBrass()
    {
        MethodFiles::KnownLaw::Store();
        ASSERT_TRUE(CMethodData().CalcRegressionCoeff());
        MethodFiles::SaveMethodAs("Brass");
        StoreConfig();
        StoreDetector(0.14);
    }

    // The shared file holds exactly these bytes; a null array leaves no file.
    void Put(const char* file, const QByteArray& bytes) const
    {
        const QString path = m_folder.filePath(QString(file) + ".sav");
        QFile::remove(path);
        if (bytes.isNull())
            return;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray Bytes(const char* file) const
    {
        QFile f(m_folder.filePath(QString(file) + ".sav"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The request stored its concentrations (answer 0), and said the one text, or nothing.
    void ExpectStoredAndSaid(const char* request, const char* said)
    {
        const size_t shown = box.ShownBoxes().size();
        const auto heard = Request(request);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], (Answer{"tqCalcConcDoneMsg", 0, 5}));
        const auto boxes = box.ShownBoxes();
        ASSERT_EQ(boxes.size(), shown + (said ? 1u : 0u));
        if (said) {
            EXPECT_EQ(boxes.back().text.toStdString(), said);
        }
    }

    static CFileArray<CElementItem> Elements()
    {
        CFileArray<CElementItem> list;
        list.SetName("CElementArray");
        EXPECT_EQ(list.Load(), IoStatus::Ok);
        return list;
    }

    QTemporaryDir m_folder;
    CServerPrompt m_prompt;
    Prompt* m_previousPrompt = nullptr;
    InMemoryMessageBus m_shell{"Tellarix", 21};
    InMemoryMessageBus m_server{m_shell, "tqMath", 22};
    MessageBus* m_previousBus = nullptr;
    std::vector<Answer> m_heard;
};

}  // namespace

// A record whose numbers cannot be calculated over is refused by every concentration request, with
// what is wrong in it: before, a zero real time made the regression's intensities a hundred times too
// large (concentrations of tens of thousands of percent), a stored overflow gave one element 100 %,
// and a scale without gain gave "off the scale".
TEST_F(OddInputs, ASpectrumThatCannotBeCalculatedOverIsRefusedWithWhatIsWrong)
{
    using namespace MethodFiles::KnownLaw;
    StoreFittedBrass();
    struct Case {
        const char* name;
        std::function<void(CSpectrumItem&)> change;
        const char* fault;  // nullptr: calculated
        bool bPerSecond = false;  // refused only where intensities are taken per second (not the FP's ratios)
    };
    const Case cases[] = {
        {"sound", [](CSpectrumItem&) {}, nullptr},
        {"16384 channels", [](CSpectrumItem& s) { s.m_nChannels = 16384; },
         "число каналов 16384, допустимо от 1 до 2048"},
        {"no gain", [](CSpectrumItem& s) { s.m_dGain = 0.0; },
         "шкала энергий не возрастает по каналам (линейный коэффициент 0 кэВ/канал, квадратичный 0 кэВ/канал²)"},
        {"scale turning back", [](CSpectrumItem& s) { s.m_dQuad = -2e-5; },
         "шкала энергий не возрастает по каналам (линейный коэффициент 0.02 кэВ/канал, квадратичный -2e-05 "
         "кэВ/канал²)"},
        {"gain not a number", [](CSpectrumItem& s) { s.m_dGain = kNaN; }, "коэффициенты шкалы энергий не числа"},
        {"count not a number", [](CSpectrumItem& s) { s.m_fCounts[320] = std::numeric_limits<float>::quiet_NaN(); },
         "в канале 320 не число"},
        {"count overflowed", [](CSpectrumItem& s) { s.m_fCounts[402] = std::numeric_limits<float>::max(); },
         "в канале 402 не число"},
        {"negative live time", [](CSpectrumItem& s) { s.m_dLiveTime = -100.0; },
         "время измерения отрицательно (100 с, живое -100 с)"},
        {"no real time", [](CSpectrumItem& s) { s.m_dRealTime = s.m_dLiveTime = 0.0; }, "время измерения равно нулю",
         true},
        // Less than no photons: no subtraction leaves that (a subtraction's own remains are calculated).
        {"counts summing below zero",
         [](CSpectrumItem& s) { std::transform(s.m_fCounts, s.m_fCounts + 2048, s.m_fCounts, std::negate<>()); },
         "счёт спектра в сумме ниже нуля (-71372.2)"},
        {"the net counts of a subtraction",
         [](CSpectrumItem& s) { std::for_each(s.m_fCounts, s.m_fCounts + 2048, [](float& c) { c -= 40.0f; }); },
         nullptr},
        // The dead-time correction would add counts that were never lost.
        {"live time beyond the real", [](CSpectrumItem& s) { s.m_dLiveTime = 150.0; },
         "живое время 150 с больше реального 100 с"},
        {"voltage not a number", [](CSpectrumItem& s) { s.m_dVoltage = kNaN; }, "напряжение или ток трубки не заданы"},
    };
    for (const char* request : {"tqCalcConcFPMsg", "tqCalcConcRegressionMsg"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(request) + ", " + c.name);
            const bool bFp = std::string(request) == "tqCalcConcFPMsg";
            const char* fault = c.bPerSecond && bFp ? nullptr : c.fault;
            MethodFiles::StoreElements(kWindows);
            CSpectrumItem s = ProbeSpectrum({{6.40, 3000.0}, {8.04, 1000.0}});
            c.change(s);
            StoreCurrent(s);
            const QByteArray elements = Bytes("CElementArray");
            const size_t shown = box.ShownBoxes().size();
            const auto heard = Request(request);
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0], (Answer{"tqCalcConcDoneMsg", fault ? -1 : 0, 5}));
            if (!fault) {
                const CFileArray<CElementItem> list = Elements();
                for (int i = 0; i < list.GetSize(); ++i)
                    EXPECT_GT(list[i].m_dConcentration, 1.0) << i;
                continue;
            }
            EXPECT_TRUE(Bytes("CElementArray") == elements) << "the element list was rewritten";
            const auto boxes = box.ShownBoxes();
            ASSERT_EQ(boxes.size(), shown + 1);
            EXPECT_EQ(boxes.back().text.toStdString(), std::string(bFp ? "Концентрации не вычислены. " : "") +
                                                           "Ошибка в спектре CMultiSpectrumFileArray: " + fault + ".");
        }
    }
}

// The fundamental parameters on element lists an operator can make: an element given twice is refused
// (each entry showed half its concentration as the whole), and an element whose window holds no line
// the tube excites is named and left undetermined without taking the others with it (a window beside
// Zn's lines took 100 % from the far flank of its L line, and every element came out undetermined).
TEST_F(OddInputs, ElementsThatTheirWindowsCannotMeasureAreNamed)
{
    StoreConfig();
    StoreDetector(0.14);
    const MethodFiles::Element fe{"Fe", 6.2, 6.6, 0}, cu{"Cu", 7.85, 8.25, 0};
    struct Case {
        const char* name;
        std::vector<MethodFiles::Element> elements;
        double dVoltage;
        std::vector<bool> undetermined;  // empty: refused
        const char* said;                // nullptr: nothing
    };
    const Case cases[] = {
        {"Fe and Cu", {fe, cu}, 40.0, {false, false}, nullptr},
        {"Fe twice", {fe, cu, fe}, 40.0, {}, "Концентрации не вычислены. Элемент Fe указан в списке элементов дважды."},
        // A symbol that names no element was calculated as hydrogen and written back as "H".
        {"a symbol of no element", {fe, cu, {"Xx", 3.0, 3.3, 0}}, 40.0, {},
         "Концентрации не вычислены. CElementArray.sav: запись 3 с неизвестным символом элемента \"Xx\"."},
        {"a record without a symbol", {fe, {"", 3.0, 3.3, 0}, cu}, 40.0, {},
         "Концентрации не вычислены. CElementArray.sav: запись 2 с неизвестным символом элемента \"\"."},
        {"a Zn window between lines", {fe, cu, {"Zn", 2.0, 2.3, 0}}, 40.0, {false, false, true},
         "Концентрации не определены: в окнах элементов нет их линий, возбуждаемых трубкой (Zn)."},
        {"a Zn window with its edges swapped", {fe, cu, {"Zn", 8.85, 8.45, 0}}, 40.0, {false, false, true},
         "Концентрации не определены: левая граница окна выше правой (Zn)."},
        // Both edges in channel 432: no channel lies between them (before: undetermined, and not said).
        {"a Zn window within one channel", {fe, cu, {"Zn", 8.641, 8.645, 0}}, 40.0, {false, false, true},
         "Концентрации не определены: обе границы окна в одном канале спектра (Zn)."},
        {"a tube below the K edges", {fe, cu}, 5.0, {true, true},
         "Концентрации не определены: в окнах элементов нет их линий, возбуждаемых трубкой (Fe, Cu)."},
        // 9 kV lies 21 eV above Cu's K edge: pure Cu would not raise its window above the counting
        // noise, and Cu came out at 99.9965 %. Fe, the one element left, is the whole sample.
        {"a tube a hair above the Cu K edge", {fe, cu}, 9.0, {false, true},
         "Концентрации не определены: трубка едва возбуждает линии элементов: даже чистый элемент не "
         "выделился бы из шума счёта в окне (Cu)."},
        // 9.2 kV lies 2.3 % above it: Cu's line stands out, but its model rests on the top 2 % of the
        // tube's continuum, which no tube model knows well.
        {"a tube 2 % above the Cu K edge", {fe, cu}, 9.2, {false, true},
         "Концентрации не определены: трубка едва возбуждает линии элементов: напряжение трубки лишь на "
         "несколько процентов выше края поглощения, где её спектр известен хуже всего (Cu)."},
    };
    std::vector<double> sound;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSpectrumItem s = ProbeSpectrum({{6.40, 3000.0}, {8.04, 1000.0}});
        s.m_dVoltage = c.dVoltage;
        StoreCurrent(s);
        MethodFiles::StoreElements(c.elements);
        const QByteArray before = Bytes("CElementArray");
        const size_t shown = box.ShownBoxes().size();
        const auto heard = Request("tqCalcConcFPMsg");
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], (Answer{"tqCalcConcDoneMsg", c.undetermined.empty() ? -1 : 0, 5}));
        const auto boxes = box.ShownBoxes();
        ASSERT_EQ(boxes.size(), shown + (c.said ? 1u : 0u));
        if (c.said) {
            EXPECT_EQ(boxes.back().text.toStdString(), c.said);
        }
        if (c.undetermined.empty()) {
            EXPECT_TRUE(Bytes("CElementArray") == before) << "the element list was rewritten";
            continue;
        }
        const CFileArray<CElementItem> list = Elements();
        ASSERT_EQ(list.GetSize(), static_cast<int>(c.undetermined.size()));
        for (int i = 0; i < list.GetSize(); ++i) {
            EXPECT_EQ(list[i].IsUnresolved(), c.undetermined[i]) << i;
            if (sound.size() < 2) {
                sound.push_back(list[i].m_dConcentration);
            } else if (!c.undetermined[i] &&
                       std::count(c.undetermined.begin(), c.undetermined.end(), false) > 1) {
                // the others are as without the undetermined element (one left alone is the whole)
                EXPECT_NEAR(list[i].m_dConcentration, sound[static_cast<size_t>(i)], 0.5) << i;
            }
        }
    }
}

// A window whose counts the solve gives to another element's line leaves its element undetermined,
// and that is said: before, Co stood "не определена" with no reason anywhere.
TEST_F(OddInputs, AnElementWhoseCountsBelongToItsNeighbourIsNamed)
{
    StoreConfig();
    StoreDetector(0.14);
    // Co's window holds Fe's K-beta line (7.06 keV), no stronger than Fe's K-alpha makes it, and no Co
    // line: its counts are 3 standard deviations above 0, yet all of them are Fe's.
    StoreCurrent(ProbeSpectrum({{6.40, 3000.0}, {7.06, 150.0}, {8.04, 1000.0}}));
    MethodFiles::StoreElements({{"Fe", 6.2, 6.6, 0}, {"Cu", 7.85, 8.25, 0}, {"Co", 6.8, 7.2, 0}});
    ExpectStoredAndSaid("tqCalcConcFPMsg",
                        "Концентрации не определены: счёт в окнах не отделён расчётом от линий других элементов и "
                        "фона (Co).");
    const CFileArray<CElementItem> list = Elements();
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_FALSE(list[0].IsUnresolved());
    EXPECT_TRUE(list[2].IsUnresolved());
}

// A regression equation of zeros was never fitted (a new method, or a fit that found no solution):
// its element is undetermined and named, not 0 %. A refit without solution keeps the coefficients of
// the last fit, and says which of the two it left. A reversed window, or one within a channel, gave the
// free term as a result.
TEST_F(OddInputs, AnElementWithoutFittedCoefficientsIsUndeterminedAndNamed)
{
    using namespace MethodFiles::KnownLaw;
    StoreConfig();
    StoreDetector(0.14);
    const std::vector<double> measured{20.0, 7.0};
    const std::vector<std::vector<double>> alike(kStandards.size(), kStandards[0]);  // nothing to fit over
    struct Step {
        const char* name;
        std::function<void()> prepare;
        const char* fitSaid;   // the fit's notice for Fe (the first element); nullptr: no fit asked
        bool bUndetermined;
        const char* concSaid;  // nullptr: nothing
    };
    const Step steps[] = {
        {"a new method", [] { Store(); }, nullptr, true,
         "Концентрации не определены: коэффициенты не вычислены (Fe, Cu)."},
        {"a first fit without solution", [&] { MethodFiles::StoreStandardMatrix(alike, StandardConcentrations()); },
         "Нет решения для элемента 'Fe': интенсивности во всех стандартах, взятых в расчёт, одинаковы, и члены уравнения по ним не различить. Коэффициенты не вычислены.", true,
         "Концентрации не определены: коэффициенты не вычислены (Fe, Cu)."},
        {"a fit", [] { Store(); }, "", false, nullptr},
        {"a refit without solution", [&] { MethodFiles::StoreStandardMatrix(alike, StandardConcentrations()); },
         "Нет решения для элемента 'Fe': интенсивности во всех стандартах, взятых в расчёт, одинаковы, и члены уравнения по ним не различить. Прежние коэффициенты сохранены.", false,
         nullptr},
        // Cu's window measures nothing, and Fe's equation takes Cu's intensity.
        {"a Cu window with its edges swapped", [] { MethodFiles::StoreElements({kWindows[0], {"Cu", 8.20, 7.90}}); },
         nullptr, true, "Концентрации не определены: левая граница окна выше правой (Cu)."},
        // Before, Cu's window measured nothing and both concentrations were stored, unmarked.
        {"a Cu window within one channel", [] { MethodFiles::StoreElements({kWindows[0], {"Cu", 8.041, 8.045}}); },
         nullptr, true, "Концентрации не определены: обе границы окна в одном канале спектра (Cu)."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.prepare();
        if (step.fitSaid) {
            const size_t shown = box.ShownBoxes().size();
            ASSERT_EQ(Request("tqCalcRegressionCoeffMsg").size(), 1u);
            const auto boxes = box.ShownBoxes();
            if (*step.fitSaid) {
                ASSERT_GT(boxes.size(), shown);
                EXPECT_EQ(boxes[shown].text.toStdString(), step.fitSaid);
            } else {
                EXPECT_EQ(boxes.size(), shown);
            }
        }
        MethodFiles::SaveMethodAs("Brass");
        MethodFiles::StoreWindowSpectrum(kWindows, measured);
        ExpectStoredAndSaid("tqCalcConcRegressionMsg", step.concSaid);
        const CFileArray<CElementItem> list = Elements();
        ASSERT_EQ(list.GetSize(), 2);
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(list[b].IsUnresolved(), step.bUndetermined) << b;
            if (!step.bUndetermined) {
                EXPECT_NEAR(list[b].m_dConcentration, Apply(b, measured), 1e-6) << b;
            }
        }
    }
}

// A mode that counted nothing was not measured: its windows' zeros are no measured absence. Before,
// a spectrum without a count gave every element 0 % under the fundamental parameters and each
// equation's free term under a regression, silently; now its elements are undetermined, named with
// the spectrum's file and the empty mode. A second mode that counted nothing (never measured) takes
// only its own elements.
TEST_F(OddInputs, ASpectrumThatCountedNothingLeavesItsElementsUndeterminedAndSaysWhere)
{
    using namespace MethodFiles::KnownLaw;
    StoreFittedBrass();
    const CSpectrumItem sound = ProbeSpectrum({{6.40, 3000.0}, {8.04, 1000.0}});
    CSpectrumItem empty = sound;
    empty.WriteCounts({});
    struct Case {
        const char* name;
        const char* request;
        std::vector<CSpectrumItem> modes;
        std::vector<int> elementModes;  // Fe, Cu
        std::vector<bool> undetermined;
        const char* said;  // nullptr: nothing
    };
    const Case cases[] = {
        {"FP, counts", "tqCalcConcFPMsg", {sound}, {0, 0}, {false, false}, nullptr},
        {"FP, no count", "tqCalcConcFPMsg", {empty}, {0, 0}, {true, true},
         "Концентрации не определены: в спектре CMultiSpectrumFileArray нет ни одного отсчёта (Fe, Cu)."},
        {"FP, two modes without a count", "tqCalcConcFPMsg", {empty, empty}, {0, 1}, {true, true},
         "Концентрации не определены: в спектре CMultiSpectrumFileArray нет ни одного отсчёта (Fe, Cu)."},
        {"FP, Cu in a mode without a count", "tqCalcConcFPMsg", {sound, empty}, {0, 1}, {false, true},
         "Концентрации не определены: в спектре CMultiSpectrumFileArray, режим 2, нет ни одного отсчёта (Cu)."},
        {"regression, counts", "tqCalcConcRegressionMsg", {sound}, {0, 0}, {false, false}, nullptr},
        {"regression, no count", "tqCalcConcRegressionMsg", {empty}, {0, 0}, {true, true},
         "Концентрации не определены: в спектре CMultiSpectrumFileArray нет ни одного отсчёта (Fe, Cu)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CFileArray<CSpectrumItem> file;
            file.SetName("CMultiSpectrumFileArray");
            file.SetSize(static_cast<int>(c.modes.size()));
            for (size_t i = 0; i < c.modes.size(); ++i)
                file[static_cast<int>(i)] = c.modes[i];
            ASSERT_EQ(file.Save(), IoStatus::Ok);
            MethodFiles::StoreElements(kWindows);
            CFileArray<CElementItem> list;
            list.SetName("CElementArray");
            ASSERT_EQ(list.Load(), IoStatus::Ok);
            for (int i = 0; i < list.GetSize(); ++i)
                list[i].m_nMode = c.elementModes[static_cast<size_t>(i)];
            ASSERT_EQ(list.Save(), IoStatus::Ok);
        }
        ExpectStoredAndSaid(c.request, c.said);
        const CFileArray<CElementItem> list = Elements();
        ASSERT_EQ(list.GetSize(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(list[i].IsUnresolved(), c.undetermined[static_cast<size_t>(i)]) << i;
            if (!c.undetermined[static_cast<size_t>(i)]) {
                EXPECT_GT(list[i].m_dConcentration, 1.0) << i;
            }
        }
    }
}

// The alpha correction over windows that measure nothing of their element: each such element is
// undetermined and said, as under the fundamental parameters. Before, each was stored at 0 unmarked
// and nothing was said, as if the element were absent.
TEST_F(OddInputs, AnAlphaCorrectionLeavesWhatItsWindowsCannotMeasureUndeterminedAndSaysWhy)
{
    StoreFittedBrass();
    struct Case {
        const char* name;
        std::function<void(CSpectrumItem&)> change;
        const char* said;  // nullptr: both determined, nothing said
    };
    const Case cases[] = {
        {"sound", [](CSpectrumItem&) {}, nullptr},
        {"a tube below the K edges", [](CSpectrumItem& s) { s.m_dVoltage = 2.0; },
         "Концентрации не определены: в окнах элементов нет их линий, возбуждаемых трубкой (Fe, Cu)."},
        {"every channel below 0 keV", [](CSpectrumItem& s) { s.m_dZero = -100.0; },
         "Концентрации не определены: окна элементов выходят за шкалу энергий спектра или за ограничение его каналов (Fe, Cu)."},
        {"one channel", [](CSpectrumItem& s) { s.m_nChannels = 1; },
         "Концентрации не определены: окна элементов выходят за шкалу энергий спектра или за ограничение его каналов (Fe, Cu)."},
        {"no count", [](CSpectrumItem& s) { s.WriteCounts({}); },
         "Концентрации не определены: в спектре CMultiSpectrumFileArray нет ни одного отсчёта (Fe, Cu)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSpectrumItem s = ProbeSpectrum({{6.40, 3000.0}, {8.04, 1000.0}});
        c.change(s);
        StoreCurrent(s);
        ExpectStoredAndSaid("tqCalcConcAlphaMsg", c.said);
        const CFileArray<CElementItem> list = Elements();
        ASSERT_EQ(list.GetSize(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(list[i].IsUnresolved(), c.said != nullptr) << i;
            if (!c.said) {
                EXPECT_GT(list[i].m_dConcentration, 1.0) << i;
            }
        }
    }
}

// The device description (tube, detector, collimator, filters, energy scale) is the model every
// concentration is computed with: a description file that cannot be read is said with its cause and
// leaves the element list as it was. Before, the damaged file was asked about and then its record's
// defaults were taken (a cut detector file gave a 200 eV detector, a cut tube file a Rh tube) and the
// results stored; the spectrum model and the primary spectrum were drawn over those defaults. A missing file is a description not yet made, and takes the defaults.
TEST_F(OddInputs, ADeviceDescriptionThatCannotBeReadIsSaidAndNothingIsCalculated)
{
    StoreConfig();
    StoreDetector(0.14);
    const MethodFiles::Element fe{"Fe", 6.2, 6.6, 0}, cu{"Cu", 7.85, 8.25, 0};
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;  // empty: the file is removed
        const char* said;  // nullptr: calculated
    };
    const QByteArray cut = CutDetectorFile();
    // A whole detector file whose peak resolution is this width (keV).
    const auto detector = [this](double resolution) {
        StoreDetector(resolution);
        return Bytes("CDetectorArray");
    };
    const Case cases[] = {
        {"no detector file", "CDetectorArray", {}, nullptr},
        {"a detector file cut short", "CDetectorArray", cut,
         "Концентрации не вычислены. Неправильный формат файла CDetectorArray. Удалить файл?"},
        {"a tube file cut short", "CTubeArray", QByteArray("\x01\x00\x00\x00", 4),
         "Концентрации не вычислены. Неправильный формат файла CTubeArray. Удалить файл?"},
        {"a collimator file of text", "CCollimatorArray", QByteArray("collimator: none\n"),
         "Концентрации не вычислены. Неправильный формат файла CCollimatorArray. Удалить файл?"},
        {"a filter file of text", "CFiltersAndTargetsArray", QByteArray("Al 0.1 mm\n"),
         "Концентрации не вычислены. Неправильный формат файла CFiltersAndTargetsArray. Удалить файл?"},
        {"a configuration file cut short", "CConfigInfoArray", QByteArray(7, '\x02'),
         "Концентрации не вычислены. Неправильный формат файла CConfigInfoArray. Удалить файл?"},
        // A detector whose lines have no width (before: calculated, a negative width as its square).
        {"a detector of resolution 0", "CDetectorArray", detector(0.0),
         "Концентрации не вычислены. CDetectorArray.sav: разрешение пика детектора 0 кэВ, допустимо больше 0 кэВ."},
        {"a detector of negative resolution", "CDetectorArray", detector(-0.14),
         "Концентрации не вычислены. CDetectorArray.sav: разрешение пика детектора -0.14 кэВ, допустимо больше 0 "
         "кэВ."},
        {"a detector whose resolution is no number", "CDetectorArray", detector(kNaN),
         "Концентрации не вычислены. CDetectorArray.sav: разрешение пика детектора не число, допустимо больше 0 кэВ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreConfig();
        StoreDetector(0.14);
        StoreCurrent(ProbeSpectrum({{6.40, 3000.0}, {8.04, 1000.0}}));
        MethodFiles::StoreElements({fe, cu});
        Put(c.file, c.bytes);
        const QByteArray before = Bytes("CElementArray");
        const size_t shown = box.ShownBoxes().size();
        const auto heard = Request("tqCalcConcFPMsg");
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], (Answer{"tqCalcConcDoneMsg", c.said ? -1 : 0, 5}));
        const auto boxes = box.ShownBoxes();
        if (!c.said) {
            EXPECT_EQ(boxes.size(), shown);
            const CFileArray<CElementItem> list = Elements();
            for (int i = 0; i < list.GetSize(); ++i)
                EXPECT_GT(list[i].m_dConcentration, 1.0) << i;
            continue;
        }
        // One box: a damaged file is asked about with the refusal first (kept: the answer is No), and
        // the refusal is not said again after it.
        ASSERT_EQ(boxes.size(), shown + 1);
        EXPECT_EQ(boxes.back().text.toStdString(), c.said);
        EXPECT_TRUE(Bytes("CElementArray") == before) << "the element list was rewritten";
        // The alpha correction takes its influences from the same model.
        const auto alpha = Request("tqCalcConcAlphaMsg");
        ASSERT_EQ(alpha.size(), 1u);
        EXPECT_EQ(alpha[0], (Answer{"tqCalcConcDoneMsg", -1, 5}));
        EXPECT_EQ(box.ShownBoxes().back().text.toStdString(), c.said);
        EXPECT_TRUE(Bytes("CElementArray") == before) << "the alpha correction rewrote the element list";
        // The spectrum model and the tube's primary spectrum are drawn from the same description: the
        // contour stays as it was, and nothing is announced.
        const std::string cause = std::string(c.said).substr(std::string("Концентрации не вычислены. ").size());
        const struct {
            const char* request;
            std::string said;
        } drawn[] = {{"tqCalcSpectrumModelMsg", "Модель спектра не вычислена. " + cause},
                     {"tqCalcLensTransmissionMsg", "Первичный спектр не вычислен. " + cause},
                     {"tqPeaksSearchAndIdentificationMsg", "Элементы не определены. " + cause}};
        for (const auto& d : drawn) {
            SCOPED_TRACE(d.request);
            EXPECT_TRUE(Request(d.request).empty());
            EXPECT_EQ(box.ShownBoxes().back().text.toStdString(), d.said);
        }
        EXPECT_TRUE(Bytes("CElementArray") == before) << "the identification rewrote the element list";
        EXPECT_EQ(Bytes(c.file), c.bytes) << "the damaged file was changed";
        Put(c.file, QByteArray());
    }
}

// The energy calibration accepts a peak only within half the detector's resolution of its line, and
// looks for it within a few of them: a detector file that cannot be read, or that gives no width, is
// said and the scale stays. Before, a cut file calibrated with the record's default of 0.2 keV and a
// width of 0 or below with a width of 0, silently; one that was no number failed without a word.
TEST_F(OddInputs, AnEnergyCalibrationWithoutTheDetectorsWidthIsSaidAndChangesNoScale)
{
    const QByteArray cut = CutDetectorFile();
    const struct {
        const char* name;
        double resolution;
        QByteArray bytes;  // empty: the detector of that resolution
        const char* said;  // nullptr: calibrated
    } cases[] = {
        {"a detector of 140 eV", 0.14, {}, nullptr},
        {"a detector file cut short", 0.14, cut, "CDetectorArray.sav: неправильный формат файла."},
        {"a detector of resolution 0", 0.0, {},
         "CDetectorArray.sav: разрешение пика детектора 0 кэВ, допустимо больше 0 кэВ."},
        {"a detector of negative resolution", -0.14, {},
         "CDetectorArray.sav: разрешение пика детектора -0.14 кэВ, допустимо больше 0 кэВ."},
        {"a detector whose resolution is no number", kNaN, {},
         "CDetectorArray.sav: разрешение пика детектора не число, допустимо больше 0 кэВ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreConfig(0.0, 0.021);  // the spectrum's 0.02 keV a channel, off by 5 %
        StoreDetector(c.resolution);
        if (!c.bytes.isEmpty())
            Put("CDetectorArray", c.bytes);
        StoreCurrent(ProbeSpectrum({{6.40, 3000.0}, {8.04, 1000.0}}));
        MethodFiles::StoreElements(std::vector<MethodFiles::Element>{{"Fe", 6.2, 6.6}, {"Cu", 7.85, 8.25}});
        const QByteArray scale = Bytes("CConfigInfoArray");
        const size_t shown = box.ShownBoxes().size();
        const auto heard = Request("tqCalcEnergyCalibrMsg");
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], (Answer{"tqCalcEnergyCalibrDoneMsg", c.said ? -1 : 0, 5}));
        const auto boxes = box.ShownBoxes();
        ASSERT_GT(boxes.size(), shown);
        if (!c.said) {
            EXPECT_NE(Bytes("CConfigInfoArray"), scale) << "the scale was not calibrated";
            continue;
        }
        EXPECT_EQ(boxes.back().text.toStdString(), std::string("Калибровка по энергии не выполнена. ") + c.said);
        EXPECT_EQ(Bytes("CConfigInfoArray"), scale) << "the scale was changed";
        // The calibration from the peak table is bounded by the same width.
        const auto byTable = Request("tqCalcMatrixMsg");
        ASSERT_EQ(byTable.size(), 1u);
        EXPECT_EQ(byTable[0], (Answer{"tqCalcEnergyCalibrDoneMsg", -1, 5}));
        EXPECT_EQ(box.ShownBoxes().back().text.toStdString(),
                  std::string("Калибровка по энергии не выполнена. ") + c.said);
        EXPECT_EQ(Bytes("CConfigInfoArray"), scale) << "the table's calibration changed the scale";
    }
}

// An energy calibration without a readable configuration, a readable element list or two elements
// to place peaks by is said, and the scale stays; so is one whose peaks cannot be given lines. Before,
// each ended in -1 without a word (or with "Слишком мало пиков." alone), and the shell could say only
// that the calibration failed.
TEST_F(OddInputs, AnEnergyCalibrationWithoutItsInputsSaysWhy)
{
    const MethodFiles::Element fe{"Fe", 6.2, 6.6}, cu{"Cu", 7.85, 8.25};
    const struct {
        const char* name;
        std::vector<MethodFiles::Element> elements;
        QByteArray config;  // empty: a sound configuration
        const char* said;
        std::function<void()> spectrum = [] { StoreCurrent(ProbeSpectrum({{6.40, 3000.0}, {8.04, 1000.0}})); };
    } cases[] = {
        {"a configuration file cut short", {fe, cu}, QByteArray(7, '\x02'),
         "CConfigInfoArray.sav: неправильный формат файла."},
        {"a symbol of no element", {fe, {"Xx", 3.0, 3.3}}, {},
         "CElementArray.sav: запись 2 с неизвестным символом элемента \"Xx\"."},
        {"one element", {fe}, {}, "В списке элементов один элемент, а шкалу задают линии хотя бы двух."},
        {"no element", {}, {}, "В списке элементов нет элементов, а шкалу задают линии хотя бы двух."},
        {"no spectrum", {fe, cu}, {}, "Нет спектра CMultiSpectrumFileArray.",
         [this] { Put("CMultiSpectrumFileArray", QByteArray()); }},
        // Carbon's lines lie below 1 keV, where no scale is drawn.
        {"a peak without a line", {fe, {"C", 0.2, 0.4}}, {},
         "Пик элемента C (канал 10) ниже всех, а линии Kα1, Lα1 или Mα от 1 кэВ до 6.398 кэВ (линии элемента Fe, "
         "чей пик выше) у элемента нет."},
        {"two elements of one window", {fe, {"Mn", 6.2, 6.6}}, {},
         "Пики всех элементов в одном канале 313: по одному каналу шкалу не провести."},
        {"one window with a peak", {fe, cu}, {},
         "Слишком мало пиков: в окнах элементов Cu нет пика выше одного отсчёта, а шкалу задают пики хотя бы двух.",
         [] { StoreCurrent(ProbeSpectrum({{6.40, 3000.0}}, 0.0)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreConfig(0.0, 0.021);
        if (!c.config.isEmpty())
            Put("CConfigInfoArray", c.config);
        StoreDetector(0.14);
        c.spectrum();
        MethodFiles::StoreElements(c.elements);
        const QByteArray scale = Bytes("CConfigInfoArray");
        const size_t shown = box.ShownBoxes().size();
        const auto heard = Request("tqCalcEnergyCalibrMsg");
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], (Answer{"tqCalcEnergyCalibrDoneMsg", -1, 5}));
        const auto boxes = box.ShownBoxes();
        ASSERT_GT(boxes.size(), shown);
        EXPECT_EQ(boxes.back().text.toStdString(), std::string("Калибровка по энергии не выполнена. ") + c.said);
        EXPECT_EQ(Bytes("CConfigInfoArray"), scale) << "the scale was changed";
    }
}

// A model needs a readable method whose modes excite the sample, and at least one element of some
// concentration: each input short of that is refused with its reason, and no contour is written or
// announced. Before, an empty or unreadable element list and an unreadable method were passed over in
// silence, and a list of no concentration or a mode of 0 kV or 0 µA drew a flat zero announced as the
// model ("Модель спектра вычислена."), the primary spectrum likewise (of a method that could not be read,
// of its record's 0 kV).
TEST_F(OddInputs, AModelWithNothingToDrawSaysWhy)
{
    const MethodFiles::Element fe{"Fe", 6.2, 6.6};
    const QByteArray noFile;
    const QByteArray withUnknown = [&] {
        MethodFiles::StoreElements({fe, {"Xx", 3.0, 3.3}});
        return Bytes("CElementArray");
    }();
    // Fe and Cu at these concentrations (percent).
    const auto withConcentrations = [&](double dFe, double dCu) {
        MethodFiles::StoreElements({fe, {"Cu", 7.85, 8.25}});
        CFileArray<CElementItem> list = Elements();
        list[0].m_dConcentration = dFe;
        list[1].m_dConcentration = dCu;
        EXPECT_EQ(list.Save(), IoStatus::Ok);
        return Bytes("CElementArray");
    };
    // One mode of the tube at these settings.
    const auto method = [&](int kV, int uA) {
        CFileArray<CMethodItem> file;
        file.SetName("CMethodFileArray");
        file.SetSize(1);
        file[0].m_nModeCount = 1;
        file[0].m_Modes[0].m_nVoltage = kV;
        file[0].m_Modes[0].m_nCurrent = uA;
        file[0].m_Modes[0].m_nLiveTime = 100;
        EXPECT_EQ(file.Save(), IoStatus::Ok);
        return Bytes("CMethodFileArray");
    };
    const QByteArray steel = withConcentrations(70.0, 30.0), sound = method(40, 100);
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;  // the file's bytes; noFile removes it
        const char* said;
        const char* primarySaid = nullptr;  // the primary spectrum's refusal; nullptr: drawn
    } cases[] = {
        {"an empty element list", "CElementArray", QByteArray(""), "Модель спектра не вычислена. Список элементов пуст."},
        {"no element list", "CElementArray", noFile, "Модель спектра не вычислена. Список элементов пуст."},
        {"an element list of text", "CElementArray", QByteArray("Fe Cu\n"),
         "Модель спектра не вычислена. Неправильный формат файла CElementArray. Удалить файл?"},
        {"a method file cut short", "CMethodFileArray", QByteArray(7, '\x02'),
         "Модель спектра не вычислена. Неправильный формат файла CMethodFileArray. Удалить файл?",
         "Первичный спектр не вычислен. Неправильный формат файла CMethodFileArray. Удалить файл?"},
        {"an element list with a symbol of no element", "CElementArray", withUnknown,
         "Модель спектра не вычислена. CElementArray.sav: запись 2 с неизвестным символом элемента \"Xx\"."},
        {"an element list of no concentration", "CElementArray", withConcentrations(0.0, 0.0),
         "Модель спектра не вычислена. Концентрации всех элементов списка равны нулю."},
        {"a mode of 0 kV", "CMethodFileArray", method(0, 100),
         "Модель спектра не вычислена. Режим \"Набор 1\", поле \"Напряжение (кВ)\": 0 кВ, нужно больше 0.",
         "Первичный спектр не вычислен. Режим \"Набор 1\", поле \"Напряжение (кВ)\": 0 кВ, нужно больше 0."},
        {"a mode above the tube's range", "CMethodFileArray", method(200, 100),
         "Модель спектра не вычислена. Режим \"Набор 1\", поле \"Напряжение (кВ)\": 200 кВ вне диапазона трубки, от 5 "
         "до 50 кВ.",
         "Первичный спектр не вычислен. Режим \"Набор 1\", поле \"Напряжение (кВ)\": 200 кВ вне диапазона трубки, от 5 "
         "до 50 кВ."},
        {"a mode of 0 µA", "CMethodFileArray", method(40, 0),
         "Модель спектра не вычислена. Режим \"Набор 1\", поле \"Ток (µA)\": 0 µA, нужно больше 0.",
         "Первичный спектр не вычислен. Режим \"Набор 1\", поле \"Ток (µA)\": 0 µA, нужно больше 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreConfig();
        StoreDetector(0.14);
        Put("CElementArray", steel);
        Put("CMethodFileArray", sound);
        Put(c.file, c.bytes);
        const size_t shown = box.ShownBoxes().size();
        EXPECT_TRUE(Request("tqCalcSpectrumModelMsg").empty());
        const auto boxes = box.ShownBoxes();
        ASSERT_GT(boxes.size(), shown);
        EXPECT_EQ(boxes.back().text.toStdString(), c.said);
        EXPECT_FALSE(QFile::exists(m_folder.filePath("CMultiOverlayFileArray.sav")));
        if (c.primarySaid) {
            EXPECT_TRUE(Request("tqCalcLensTransmissionMsg").empty());
            EXPECT_EQ(box.ShownBoxes().back().text.toStdString(), c.primarySaid);
            EXPECT_FALSE(QFile::exists(m_folder.filePath("CMultiOverlayFileArray.sav")));
        }
        Put(c.file, QByteArray());
    }
    // The same files with the element list and method whole draw the model and announce it.
    Put("CElementArray", steel);
    Put("CMethodFileArray", sound);
    const auto heard = Request("tqCalcSpectrumModelMsg");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (Answer{"tqMultiOverlayChangedMsg", 0, 5}));
    EXPECT_EQ(box.ShownBoxes().back().text, QStringLiteral("Модель спектра вычислена."));
    CFileArray<CSpectrumItem> model;
    model.SetName("CMultiOverlayFileArray");
    ASSERT_EQ(model.Load(), IoStatus::Ok);
    ASSERT_EQ(model.GetSize(), 1);
    EXPECT_GT(*std::max_element(model[0].m_fCounts, model[0].m_fCounts + model[0].m_nChannels), 1.0f);
}

// A window whose counts sum below zero beyond their scatter (written by hand, damaged, or taken by a
// subtraction that took more than was there) leaves its element undetermined and says why, and the
// others are calculated: before, Fe stood at a plain 0 % and Cu at 100 % (by FP), unsaid.
TEST_F(OddInputs, AWindowThatMeasuredLessThanNothingIsNamed)
{
    StoreFittedBrass();  // the alpha correction takes the method's coefficients
    CSpectrumItem s = ProbeSpectrum({{6.40, 3000.0}, {8.04, 1000.0}});
    std::fill(s.m_fCounts + 310, s.m_fCounts + 330, -3000.0f);
    StoreCurrent(s);
    for (const char* request : {"tqCalcConcFPMsg", "tqCalcConcAlphaMsg", "tqCalcConcRegressionMsg"}) {
        SCOPED_TRACE(request);
        MethodFiles::StoreElements(MethodFiles::KnownLaw::kWindows);
        ExpectStoredAndSaid(request, "Концентрации не определены: счёт в окне ниже нуля: спектр там повреждён или "
                                     "вычтен с избытком (Fe).");
        const CFileArray<CElementItem> list = Elements();
        ASSERT_EQ(list.GetSize(), 2);
        EXPECT_TRUE(list[0].IsUnresolved());
        // The method's equation of Cu takes Fe's intensity: Cu is not known either.
        const bool bTakesFe = std::string(request) == "tqCalcConcRegressionMsg";
        EXPECT_EQ(list[1].IsUnresolved(), bTakesFe);
        if (!bTakesFe) {
            EXPECT_GT(list[1].m_dConcentration, 1.0);
        }
    }
}

// Standards the coefficients cannot be fitted over: each element says what in which standard stops its
// fit, and a request that fitted no element answers failure and leaves every file as it was. Before,
// it answered success over "Нет решения" for every element; a value that was not a number named no
// standard; a method without standards read "Размеры данных метода не соответствуют списку элементов."
// or "Слишком много коэффициентов"; equations without a term and a negative concentration or weight
// went by unsaid; standards that do not tell the equation's terms apart gave "Нет решения" without why.
TEST_F(OddInputs, StandardsThatCannotBeFittedOverAreNamedAndNothingFittedIsAFailure)
{
    using namespace MethodFiles::KnownLaw;
    const auto withMatrix = [](const std::function<void(CFileMatrix<CStandardMatrixItem>&)>& change) {
        return [change] {
            CFileMatrix<CStandardMatrixItem> m;
            m.SetName("CStandardMatrix");
            ASSERT_EQ(m.Load(), IoStatus::Ok);
            change(m);  // (element, standard)
            ASSERT_EQ(m.Save(), IoStatus::Ok);
        };
    };
    const auto both = [](const std::string& why) {
        return std::vector<std::string>{"Нет решения для элемента 'Fe': " + why + ". Коэффициенты не вычислены.",
                                        "Нет решения для элемента 'Cu': " + why + ". Коэффициенты не вычислены."};
    };
    const std::string tooMany = ", а стандартов, взятых в расчёт (с интенсивностями и весом больше 0), ";
    struct Case {
        const char* name;
        std::function<void()> change;  // of the known-law method
        bool bFitted;                  // some element fitted: answer 0
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"every standard alike",
         [] { MethodFiles::StoreStandardMatrix(std::vector<std::vector<double>>(kStandards.size(), kStandards[0]),
                                               StandardConcentrations()); },
         false, both("интенсивности во всех стандартах, взятых в расчёт, одинаковы, и члены уравнения по ним не различить")},
        // Both equations take Cu's intensity beside the free term.
        {"Cu's intensity the same in every standard", withMatrix([](auto& m) {
             for (int s = 0; s < m.GetCols(); ++s)
                 m(1, s).m_dIntensity = 7.0;
         }),
         false,
         both("член \"интенсивность Cu\" одинаков во всех стандартах, взятых в расчёт, и стандарты не отличают его от "
              "свободного члена")},
        {"Cu's intensity twice Fe's in every standard", withMatrix([](auto& m) {
             for (int s = 0; s < m.GetCols(); ++s)
                 m(1, s).m_dIntensity = 2.0 * m(0, s).m_dIntensity;
         }),
         false,
         both("член \"интенсивность Cu\" во всех стандартах, взятых в расчёт, выражается через другие члены "
              "уравнения, и стандарты их не различают")},
        {"Cu measured nothing in every standard", withMatrix([](auto& m) {
             for (int s = 0; s < m.GetCols(); ++s)
                 m(1, s).m_dIntensity = 0.0;
         }),
         false, both("член \"интенсивность Cu\" равен 0 во всех стандартах, взятых в расчёт")},
        {"Cu's intensity not a number", withMatrix([](auto& m) { m(1, 3).m_dIntensity = kNaN; }), false,
         both("интенсивность Cu в стандарте Std3 не число")},
        {"Fe's intensity infinite", withMatrix([](auto& m) { m(0, 5).m_dIntensity = INFINITY; }), false,
         both("интенсивность Fe в стандарте Std5 не число")},
        {"an intensity whose square is beyond every number", withMatrix([](auto& m) { m(0, 5).m_dIntensity = 1e200; }),
         false, both("интенсивности стандарта Std5 слишком велики для расчёта")},
        {"Cu's concentration not a number", withMatrix([](auto& m) { m(1, 2).m_dConcentration = kNaN; }), true,
         {"Нет решения для элемента 'Cu': концентрация в стандарте Std2 не число. Коэффициенты не вычислены."}},
        {"Cu's concentration below 0", withMatrix([](auto& m) { m(1, 4).m_dConcentration = -5.0; }), true,
         {"Нет решения для элемента 'Cu': концентрация в стандарте Std4 меньше 0 (-5). Коэффициенты не вычислены."}},
        {"a blank standard of Cu", withMatrix([](auto& m) { m(1, 4).m_dConcentration = 0.0; }), true, {}},
        {"Fe's weight below 0", withMatrix([](auto& m) { m(0, 1).m_dWeight = -1.0; }), true,
         {"Нет решения для элемента 'Fe': вес стандарта Std1 меньше 0 (-1). Коэффициенты не вычислены."}},
        {"Fe's weight not a number", withMatrix([](auto& m) { m(0, 1).m_dWeight = kNaN; }), true,
         {"Нет решения для элемента 'Fe': вес стандарта Std1 не число. Коэффициенты не вычислены."}},
        {"four of Fe's standards weighed 0", withMatrix([](auto& m) {
             for (int s = 0; s < 4; ++s)
                 m(0, s).m_dWeight = 0.0;
         }),
         true, {"Слишком много коэффициентов для элемента 'Fe': 4" + tooMany + "3. Коэффициенты не вычислены."}},
        {"two standards for four terms",
         [] {
             MethodFiles::StoreStandards(2);
             MethodFiles::StoreStandardMatrix({kStandards[0], kStandards[1]},
                                              {StandardConcentrations()[0], StandardConcentrations()[1]});
         },
         false,
         {"Слишком много коэффициентов для элемента 'Fe': 4" + tooMany + "2. Коэффициенты не вычислены.",
          "Слишком много коэффициентов для элемента 'Cu': 4" + tooMany + "2. Коэффициенты не вычислены."}},
        {"no standard",
         [this] {
             MethodFiles::StoreStandards(0);
             Put("CStandardMatrix", QByteArray());
         },
         false,
         {"Коэффициенты не вычислены: в методе нет стандартов, а уравнения элементов Fe, Cu вычисляются по ним. "
          "Выберите стандарты (\"Регрессия/Выбрать стандарты\") и вычислите их интенсивности."}},
        {"no standard, the matrix of seven left", [] { MethodFiles::StoreStandards(0); }, false,
         {"Размеры данных метода не соответствуют списку стандартов: в матрице стандартов столбцов 7, а в списке "
          "стандартов нет ни одного."}},
        {"no element, the matrix of two left", [] { MethodFiles::StoreElements(std::vector<MethodFiles::Element>{}); },
         false,
         {"Размеры данных метода не соответствуют списку элементов: в матрице стандартов строк 2, а в списке "
          "элементов нет ни одного."}},
        {"no element",
         [this] {
             MethodFiles::StoreElements(std::vector<MethodFiles::Element>{});
             Put("CStandardMatrix", QByteArray());
             Put("CRegrCoeffMatrix", QByteArray());
         },
         false, {"Коэффициенты не вычислены: в списке элементов метода нет ни одного элемента."}},
        {"no term chosen", [] { MethodFiles::StoreFlags(2, {{}, {}}); }, false,
         {"В уравнении элемента 'Fe' не выбран ни один член. Коэффициенты не вычислены.",
          "В уравнении элемента 'Cu' не выбран ни один член. Коэффициенты не вычислены."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store();
        c.change();
        const QByteArray matrix = Bytes("CStandardMatrix"), coefficients = Bytes("CRegrCoeffMatrix"),
                         graphs = Bytes("CRegrGraphMatrix");
        const size_t shown = box.ShownBoxes().size();
        EXPECT_EQ(Request("tqCalcRegressionCoeffMsg"),
                  (std::vector<Answer>{{"tqCalcRegressionCoeffDoneMsg", c.bFitted ? 0 : -1, 0}}));
        std::vector<std::string> said;
        for (size_t i = shown; i < box.ShownBoxes().size(); ++i)
            said.push_back(box.ShownBoxes()[i].text.toStdString());
        EXPECT_EQ(said, c.said);
        if (!c.bFitted) {
            EXPECT_TRUE(Bytes("CStandardMatrix") == matrix);
            EXPECT_TRUE(Bytes("CRegrCoeffMatrix") == coefficients);
            EXPECT_TRUE(Bytes("CRegrGraphMatrix") == graphs);
        }
    }
}

// A regression concentration that cannot be given is said: an equation that gives no number (a
// coefficient file damaged beyond every number) leaves its element undetermined, where before it stood
// at a plain 0 %; a method without elements and a missing spectrum failed without a word.
TEST_F(OddInputs, ARegressionConcentrationThatCannotBeGivenIsSaid)
{
    using namespace MethodFiles::KnownLaw;
    StoreFittedBrass();
    const std::vector<double> measured{20.0, 7.0};
    const auto withCoefficient = [](int b, int column, double value) {
        return [=] {
            CFileMatrix<CRegrCoeffItem> k;
            k.SetName("CRegrCoeffMatrix");
            ASSERT_EQ(k.Load(), IoStatus::Ok);
            k(b, column).m_dLinear = value;
            ASSERT_EQ(k.Save(), IoStatus::Ok);
        };
    };
    struct Case {
        const char* name;
        std::function<void()> change;  // of the fitted method, before it is saved
        int answer;
        std::vector<bool> undetermined;  // Fe, Cu, when answered 0
        const char* said;
    };
    const Case cases[] = {
        {"Fe's coefficient not a number", withCoefficient(0, 1, kNaN), 0, {true, false},
         "Концентрации не определены: уравнение регрессии не даёт числа (Fe)."},
        {"Cu's coefficient beyond every product", withCoefficient(1, 2, 1e308), 0, {false, true},
         "Концентрации не определены: уравнение регрессии не даёт числа (Cu)."},
        {"no element", [] { MethodFiles::StoreElements(std::vector<MethodFiles::Element>{}); }, -1, {},
         "Концентрации не вычислены: в списке элементов метода Brass нет ни одного элемента."},
        {"no spectrum", [this] { Put("CMultiSpectrumFileArray", QByteArray()); }, -1, {},
         "Концентрации не вычислены: нет спектра CMultiSpectrumFileArray."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store();
        ASSERT_TRUE(CMethodData().CalcRegressionCoeff());
        MethodFiles::StoreWindowSpectrum(kWindows, measured);
        c.change();
        MethodFiles::SaveMethodAs("Brass");
        const QByteArray list = Bytes("CElementArray");
        const size_t shown = box.ShownBoxes().size();
        EXPECT_EQ(Request("tqCalcConcRegressionMsg"), (std::vector<Answer>{{"tqCalcConcDoneMsg", c.answer, 5}}));
        ASSERT_EQ(box.ShownBoxes().size(), shown + 1);
        EXPECT_EQ(box.ShownBoxes().back().text.toStdString(), c.said);
        if (c.answer != 0) {
            EXPECT_TRUE(Bytes("CElementArray") == list);
            continue;
        }
        const CFileArray<CElementItem> elements = Elements();
        ASSERT_EQ(elements.GetSize(), 2);
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(elements[b].IsUnresolved(), c.undetermined[static_cast<size_t>(b)]) << b;
            if (!c.undetermined[static_cast<size_t>(b)]) {
                EXPECT_NEAR(elements[b].m_dConcentration, Apply(b, measured), 1e-6) << b;
            }
        }
    }
}

namespace {

// Concentrations calculated from a spectrum that another took the place of while they were calculated
// (a measurement started, a set opened) are not written beside the new one: the list stays as it was.
// The same calculation over a spectrum left in place writes them.
TEST_F(OddInputs, ConcentrationsOfASpectrumReplacedMeanwhileAreNotWritten)
{
    StoreFittedBrass();
    const CSpectrumItem brass = ProbeSpectrum({{6.40, 3000.0}, {8.04, 1000.0}});
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "kept");
        StoreCurrent(brass);
        MethodFiles::StoreElements(MethodFiles::KnownLaw::kWindows);
        const QByteArray before = Bytes("CElementArray");
        CFpRequest fp;
        ASSERT_EQ(fp.Read(), "");
        fp.Calculate();
        if (replaced)
            StoreCurrent(ProbeSpectrum({{8.04, 3000.0}}));
        std::string failure;
        EXPECT_EQ(fp.Store(failure), replaced ? CFpRequest::Stored::Replaced : CFpRequest::Stored::Written);
        EXPECT_EQ(failure, "");
        if (replaced) {
            EXPECT_EQ(Bytes("CElementArray"), before);
        } else {
            const CFileArray<CElementItem> list = Elements();
            ASSERT_EQ(list.GetSize(), 2);
            EXPECT_GT(list[0].m_dConcentration, 1.0);
        }
    }
}

}  // namespace

namespace {

// Concentrations by the regression or the alpha correction of a spectrum that another took the place
// of while they were calculated (a measurement started, a set opened) are not written beside the new
// one, and nothing is said: the program that replaced it tells. A replacement that first cleared the
// list's results, as the shell clears them, is no change of the method to calculate again for. Left in
// place, the spectrum gets its concentrations.
TEST_F(OddInputs, RegressionAndAlphaConcentrationsOfASpectrumReplacedMeanwhileAreNotWritten)
{
    StoreFittedBrass();
    // One calculation, with what runs between it and its write: written, or refused as replaced.
    enum class Outcome { Written, Replaced, Other };
    using Between = std::function<void()>;
    const std::pair<const char*, std::function<Outcome(const Between&)>> ways[] = {
        {"regression",
         [](const Between& between) {
             CMethodData data;
             const bool written = data.CalcConcRegression("", between);
             return written ? Outcome::Written : data.SpectrumReplaced() ? Outcome::Replaced : Outcome::Other;
         }},
        {"alpha",
         [](const Between& between) {
             switch (CDevice().CalcConcAlpha("", nullptr, between)) {
             case CDevice::AlphaResult::Saved: return Outcome::Written;
             case CDevice::AlphaResult::Replaced: return Outcome::Replaced;
             default: return Outcome::Other;
             }
         }},
    };
    enum class Replacement { None, Spectrum, ClearedListThenSpectrum };
    for (const auto& [way, calculate] : ways)
        for (const Replacement replacement :
             {Replacement::None, Replacement::Spectrum, Replacement::ClearedListThenSpectrum}) {
            SCOPED_TRACE(std::string(way) + ", replacement " + std::to_string(static_cast<int>(replacement)));
            StoreCurrent(ProbeSpectrum({{6.40, 3000.0}, {8.04, 1000.0}}));
            {
                // An earlier calculation's results.
                MethodFiles::StoreElements(MethodFiles::KnownLaw::kWindows);
                CFileArray<CElementItem> list = Elements();
                for (int i = 0; i < list.GetSize(); ++i)
                    list[i].m_dConcentration = 0.5;
                ASSERT_EQ(list.Save(), IoStatus::Ok);
            }
            QByteArray left;  // the list as the replacement left it
            const std::size_t shown = box.ShownBoxes().size();
            const Outcome outcome = calculate([&] {
                if (replacement == Replacement::ClearedListThenSpectrum) {
                    CFileArray<CElementItem> list = Elements();
                    for (int i = 0; i < list.GetSize(); ++i)
                        list[i].m_dConcentration = 0.0;
                    ASSERT_EQ(list.Save(), IoStatus::Ok);
                }
                if (replacement != Replacement::None)
                    StoreCurrent(ProbeSpectrum({{8.04, 3000.0}}));
                left = Bytes("CElementArray");
            });
            EXPECT_EQ(outcome, replacement == Replacement::None ? Outcome::Written : Outcome::Replaced);
            EXPECT_EQ(box.ShownBoxes().size(), shown);
            if (replacement != Replacement::None) {
                EXPECT_TRUE(Bytes("CElementArray") == left) << "the replaced spectrum's results were written";
            } else {
                const CFileArray<CElementItem> list = Elements();
                ASSERT_EQ(list.GetSize(), 2);
                for (int i = 0; i < 2; ++i)
                    EXPECT_GT(list[i].m_dConcentration, 1.0) << i;
            }
        }
}

}  // namespace
