#include "engine/CElementList.h"
#include "engine/CMethodData.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CMethodStore.h"
#include "exchange/CRegressionGraph.h"
#include "exchange/CurrentFiles.h"
#include "exchange/DataFolderFixture.h"
#include "physics/CSpectrumItem.h"
#include "platform/ScriptedPrompt.h"
#include "support/KaLineSpectrum.h"
#include "support/MethodFiles.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class MethodData : public DataFolderFixture {
protected:
    // The current element list of the given symbols, and the standards by name.
    static void StoreMethod(const std::vector<std::string>& symbols, int nStandards)
    {
        MethodFiles::StoreElements(symbols);
        MethodFiles::StoreStandards(nStandards);
    }
    static CFileMatrix<CStandardMatrixItem> LoadStandards()
    {
        CFileMatrix<CStandardMatrixItem> m;
        m.SetName("CStandardMatrix");
        EXPECT_EQ(m.Load(), IoStatus::Ok);
        return m;
    }
    // "Brass" saved as the shell saves a method, every part marked: save 0 has Fe, Std0 and 0 in its
    // matrix and coefficient, save 1 Cu, Std1 and 1.
    static constexpr std::array<const char*, 2> kMarkSymbols{"Fe", "Cu"};
    static CMethodStore::Data Brass(CFileArray<CMethodItem>& method, int mark)
    {
        method.SetTitle("Brass");
        method.SetSize(1);
        CMethodStore::Data data;
        data.elements.SetSize(1);
        data.elements[0].SetSymbol(kMarkSymbols[static_cast<std::size_t>(mark)]);
        data.standards.SetSize(1);
        data.standards[0].SetName("Std" + std::to_string(mark));
        data.matrix.SetSize(1, 1);
        data.matrix(0, 0).m_dConcentration = mark;
        data.coefficients.SetSize(1, 2);
        data.coefficients(0, 1).m_dLinear = mark;
        data.loaded.fill(IoStatus::Ok);
        return data;
    }
    static bool SaveBrass(CMethodStore& store, int mark)
    {
        CFileArray<CMethodItem> method;
        CMethodStore::Data data = Brass(method, mark);
        return store.Save(method, data, false).status == ArchiveStatus::Ok;
    }
    // As the shell opens a method: its data become the current files.
    static bool OpenBrass(CMethodStore&, int mark)
    {
        CFileArray<CMethodItem> method;
        return CMethodStore::PutCurrent(&method, Brass(method, mark)).empty();
    }
    static CFileMatrix<CRegrCoeffItem> LoadCoeff()
    {
        CFileMatrix<CRegrCoeffItem> m;
        m.SetName("CRegrCoeffMatrix");
        EXPECT_EQ(m.Load(), IoStatus::Ok);
        return m;
    }
};

}  // namespace

TEST_F(MethodData, RegressionRecoversAKnownLinearLawWithInfluenceTerms)
{
    using namespace MethodFiles::KnownLaw;
    Store();
    ScriptedPrompt prompt;

    CMethodData data;
    ASSERT_TRUE(data.CalcRegressionCoeff());
    EXPECT_TRUE(prompt.Notices().empty());
    const auto k = LoadCoeff();
    for (int b = 0; b < 2; ++b) {
        const Law& law = kLaws[b];
        EXPECT_NEAR(k(b, 0).m_dLinear, law.k0, 1e-6 * std::fabs(law.k0));
        EXPECT_NEAR(k(b, 1).m_dLinear, law.kFe, 1e-6 * std::fabs(law.kFe));
        EXPECT_NEAR(k(b, 2).m_dLinear, law.kCu, 1e-6 * std::fabs(law.kCu));
        EXPECT_NEAR(k(b, b + 1).m_dQuadratic, law.q, 1e-6 * std::fabs(law.q));
        EXPECT_EQ(k(b, b == 0 ? 2 : 1).m_dQuadratic, 0.0);  // the cross square stays fixed at 0
    }
    const auto m = LoadStandards();
    const auto conc = StandardConcentrations();
    for (int s = 0; s < 7; ++s)
        EXPECT_NEAR(m(1, s).m_dCalcConcentration, conc[s][1], 1e-6);
}

// A standard typed into the table whose spectrum was never measured has no intensities: it is left out
// of the fit, and said, rather than pulling the law through the origin.
TEST_F(MethodData, AStandardWithoutIntensitiesIsLeftOutOfTheFitAndNamed)
{
    using namespace MethodFiles::KnownLaw;
    Store();
    std::vector<std::vector<double>> conc = StandardConcentrations();
    conc.push_back({0.0, 0.0});
    MethodFiles::StoreStandards(static_cast<int>(conc.size()));
    MethodFiles::StoreStandardMatrix(kStandards, conc);  // the last standard's intensities stay 0
    ScriptedPrompt prompt;

    CMethodData data;
    ASSERT_TRUE(data.CalcRegressionCoeff());
    EXPECT_EQ(prompt.Notices(), std::vector<std::string>{"Стандарты без интенсивностей (их спектры не измерены) в "
                                                         "расчёт коэффициентов не взяты: Std7."});
    const auto k = LoadCoeff();
    for (int b = 0; b < 2; ++b) {
        EXPECT_NEAR(k(b, 0).m_dLinear, kLaws[b].k0, 1e-6 * std::fabs(kLaws[b].k0));
        EXPECT_NEAR(k(b, b + 1).m_dQuadratic, kLaws[b].q, 1e-6 * std::fabs(kLaws[b].q));
    }
    // Nor does it stretch the plotted curve down to its intensity of 0.
    const auto m = LoadStandards();
    CFileMatrix<CRegrGraphItem> g;
    g.SetName("CRegrGraphMatrix");
    ASSERT_EQ(g.Load(), IoStatus::Ok);
    for (int b = 0; b < 2; ++b) {
        double lo = m(b, 0).m_dIntensity, hi = lo;
        for (int s = 0; s < static_cast<int>(kStandards.size()); ++s) {
            lo = std::min(lo, m(b, s).m_dIntensity);
            hi = std::max(hi, m(b, s).m_dIntensity);
        }
        EXPECT_NEAR(g(2 * b, 0).m_dRegrX, lo - 10.0 * (hi - lo) / g.GetCols(), 1e-9 * hi) << b;
    }
}

// The fitted method, saved under its title, gives a sample that is none of its standards the
// concentrations of the law. Its element list once held FP's "unresolved" marks: the regression's values
// replace them.
TEST_F(MethodData, RegressionConcentrationsOfACheckSampleFollowTheLaw)
{
    using namespace MethodFiles::KnownLaw;
    Store();
    ScriptedPrompt prompt;
    CMethodData data;
    ASSERT_TRUE(data.CalcRegressionCoeff());
    {
        CFileArray<CElementItem> marked;
        marked.SetName("CElementArray");
        ASSERT_EQ(marked.Load(), IoStatus::Ok);
        for (int b = 0; b < marked.GetSize(); ++b) {
            marked[b].m_bUnresolved = 1;
            marked[b].m_dConcentration = 0.0;
        }
        ASSERT_EQ(marked.Save(), IoStatus::Ok);
    }
    MethodFiles::SaveMethodAs("Brass");
    const std::vector<double> check = {17.5, 13.25};
    MethodFiles::StoreWindowSpectrum(kWindows, check);

    ASSERT_TRUE(data.CalcConcRegression(""));
    EXPECT_TRUE(prompt.Notices().empty());
    CFileArray<CElementItem> result;
    result.SetName("CElementArray");
    ASSERT_EQ(result.Load(), IoStatus::Ok);
    ASSERT_EQ(result.GetSize(), 2);
    for (int b = 0; b < 2; ++b) {
        EXPECT_NEAR(result[b].m_dIntensity, check[b], 1e-9);
        const double truth = Apply(b, check);
        EXPECT_NEAR(result[b].m_dConcentration, truth, 1e-3 * truth) << kWindows[b].symbol;
        EXPECT_EQ(result[b].m_bUnresolved, 0) << kWindows[b].symbol;
    }
}

// A window the spectrum's energy scale cuts measured a part of its line's flank: every concentration
// that takes its intensity is stored as not determined and the window is named; one that does not take
// it keeps its value.
TEST_F(MethodData, RegressionConcentrationsTakingACutWindowAreNotDetermined)
{
    using namespace MethodFiles::KnownLaw;
    MethodFiles::StoreElements(kWindows);
    MethodFiles::StoreStandards(static_cast<int>(kStandards.size()));
    MethodFiles::StoreStandardMatrix(kStandards, StandardConcentrations());
    MethodFiles::StoreFlags(2, {{0, 1}, {0, 1, 2, 4}});  // Fe's law takes Fe alone, Cu's both
    ScriptedPrompt prompt;
    CMethodData data;
    ASSERT_TRUE(data.CalcRegressionCoeff());
    MethodFiles::SaveMethodAs("Brass");
    struct Case {
        const char* name;
        double dZero, dGain;  // keV, keV per channel; 2048 channels
        std::vector<bool> unresolved;
        std::vector<std::string> cut;
    };
    const Case cases[] = {
        {"the scale holds both windows", 0.0, 0.02, {false, false}, {}},
        {"Cu's window runs off the scale's end (7.17 keV)", 0.0, 0.0035, {false, true}, {"Cu"}},
        {"Fe's window starts below the scale (6.4 keV)", 6.4, 0.02, {true, true}, {"Fe"}},
    };
    std::vector<double> whole;  // the concentrations on the whole scale
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodFiles::StoreWindowSpectrum(kWindows, {17.5, 13.25}, c.dZero, c.dGain);
        ASSERT_TRUE(data.CalcConcRegression(""));
        EXPECT_EQ(data.CutWindows(), c.cut);
        CFileArray<CElementItem> result;
        result.SetName("CElementArray");
        ASSERT_EQ(result.Load(), IoStatus::Ok);
        ASSERT_EQ(result.GetSize(), 2);
        for (int b = 0; b < 2; ++b) {
            const CElementItem& item = std::as_const(result)[b];
            EXPECT_EQ(item.IsUnresolved(), c.unresolved[b]) << kWindows[b].symbol;
            if (whole.size() < 2) {
                whole.push_back(item.m_dConcentration);
            } else if (!c.unresolved[b]) {
                EXPECT_EQ(item.m_dConcentration, whole[b]) << kWindows[b].symbol;
            }
        }
    }
    EXPECT_GT(whole[0], 0.0);
    EXPECT_TRUE(prompt.Notices().empty());
}

TEST_F(MethodData, ErrorsAndGraphMatchAHandComputedLine)
{
    // One element, I = 1, 2, 3, C = 1, 2.1, 2.9: C = 0.1 + 0.95 I, RSS 0.015 over one degree of freedom.
    StoreMethod({"Fe"}, 3);
    MethodFiles::StoreStandardMatrix({{1}, {2}, {3}}, {{1}, {2.1}, {2.9}});
    MethodFiles::StoreFlags(1, {{0, 1}});
    ScriptedPrompt prompt;
    CMethodData data;
    ASSERT_TRUE(data.CalcRegressionCoeff());
    const auto k = LoadCoeff();
    EXPECT_NEAR(k(0, 0).m_dLinear, 0.1, 1e-12);
    EXPECT_NEAR(k(0, 1).m_dLinear, 0.95, 1e-12);
    const auto m = LoadStandards();
    const double calc[3] = {1.05, 2.0, 2.95};
    const double dev[3] = {-0.05, 0.1, -0.05};
    // (X'X)^-1 = [[14/6, -1], [-1, 1/2]], s2 = 0.015: e0^2 = 9 * 0.035, e1^2 = 9 * 0.0075.
    for (int r = 0; r < 3; ++r) {
        const double x = r + 1.0;
        EXPECT_NEAR(m(0, r).m_dCalcConcentration, calc[r], 1e-12);
        EXPECT_NEAR(m(0, r).m_dDifference, dev[r], 1e-12);
        EXPECT_NEAR(m(0, r).m_dError, std::sqrt(9 * 0.035 + x * x * 9 * 0.0075), 1e-9);
    }
    CFileMatrix<CRegrGraphItem> g;
    g.SetName("CRegrGraphMatrix");
    ASSERT_EQ(g.Load(), IoStatus::Ok);
    ASSERT_EQ(g.GetRows(), 2);
    ASSERT_EQ(g.GetCols(), 100);
    // Imin 1 - 10 * 0.02, step 1.2 * 0.02; C from 1 - 10 * 0.019.
    EXPECT_NEAR(g(0, 0).m_dRegrX, 0.8, 1e-12);
    EXPECT_NEAR(g(0, 0).m_dRegrY, 0.1 + 0.95 * 0.8, 1e-12);
    EXPECT_NEAR(g(0, 5).m_dRegrX, 0.8 + 1.2 * 0.02 * 5, 1e-12);
    EXPECT_NEAR(g(0, 5).m_dCorrX, 0.81 + 1.2 * 0.019 * 5, 1e-12);
    EXPECT_EQ(g(0, 5).m_dDevY, 0.0);
    EXPECT_NEAR(g(1, 1).m_dRegrX, 2.0, 1e-12);
    EXPECT_NEAR(g(1, 1).m_dCorrX, 2.0, 1e-12);
    EXPECT_NEAR(g(1, 1).m_dDevY, 0.1, 1e-12);
}

// A method without standards has nothing to fit: the request fails with that said and writes nothing.
// The shell still draws its graphs from the method: no standard gives the curve a range, and the curve
// must not span the bounds' starting values.
TEST_F(MethodData, AMethodWithoutStandardsIsRefusedAndGraphsItsCurveAtTheOrigin)
{
    StoreMethod({"Fe"}, 0);
    CFileMatrix<CStandardMatrixItem> empty;
    empty.SetName("CStandardMatrix");
    empty.SetSize(1, 0);
    ASSERT_EQ(empty.Save(), IoStatus::Ok);
    MethodFiles::StoreFlags(1, {{0, 1}});
    ScriptedPrompt prompt;
    CMethodData data;
    EXPECT_FALSE(data.CalcRegressionCoeff());
    EXPECT_EQ(prompt.Notices(), std::vector<std::string>{
                                    "Коэффициенты не вычислены: в методе нет стандартов, а уравнения элементов Fe "
                                    "вычисляются по ним. Выберите стандарты (\"Регрессия/Выбрать стандарты\") и "
                                    "вычислите их интенсивности."});
    EXPECT_FALSE(std::filesystem::exists(File("CRegrGraphMatrix")));
    const CFileMatrix<CRegrGraphItem> g = CRegressionGraph::Of(LoadStandards(), LoadCoeff());
    ASSERT_EQ(g.GetRows(), 2);
    double farthest = 0.0;
    for (int f = 0; f < g.GetCols(); ++f)
        for (const double v : {g(0, f).m_dRegrX, g(0, f).m_dCorrX, g(0, f).m_dDevX})
            farthest = std::max(farthest, std::abs(v));
    EXPECT_EQ(farthest, 0.0);
}

TEST_F(MethodData, SingularAndOverDeterminedElementsKeepTheirResultsWhileOthersAreFitted)
{
    // Fe: every intensity equal, free term and slope proportional: singular. Cu: fitted.
    // Ni: three free terms for three standards is accepted, its errors are 0.
    StoreMethod({"Fe", "Cu", "Ni"}, 3);
    MethodFiles::StoreStandardMatrix({{2, 1, 1}, {2, 2, 4}, {2, 3, 9}}, {{5, 1, 1}, {6, 2, 2}, {7, 3, 3}});
    MethodFiles::StoreFlags(3, {{0, 1}, {0, 2}, {0, 3, 6}});
    {
        auto k = LoadCoeff();
        k(0, 0).m_dLinear = 4.5;  // a stored coefficient of the singular element
        ASSERT_EQ(k.Save(), IoStatus::Ok);
    }
    ScriptedPrompt prompt;
    CMethodData data;
    ASSERT_TRUE(data.CalcRegressionCoeff());
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], "Нет решения для элемента 'Fe': член \"интенсивность Fe\" одинаков во всех "
                                   "стандартах, взятых в расчёт, и стандарты не отличают его от свободного члена. "
                                   "Прежние коэффициенты сохранены.");
    const auto k = LoadCoeff();
    EXPECT_EQ(k(0, 0).m_dLinear, 4.5);
    EXPECT_NEAR(k(1, 2).m_dLinear, 1.0, 1e-9);
    const auto m = LoadStandards();
    EXPECT_EQ(m(0, 1).m_dCalcConcentration, 0.0);  // untouched
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(std::isfinite(m(2, r).m_dError));
        EXPECT_EQ(m(2, r).m_dError, 0.0);
        EXPECT_NEAR(m(2, r).m_dDifference, 0.0, 1e-9);
    }

    // Four free terms for three standards: the message, and the element is left as it was (new flags
    // came with a new set of coefficients, all 0).
    MethodFiles::StoreFlags(3, {{0, 1, 2, 4}, {0, 2}, {0, 3, 6}});
    ScriptedPrompt second;
    ASSERT_TRUE(data.CalcRegressionCoeff());
    ASSERT_FALSE(second.Notices().empty());
    EXPECT_EQ(second.Notices()[0], "Слишком много коэффициентов для элемента 'Fe': 4, а стандартов, взятых в расчёт "
                                   "(с интенсивностями и весом больше 0), 3. Коэффициенты не вычислены.");
}

TEST_F(MethodData, OnlyTheFreeTermGivesTheWeightedMeanOfTheRest)
{
    StoreMethod({"Fe"}, 3);
    MethodFiles::StoreStandardMatrix({{1}, {2}, {3}}, {{3}, {5}, {10}});
    {
        CFileMatrix<CRegrCoeffItem> k;
        k.SetName("CRegrCoeffMatrix");
        k.SetSize(1, 2);
        k(0, 0).m_bLinear = 1;
        k(0, 1).m_dLinear = 2.0;  // fixed slope
        ASSERT_EQ(k.Save(), IoStatus::Ok);
        auto m = LoadStandards();
        m(0, 2).m_dWeight = 0.0;  // no influence, still gets its results
        ASSERT_EQ(m.Save(), IoStatus::Ok);
    }
    CMethodData data;
    ASSERT_TRUE(data.CalcRegressionCoeff());
    EXPECT_NEAR(LoadCoeff()(0, 0).m_dLinear, 1.0, 1e-12);  // mean of 3 - 2, 5 - 4
    EXPECT_NEAR(LoadStandards()(0, 2).m_dCalcConcentration, 7.0, 1e-12);
}

// The shell saves a method again and again, or opens one of two methods after the other, each time
// with other contents in every part, while the server reads that method by its title or the current
// files: every read holds the element list, standards, standards' matrix and coefficients of one
// change, never parts of two (a concentration from the new element list with the old coefficients).
TEST_F(MethodData, AMethodReadWhileTheShellChangesItIsOneChangeWhole)
{
    struct Case {
        const char* name;  // "": the current files
        bool (*change)(CMethodStore&, int);
    };
    for (const Case& c : {Case{"Brass", SaveBrass}, Case{"", OpenBrass}}) {
        SCOPED_TRACE(*c.name ? "by title" : "current files");
        const auto& symbols = kMarkSymbols;
        CMethodStore store;
        ASSERT_TRUE(c.change(store, 0));
        const pid_t shell = ::fork();
        ASSERT_GE(shell, 0);
        if (shell == 0) {
            for (int round = 1;; ++round) {
                if (!c.change(store, round % 2))
                    ::_exit(1);
                // An operator's changes come apart: the reader's turn between them.
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        }
        ScriptedPrompt prompt;
        std::set<int> seen;
        std::vector<std::string> mixed;
        // At least 200 reads, and on until both changes were read: a fixed count of reads could pass
        // before a changer held up on a busy machine had made one (the bound only ends a hang).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int read = 0; read < 200 || (seen.size() < 2 && std::chrono::steady_clock::now() < deadline); ++read) {
            CMethodData data;
            ASSERT_TRUE(data.LoadMethod(c.name, true, true)) << "read " << read;
            ASSERT_EQ(data.ElementCount(), 1);
            ASSERT_EQ(data.StandardCount(), 1);
            const int mark = data.ElementNames()[0] == symbols[1] ? 1 : 0;
            seen.insert(mark);
            const std::vector<int> parts{data.StandardNames()[0] == "Std1" ? 1 : 0,
                                         static_cast<int>(data.At(0, 0).dConc), static_cast<int>(data.Coeff(0, 1))};
            if (std::any_of(parts.begin(), parts.end(), [mark](int part) { return part != mark; }))
                mixed.push_back("read " + std::to_string(read) + ": elements of change " + std::to_string(mark)
                                + ", standards, matrix, coefficients of " + std::to_string(parts[0]) + " "
                                + std::to_string(parts[1]) + " " + std::to_string(parts[2]));
        }
        ::kill(shell, SIGKILL);
        int status = 0;
        ::waitpid(shell, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the changing program stopped on a failed change";
        EXPECT_EQ(seen.size(), 2u) << "the reads never met a change";
        EXPECT_TRUE(mixed.empty()) << mixed.size() << " mixed reads, first " << mixed.front();
        EXPECT_TRUE(prompt.Notices().empty()) << prompt.Notices().front();
    }
}

// The operator saves the regression table in the shell (another program) while tqMath computes on
// the current method, between the calculation's read and its write (forced there: the shell changes
// when the calculation says its first notice, and the calculation goes on when the shell has saved).
// The shell's concentration is never written over with the one the calculation read: the calculation
// is made again on the changed method, and is said to be; changed during every repeat, its results
// are not written and that is said.
TEST_F(MethodData, AShellChangeDuringARegressionIsNeitherWrittenOverNorLost)
{
    struct Case {
        const char* name;
        bool bCoefficients;  // else the standards' intensities
        const char* during;  // the notice at which the shell changes the method
        int nChanges;
    };
    // Every standard of Cu weighed 0: a notice in the middle of the calculation.
    static constexpr const char* kCuUnfitted = "Слишком много коэффициентов для элемента 'Cu': 4, а стандартов, взятых в "
                                               "расчёт (с интенсивностями и весом больше 0), 0. Коэффициенты не вычислены.";
    const Case cases[] = {
        {"coefficients", true, kCuUnfitted, 1},
        {"standards' intensities", false, "Спектр Std0 не найден. Интенсивности стандарта Std0 не пересчитаны: в таблице прежние.", 1},
        {"coefficients, changed during every repeat", true, kCuUnfitted,
         CMethodData::kAttempts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        using namespace MethodFiles::KnownLaw;
        Store();
        {
            auto m = LoadStandards();
            for (int s = 0; s < m.GetCols(); ++s)
                m(1, s).m_dWeight = 0.0;
            ASSERT_EQ(m.Save(), IoStatus::Ok);
        }
        int go[2], saved[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(saved), 0);
        const pid_t shell = ::fork();
        ASSERT_GE(shell, 0);
        if (shell == 0) {
            ::close(go[1]);
            ::close(saved[0]);
            char byte = 0;
            for (int change = 1; ::read(go[0], &byte, 1) == 1; ++change) {
                // As the regression table saves: the whole matrix, under the archive lock.
                CFileMatrix<CStandardMatrixItem> m;
                m.SetName("CStandardMatrix");
                if (m.Load() != IoStatus::Ok)
                    ::_exit(1);
                m(0, 0).m_dConcentration = 100.0 + change;
                CurrentFiles edit;
                edit.Add(m);
                if (!edit.Write().empty() || ::write(saved[1], &byte, 1) != 1)
                    ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(saved[1]);
        struct ShellBetween : ScriptedPrompt {
            void ShowInfo(std::string_view text) override
            {
                if (text == during && changes > 0) {
                    --changes;
                    char byte = 1;
                    ASSERT_EQ(::write(go, &byte, 1), 1);
                    ASSERT_EQ(::read(saved, &byte, 1), 1);
                }
                ScriptedPrompt::ShowInfo(text);
            }
            std::string during;
            int changes = 0;
            int go = -1, saved = -1;
        } prompt;
        prompt.during = c.during;
        prompt.changes = c.nChanges;
        prompt.go = go[1];
        prompt.saved = saved[0];
        const auto coefficientsBefore = ReadBytes(File("CRegrCoeffMatrix"));

        CMethodData data;
        bool bWritten = true;
        if (c.bCoefficients)
            bWritten = data.CalcRegressionCoeff();
        else
            data.CalcStandardIntens(1);
        ::close(go[1]);
        ::close(saved[0]);
        int status = 0;
        ::waitpid(shell, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the shell's change failed";
        EXPECT_EQ(prompt.changes, 0);

        const auto m = LoadStandards();
        EXPECT_EQ(m(0, 0).m_dConcentration, 100.0 + c.nChanges) << "the shell's change was written over";
        const auto& notices = prompt.Notices();
        const auto said = [&](const char* text) { return std::count(notices.begin(), notices.end(), text); };
        if (c.nChanges < CMethodData::kAttempts) {
            EXPECT_TRUE(bWritten);
            EXPECT_EQ(said("Метод изменён во время расчёта, расчёт повторён."), 1);
            if (c.bCoefficients) {
                // Fitted on the changed concentration: the law no longer holds exactly.
                EXPECT_GT(std::fabs(LoadCoeff()(0, 0).m_dLinear - kLaws[0].k0), 1e-3);
                EXPECT_NEAR(m(0, 0).m_dDifference, 100.0 + c.nChanges - m(0, 0).m_dCalcConcentration, 1e-9);
            } else {
                // The standard's spectrum is not there: its intensity is the one stored.
                EXPECT_EQ(m(0, 0).m_dIntensity, MethodFiles::KnownLaw::kStandards[0][0]);
            }
        } else {
            EXPECT_FALSE(bWritten);
            EXPECT_EQ(said("Метод изменён во время расчёта, результаты не сохранены. Повторите расчёт."), 1);
            EXPECT_EQ(ReadBytes(File("CRegrCoeffMatrix")), coefficientsBefore);
            EXPECT_EQ(m(0, 0).m_dCalcConcentration, 0.0);
        }
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
}

// The concentrations of the current method are written into the current list only while the method
// and its list are those they were computed from: the shell opening another method in between keeps
// that method's list, and nothing is written into it.
TEST_F(MethodData, ConcentrationsOfAMethodReplacedMeanwhileAreNotWrittenIntoTheNewList)
{
    CMethodStore store;
    ASSERT_TRUE(SaveBrass(store, 0));
    for (const bool bReplaced : {true, false}) {
        SCOPED_TRACE(bReplaced ? "another method opened" : "the method stays");
        ASSERT_TRUE(OpenBrass(store, 0));
        CFileArray<CMethodItem> method;
        CMethodStore::Data parts;
        ASSERT_EQ(store.TakeCurrentMethod(method, parts), "");
        EXPECT_EQ(method.GetTitle(), "Brass");
        std::vector<CElement> list;
        CElementList::FromRecords(parts.elements, list);
        ASSERT_EQ(list.size(), 1u);
        list[0].Concentration() = 42.0;
        if (bReplaced) {
            CFileArray<CMethodItem> steel;
            steel.SetTitle("Steel");
            steel.SetSize(1);
            CMethodStore::Data data;
            data.elements.SetSize(1);
            data.elements[0].SetSymbol("Ni");
            data.loaded = {IoStatus::Ok, IoStatus::Missing, IoStatus::Missing, IoStatus::Missing};
            ASSERT_EQ(CMethodStore::PutCurrent(&steel, data), "");
        }
        const auto listBefore = ReadBytes(File("CElementArray"));
        const CurrentFiles::Written written = CElementList::SaveIfUnchanged(list, 2, parts.stamp);
        EXPECT_EQ(written.failure, "");
        if (bReplaced) {
            EXPECT_EQ(written.changed, "CMethodFileArray");
            EXPECT_EQ(ReadBytes(File("CElementArray")), listBefore);
        } else {
            EXPECT_EQ(written.changed, "");
            std::vector<CElement> stored;
            ASSERT_EQ(CElementList::Load("", stored), IoStatus::Ok);
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0].Symbol(), std::string_view("Fe"));
            EXPECT_EQ(stored[0].Concentration(), 42.0);
        }
    }
}

// An archive of the method cut in its last record or overwritten with foreign bytes: the read names
// that archive and gives nothing of the method; the next save keeps the damaged bytes beside it.
TEST_F(MethodData, ADamagedArchiveOfTheMethodIsNamedAndItsBytesOutliveTheNextSave)
{
    struct Damage {
        const char* archive;
        bool bTruncate;  // else overwritten
    };
    for (const Damage& damage : {Damage{"CStandardArchive", true}, Damage{"CRegrCoeffArchive", false}}) {
        SCOPED_TRACE(damage.archive);
        CMethodStore store;
        ASSERT_TRUE(SaveBrass(store, 0));
        std::vector<unsigned char> bytes = ReadBytes(File(damage.archive));
        if (damage.bTruncate)
            bytes.resize(bytes.size() - 3);
        else
            bytes.assign(bytes.size(), 0xA5);
        WriteBytes(File(damage.archive), bytes);

        ScriptedPrompt prompt;
        CMethodData data;
        EXPECT_FALSE(data.LoadMethod("Brass", true, true));
        ASSERT_EQ(prompt.Notices().size(), 1u);
        EXPECT_EQ(prompt.Notices()[0].rfind("Метод Brass не прочитан. " + std::string(damage.archive) + ".sav: архив повреждён", 0), 0u)
            << prompt.Notices()[0];

        ASSERT_TRUE(SaveBrass(store, 1));
        EXPECT_EQ(ReadBytes(m_folder / (std::string(damage.archive) + "_bad.sav")), bytes);
        ASSERT_TRUE(data.LoadMethod("Brass", true, true));
        EXPECT_EQ(data.StandardNames(), std::vector<std::string>{"Std1"});
        EXPECT_EQ(data.Coeff(0, 1), 1.0);
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
}

// A disk without room for the regression's results: the coefficients and the concentrations are
// refused with the file and the cause, and the files keep what they held.
TEST_F(MethodData, RegressionResultsThatFindNoRoomAreSaidAndLeaveTheFiles)
{
    SmallDisk disk(1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    ::setenv("TELLARIX_FILES", disk.Path().c_str(), 1);
    using namespace MethodFiles::KnownLaw;
    Store();
    ScriptedPrompt prompt;
    CMethodData data;
    ASSERT_TRUE(data.CalcRegressionCoeff());
    MethodFiles::SaveMethodAs("Brass");
    MethodFiles::StoreWindowSpectrum(kWindows, {17.5, 13.25});
    const auto bytes = [&](const char* name) { return ReadBytes(disk.Path() / (std::string(name) + ".sav")); };
    const auto matrix = bytes("CStandardMatrix"), coefficients = bytes("CRegrCoeffMatrix"), list = bytes("CElementArray");
    disk.FillLeaving(0);

    EXPECT_FALSE(data.CalcRegressionCoeff());
    EXPECT_FALSE(data.CalcConcRegression(""));
    // The matrices are one change: the first that finds no room is said, and neither is written.
    EXPECT_EQ(prompt.Notices(), (std::vector<std::string>{"Данные метода не сохранены. CStandardMatrix.sav: нет места на диске",
                                                          "Концентрации не вычислены. CElementArray.sav: нет места на диске"}));
    EXPECT_EQ(bytes("CStandardMatrix"), matrix);
    EXPECT_EQ(bytes("CRegrCoeffMatrix"), coefficients);
    EXPECT_EQ(bytes("CElementArray"), list);
    ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
}

TEST_F(MethodData, MatricesThatDoNotFitTheElementListAreRefused)
{
    StoreMethod({"Fe", "Cu"}, 2);
    MethodFiles::StoreStandardMatrix({{1, 1}, {2, 2}}, {{1, 1}, {2, 2}});
    MethodFiles::StoreFlags(1, {{0}});  // one row for two elements
    const auto before = ReadBytes(File("CStandardMatrix"));
    ScriptedPrompt prompt;
    CMethodData data;
    EXPECT_FALSE(data.CalcRegressionCoeff());
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], "Размеры данных метода не соответствуют списку элементов. В файле коэффициентов "
                                   "(CRegrCoeffMatrix.sav) уравнения для 1 из 2 элементов: вычислите коэффициенты в "
                                   "окне регрессии (\"Регрессия/Вычислить/Коэффициенты регрессии\"), и файл будет "
                                   "дополнен.");
    EXPECT_EQ(ReadBytes(File("CStandardMatrix")), before);
}

// A method set up in the window before its elements were chosen still has a coefficient file of
// another size: the standards' intensities neither need nor touch it.
TEST_F(MethodData, StandardIntensitiesNeitherNeedNorTouchTheCoefficients)
{
    const std::vector<MethodFiles::Element> windows = {{"Fe", 6.25, 6.55}, {"Cu", 7.90, 8.20}};
    MethodFiles::StoreElements(windows);
    MethodFiles::StoreStandards(2);
    const std::vector<std::vector<double>> perSecond = {{100.0, 50.0}, {200.0, 25.0}};
    for (int s = 0; s < 2; ++s) {
        MethodFiles::StoreWindowSpectrum(windows, perSecond[static_cast<std::size_t>(s)]);
        MethodFiles::ArchiveArray<CSpectrumItem>("CMultiSpectrumFileArray", "CSpectrumArchive", "Std" + std::to_string(s));
    }
    MethodFiles::StoreStandardMatrix({{0, 0}, {0, 0}}, {{10, 1}, {20, 2}});
    MethodFiles::StoreFlags(1, {{0}});  // one row for two elements
    const auto coefficients = ReadBytes(File("CRegrCoeffMatrix"));
    ScriptedPrompt prompt;
    CMethodData data;
    data.CalcStandardIntens(1);
    EXPECT_TRUE(prompt.Notices().empty()) << prompt.Notices().front();
    const auto m = LoadStandards();
    ASSERT_EQ(m.GetRows(), 2);
    ASSERT_EQ(m.GetCols(), 2);
    for (int e = 0; e < 2; ++e) {
        EXPECT_GT(m(e, 0).m_dIntensity, 0.0) << e;
        EXPECT_NEAR(m(e, 1).m_dIntensity / m(e, 0).m_dIntensity, perSecond[1][e] / perSecond[0][e], 1e-6) << e;
    }
    EXPECT_EQ(m(1, 1).m_dConcentration, 2.0);  // the operator's values stay
    EXPECT_EQ(ReadBytes(File("CRegrCoeffMatrix")), coefficients);
}

// A standard whose spectrum cannot be read (not in the archive, measured for no time) keeps the
// intensities it had, said not recalculated; the one whose spectrum is read gets new ones.
TEST_F(MethodData, AStandardWhoseSpectrumIsNotReadKeepsItsIntensities)
{
    const std::vector<MethodFiles::Element> windows = {{"Fe", 6.25, 6.55}, {"Cu", 7.90, 8.20}};
    MethodFiles::StoreElements(windows);
    MethodFiles::StoreStandards(3);
    MethodFiles::StoreWindowSpectrum(windows, {100.0, 50.0});
    MethodFiles::ArchiveArray<CSpectrumItem>("CMultiSpectrumFileArray", "CSpectrumArchive", "Std0");
    {
        CFileArray<CSpectrumItem> untimed;
        untimed.SetName("CMultiSpectrumFileArray");
        ASSERT_EQ(untimed.Load(), IoStatus::Ok);
        untimed[0].m_dRealTime = 0.0;
        ASSERT_EQ(untimed.Save(), IoStatus::Ok);
        MethodFiles::ArchiveArray<CSpectrumItem>("CMultiSpectrumFileArray", "CSpectrumArchive", "Std2");
    }
    MethodFiles::StoreStandardMatrix({{1, 2}, {30, 40}, {5, 6}}, {{10, 1}, {20, 2}, {30, 3}});
    ScriptedPrompt prompt;
    CMethodData data;
    data.CalcStandardIntens(1);
    const auto m = LoadStandards();
    EXPECT_GT(m(0, 0).m_dIntensity, 2.0);
    EXPECT_EQ(m(0, 1).m_dIntensity, 30.0);
    EXPECT_EQ(m(1, 1).m_dIntensity, 40.0);
    EXPECT_EQ(m(0, 2).m_dIntensity, 5.0);
    EXPECT_EQ(m(1, 2).m_dIntensity, 6.0);
    EXPECT_EQ(prompt.Notices(),
              (std::vector<std::string>{
                  "Спектр Std1 не найден. Интенсивности стандарта Std1 не пересчитаны: в таблице прежние.",
                  "Ошибка в спектре Std2: время измерения равно нулю. Интенсивности стандарта Std2 не пересчитаны: в "
                  "таблице прежние."}));
}

TEST_F(MethodData, RegressionConcentrationsWithoutCoefficientsWriteNothing)
{
    // A method with its element list archived and no coefficients stored under its name.
    StoreMethod({"Fe"}, 1);
    CFileArray<CMethodItem> method;
    method.SetName("CMethodFileArray");
    method.SetSize(1);
    method.SetTitle("Steel");
    ASSERT_EQ(method.Save(), IoStatus::Ok);
    CFileArray<CElementItem> list;
    list.SetName("CElementArray");
    ASSERT_EQ(list.Load(), IoStatus::Ok);
    list.SetTitle("Steel");
    CFileArchive<CElementItem> archive;
    archive.SetName("CElementArchive");
    ASSERT_EQ(archive.Save(list, false, false, false), ArchiveStatus::Ok);
    CFileArray<CSpectrumItem> spectrum;
    spectrum.SetName("CMultiSpectrumFileArray");
    spectrum.SetSize(1);
    ASSERT_EQ(spectrum.Save(), IoStatus::Ok);
    const auto before = ReadBytes(File("CElementArray"));
    ScriptedPrompt prompt;
    CMethodData data;
    EXPECT_FALSE(data.CalcConcRegression(""));
    EXPECT_EQ(ReadBytes(File("CElementArray")), before);
}

TEST_F(MethodData, CalibrationTableFitsTwoOrThreeTermsAndRefusesOtherShapes)
{
    // Rows 400 channels apart: four of them span more than half of the 2048 channels.
    CMethodData data;
    std::vector<double> a;
    const auto store = [&](int rows, int cols, double c0, double c1, double c2) {
        CFileMatrix<double> m;
        m.SetName("CDoubleMatrix");
        m.SetSize(rows, cols);
        for (int r = 0; r < rows; ++r) {
            const double ch = 100.0 + 400.0 * r;
            m(r, 0) = 1.0;
            m(r, 1) = ch;
            m(r, 2) = 50.0 + r;
            m(r, 3) = c0 + c1 * ch + c2 * ch * ch;
        }
        ASSERT_EQ(m.Save(), IoStatus::Ok);
    };
    store(2, 4, 0.05, 0.02, 0.0);
    ASSERT_TRUE(data.CalcMatrix(a, 0.15));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[1], 0.02, 1e-9);
    ScriptedPrompt prompt;
    store(4, 4, -0.03, 0.01, 1e-7);
    ASSERT_TRUE(data.CalcMatrix(a, 0.15));
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NEAR(a[0], -0.03, 1e-9);
    EXPECT_NEAR(a[2], 1e-7, 1e-12);
    // The accepted table says what it found: the scale and each of its four peaks.
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0].find("Калибровка по энергии принята: ноль -0.03000 кэВ, линейный 0.01000 кэВ/канал, "
                                       "квадратичный 0.0000001000 кэВ/канал². Пики:\nпик 1 "),
              0u) << prompt.Notices()[0];
    EXPECT_NE(prompt.Notices()[0].find("\nпик 4 13.139 кэВ, канал 1300: 13.139 кэВ"), std::string::npos) << prompt.Notices()[0];
    store(4, 5, 0.0, 0.01, 0.0);
    EXPECT_FALSE(data.CalcMatrix(a, 0.15));
    store(1, 4, 0.0, 0.01, 0.0);
    EXPECT_FALSE(data.CalcMatrix(a, 0.15));
    ASSERT_EQ(prompt.Notices().size(), 2u);
    EXPECT_EQ(prompt.Notices()[1], "Слишком много параметров.");
}

// Rows for the steel's Ka peaks where a scale puts them, each peak's maximum channel off by the
// given channels (counting noise at a peak's top).
std::vector<CMethodData::CalibrationPeak> SteelPeaks(const CEnergyScale& scale, const std::vector<double>& jitter)
{
    const std::pair<const char*, double> lines[] = {{"Cr", 5.411}, {"Mn", 5.895}, {"Fe", 6.399}, {"Ni", 7.472}};
    std::vector<CMethodData::CalibrationPeak> rows;
    for (std::size_t i = 0; i < 4; ++i)
        rows.push_back({std::round(scale.ChannelOf(lines[i].second)) + jitter[i], 1e4, lines[i].second, lines[i].first});
    return rows;
}

TEST_F(MethodData, CalibrationCurvesOnlyOverPeaksAcrossHalfTheChannels)
{
    // The steel's four Ka peaks lie within 5.4-7.5 keV, about 100 channels: a parabola through them
    // follows the whole-channel rounding of their tops alone (quad -2.6e-6, the axis ending at 33 keV
    // instead of 41, as in the fault), and more so with counting noise.
    const CEnergyScale linear{0.0, 0.02, 0.0};
    std::vector<double> a;
    ASSERT_TRUE(CMethodData::FitEnergyScale(SteelPeaks(linear, {0.0, 0.0, 0.0, 0.0}), 2048, 0.15, 1.0, a));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0] + a[1] * 2047.0, linear.Energy(2047.0), 0.02 * linear.Energy(2047.0));
    ASSERT_TRUE(CMethodData::FitEnergyScale(SteelPeaks(linear, {0.0, 1.0, -1.0, 1.0}), 2048, 0.15, 1.0, a));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0] + a[1] * 2047.0, linear.Energy(2047.0), 0.02 * linear.Energy(2047.0));

    // Peaks from 2 to 35 keV on a curved scale give the curvature back.
    const CEnergyScale curved{-0.1, 0.018, 1.5e-6};
    std::vector<CMethodData::CalibrationPeak> wide;
    for (double e : {2.0, 8.0, 17.0, 25.0, 35.0})
        wide.push_back({curved.ChannelOf(e), 1e4, e, "E"});
    ASSERT_TRUE(CMethodData::FitEnergyScale(wide, 2048, 0.15, 1.0, a));
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NEAR(a[2], curved.dQuad, 1e-3 * curved.dQuad);
    // The same span with the scale turning back inside the channels is taken as a line.
    for (auto& row : wide)
        row.dEnergy = CEnergyScale{0.0, 0.04, -1.2e-5}.Energy(row.dChannel);
    CMethodData::FitEnergyScale(wide, 2048, 10.0, 1.0, a);
    EXPECT_EQ(a.size(), 2u);
}

TEST_F(MethodData, CalibrationThatMovesAPeakByHalfItsWidthIsRefusedNamingThePeak)
{
    // Ni given its Kb energy: no straight line meets all four within half a FWHM.
    std::vector<CMethodData::CalibrationPeak> rows = SteelPeaks({0.0, 0.02, 0.0}, {0.0, 0.0, 0.0, 0.0});
    rows[3].dEnergy = 8.265;
    ScriptedPrompt prompt;
    std::vector<double> a{1.0};
    EXPECT_FALSE(CMethodData::FitEnergyScale(rows, 2048, 0.15, 1.0, a));
    EXPECT_TRUE(a.empty());
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_NE(prompt.Notices()[0].find("Ni 8.265"), std::string::npos) << prompt.Notices()[0];
    // A shift within half the FWHM passes: the same peaks, Ni off by one channel only.
    EXPECT_TRUE(CMethodData::FitEnergyScale(SteelPeaks({0.0, 0.02, 0.0}, {0.0, 0.0, 0.0, 1.0}), 2048, 0.15, 1.0, a));
    EXPECT_EQ(prompt.Notices().size(), 1u);
}

TEST_F(MethodData, AcceptanceRangesAreExclusive)
{
    struct Case {
        std::vector<double> a;
        double c0, c1, c2;
    };
    const Case cases[] = {
        {{0.1, 0.02, 5e-5}, 0.1, 0.02, 5e-5},
        {{100.0, 10.0, 1e-4}, 0.0, 0.01, 0.0},
        {{-99.9, 0.00001, -1e-4}, -99.9, 0.01, 0.0},
        {{0.0, 0.02}, 0.0, 0.02, 0.0},
    };
    for (const Case& c : cases) {
        CConfigInfoItem config;
        config.m_energyQuadratic = 7.0;
        CMethodData::ApplyEnergyScale(c.a, config);
        EXPECT_EQ(config.m_energyZero, c.c0);
        EXPECT_EQ(config.m_energyLinear, c.c1);
        EXPECT_EQ(config.m_energyQuadratic, c.c2);
    }
}

TEST_F(MethodData, LineEnergiesNeedTwoElementsAndFollowTheProvisionalScale)
{
    std::vector<CElement> list(3);
    list[0].InitializeBySymbol("Fe");
    list[1].InitializeBySymbol("Pb");
    list[2].InitializeBySymbol("Cu");
    std::vector<double> energies;
    EXPECT_FALSE(CMethodData::AssignLineEnergies({list[0]}, {300}, energies, 0.15));
    // 0.02 keV per channel, zero 0: Fe Ka1 6.40 at 320, Cu Ka1 8.05 at 402, Pb La1 10.55 at 527.
    const double w = 0.15;
    ASSERT_TRUE(CMethodData::AssignLineEnergies(list, {320, 527, 402}, energies, w));
    EXPECT_NEAR(energies[0], list[0].Line(0)->Energy(), w);
    EXPECT_NEAR(energies[1], list[1].Line(5)->Energy(), w);  // nearer its La1 than its Ka1
    EXPECT_NEAR(energies[2], list[2].Line(0)->Energy(), w);
    EXPECT_FALSE(CMethodData::AssignLineEnergies(list, {300, 300, 300}, energies, w));
}

// A peak stands where its lines' counts peak: a weak line beside a strong one moves it little. Si Kb has
// 2 % of Ka's counts 89 eV above it; counted as much as Ka, it put Si's peak at 1.81 keV, and a spectrum
// on its true scale (Si Ka in channel 87 of 0.02 keV) was refused as 70 eV off.
TEST_F(MethodData, APeakLiesWhereItsLinesCountsPeakNotBetweenAStrongAndAWeakLine)
{
    std::vector<CElement> list(2);
    list[0].InitializeBySymbol("Si");
    list[1].InitializeBySymbol("Fe");
    std::vector<double> energies;
    ASSERT_TRUE(CMethodData::AssignLineEnergies(list, {87, 320}, energies, 0.14));
    EXPECT_NEAR(energies[0], list[0].Line(0)->Energy(), 0.005);
    EXPECT_NEAR(energies[1], list[1].Line(0)->Energy(), 0.01);
}

TEST_F(MethodData, EnergyCalibrationFromKnownPeaksGivesBackTheScale)
{
    // True scale 0.02 + 0.0198 keV per channel; the stored scale, 0 + 0.02, still puts every peak
    // inside its element's region.
    const double c0 = 0.02, c1 = 0.0198;
    const char* symbols[] = {"Ti", "Fe", "Cu", "Zn", "Mo"};
    CFileArray<CElementItem> elements;
    elements.SetName("CElementArray");
    elements.SetSize(5);
    for (int i = 0; i < 5; ++i) {
        CElement element;
        element.InitializeBySymbol(symbols[i]);
        const double e = element.Line(0)->Energy();
        elements[i].SetSymbol(symbols[i]);
        elements[i].m_dLeftEdge = e - 0.3;
        elements[i].m_dRightEdge = e + 0.3;
    }
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    CFileArray<CSpectrumItem> spectrum;
    spectrum.SetName("CMultiSpectrumFileArray");
    spectrum.SetSize(1);
    CSpectrumItem& mode = spectrum[0];
    mode.m_nChannels = CSpectrumItem::kChannels;
    mode.m_dRealTime = mode.m_dLiveTime = 100.0;
    mode.WriteCounts(KaLineSpectrum::Counts({symbols, symbols + 5}, c0, c1, 0.15));
    ASSERT_EQ(spectrum.Save(), IoStatus::Ok);
    CFileArray<CConfigInfoItem> config;
    config.SetName("CConfigInfoArray");
    config.SetSize(1);
    config[0].m_energyZero = 0.0;
    config[0].m_energyLinear = 0.02;
    ASSERT_EQ(config.Save(), IoStatus::Ok);

    CMethodData data;
    ScriptedPrompt prompt;
    ASSERT_TRUE(data.CalcEnergyCalibr(0.15));
    ASSERT_EQ(config.Load(), IoStatus::Ok);
    const CConfigInfoItem& fitted = config[0];
    EXPECT_NEAR(fitted.m_energyLinear, c1, 0.001 * c1);
    // The operator is told the scale as stored and every peak it rests on.
    ASSERT_EQ(prompt.Notices().size(), 1u);
    const std::string report = prompt.Notices()[0];
    char scale[200];
    std::snprintf(scale, sizeof scale, "ноль %.5f кэВ, линейный %.5f кэВ/канал, квадратичный %.10f кэВ/канал²",
                  fitted.m_energyZero, fitted.m_energyLinear, fitted.m_energyQuadratic);
    EXPECT_EQ(report.find(std::string("Калибровка по энергии принята: ") + scale), 0u) << report;
    for (const char* symbol : symbols)
        EXPECT_NE(report.find(std::string("\n") + symbol + " "), std::string::npos) << report;
    CFileMatrix<double> table;
    table.SetName("CDoubleMatrix");
    ASSERT_EQ(table.Load(), IoStatus::Ok);
    ASSERT_EQ(table.GetRows(), 5);
    for (int i = 0; i < 5; ++i) {
        const double ch = table(i, 1);
        const double e = fitted.m_energyZero + fitted.m_energyLinear * ch + fitted.m_energyQuadratic * ch * ch;
        EXPECT_NEAR(e, table(i, 3), fitted.m_energyLinear) << symbols[i];
    }
}

TEST_F(MethodData, EnergyCalibrationSmoothsTwiceBeforeTakingThePeakHeights)
{
    // Peaks of three channels (300, 600, 300) at Fe Ka and Cu Ka: one 3-point average leaves 400 at
    // the top, a second one 1000/3.
    StoreMethod({"Fe", "Cu"}, 0);
    CFileArray<CElementItem> elements;
    elements.SetName("CElementArray");
    ASSERT_EQ(elements.Load(), IoStatus::Ok);
    const int peaks[] = {320, 402};  // 6.40 and 8.04 keV at 0.02 keV per channel
    for (int i = 0; i < 2; ++i) {
        elements[i].m_dLeftEdge = 0.02 * peaks[i] - 0.3;
        elements[i].m_dRightEdge = 0.02 * peaks[i] + 0.3;
    }
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    CFileArray<CSpectrumItem> spectrum;
    spectrum.SetName("CMultiSpectrumFileArray");
    spectrum.SetSize(1);
    spectrum[0].m_nChannels = CSpectrumItem::kChannels;
    CSpectrumItem::Channels counts{};
    for (int ch : peaks) {
        counts[ch - 1] = counts[ch + 1] = 300.0f;
        counts[ch] = 600.0f;
    }
    spectrum[0].WriteCounts(counts);
    ASSERT_EQ(spectrum.Save(), IoStatus::Ok);
    CFileArray<CConfigInfoItem> config;
    config.SetName("CConfigInfoArray");
    config.SetSize(1);
    config[0].m_energyZero = 0.0;
    config[0].m_energyLinear = 0.02;
    ASSERT_EQ(config.Save(), IoStatus::Ok);

    CMethodData data;
    data.CalcEnergyCalibr(0.15);
    CFileMatrix<double> table;
    table.SetName("CDoubleMatrix");
    ASSERT_EQ(table.Load(), IoStatus::Ok);
    ASSERT_EQ(table.GetRows(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(table(i, 1), peaks[i]);
        EXPECT_NEAR(table(i, 2), 1000.0 / 3.0, 1e-3);
    }
}

TEST_F(MethodData, EnergyCalibrationWithoutAProvisionalScaleChangesNothing)
{
    StoreMethod({"Fe"}, 0);
    CFileArray<CSpectrumItem> spectrum;
    spectrum.SetName("CMultiSpectrumFileArray");
    spectrum.SetSize(1);
    ASSERT_EQ(spectrum.Save(), IoStatus::Ok);
    CFileArray<CConfigInfoItem> config;
    config.SetName("CConfigInfoArray");
    config.SetSize(1);
    ASSERT_EQ(config.Save(), IoStatus::Ok);
    const auto before = ReadBytes(File("CConfigInfoArray"));
    CMethodData data;
    EXPECT_FALSE(data.CalcEnergyCalibr(0.15));
    EXPECT_EQ(ReadBytes(File("CConfigInfoArray")), before);
}

// A standard of weight 0 is left out of the fit, whatever its values: an intensity that is no number
// there neither stops the fit nor becomes 0; its calculated concentration, difference and error are not
// determined (NaN), while the standards fitted get theirs. Before, the fit was refused, and a later
// store wrote the intensity and the results as 0.
TEST_F(MethodData, AStandardOfWeightZeroWithNoIntensityIsLeftOutAndItsResultNotDetermined)
{
    StoreMethod({"Fe"}, 3);
    MethodFiles::StoreStandardMatrix({{1}, {2}, {3}}, {{3}, {5}, {10}});
    MethodFiles::StoreFlags(1, {{0, 1}});  // a straight line
    {
        auto m = LoadStandards();
        m(0, 2).m_dWeight = 0.0;
        m(0, 2).m_dIntensity = std::numeric_limits<double>::quiet_NaN();
        ASSERT_EQ(m.Save(), IoStatus::Ok);
    }
    ScriptedPrompt prompt;
    CMethodData data;
    const bool fitted = data.CalcRegressionCoeff();
    EXPECT_EQ(prompt.Notices(), std::vector<std::string>{});
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(LoadCoeff()(0, 1).m_dLinear, 2.0, 1e-9);  // through (1, 3) and (2, 5)
    const auto m = LoadStandards();
    EXPECT_NEAR(m(0, 1).m_dCalcConcentration, 5.0, 1e-9);
    EXPECT_TRUE(std::isnan(m(0, 2).m_dIntensity));
    EXPECT_TRUE(std::isnan(m(0, 2).m_dCalcConcentration));
    EXPECT_TRUE(std::isnan(m(0, 2).m_dDifference));
    EXPECT_TRUE(std::isnan(m(0, 2).m_dError));
}
