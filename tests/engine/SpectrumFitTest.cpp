#include "engine/CSpectrumFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int kChannels = 200;

// A Gaussian of unit area centred on channel c with standard deviation s (channels).
CSpectrumFit::Component Peak(double c, double s)
{
    CSpectrumFit::Component p;
    p.nFirst = static_cast<int>(c - 5 * s);
    for (int ch = p.nFirst; ch <= static_cast<int>(c + 5 * s); ++ch)
        p.values.push_back(std::exp(-0.5 * (ch - c) * (ch - c) / (s * s)) / (std::sqrt(2 * M_PI) * s));
    return p;
}

CSpectrumFit::Component Flat()
{
    return {0, std::vector<double>(kChannels, 1.0)};
}

std::vector<double> Sum(const std::vector<std::pair<CSpectrumFit::Component, double>>& parts)
{
    std::vector<double> y(kChannels, 0.0);
    for (const auto& [c, a] : parts)
        for (size_t k = 0; k < c.values.size(); ++k)
            y[c.nFirst + k] += a * c.values[k];
    return y;
}

}  // namespace

// Two peaks a FWHM apart on a flat background: the exact amounts come back, and the chi-square of the
// noise-free data is nil.
TEST(SpectrumFit, OverlappingPeaksOnABackgroundGetTheirAmounts)
{
    const std::vector<double> y = Sum({{Peak(90, 4), 5000}, {Peak(99.4, 4), 2000}, {Flat(), 30}});
    CSpectrumFit fit;
    fit.SetData(y, y, 0, kChannels - 1);
    const int a = fit.Add(Peak(90, 4)), b = fit.Add(Peak(99.4, 4)), flat = fit.Add(Flat());
    fit.Prepare();
    fit.Solve({});
    EXPECT_NEAR(fit.Amount(a), 5000, 1e-6 * 5000);
    EXPECT_NEAR(fit.Amount(b), 2000, 1e-6 * 2000);
    EXPECT_NEAR(fit.Amount(flat), 30, 1e-6 * 30);
    EXPECT_NEAR(fit.ChiSquare(), 0.0, 1e-6);
}

// Peaks held while others are fitted come in late, one added after the first solves and fitted last: the
// products between them, never needed before, are there when they are, and the noise-free amounts come back.
TEST(SpectrumFit, PeaksFittedTogetherOnlyLateGetTheirAmounts)
{
    const std::vector<std::pair<CSpectrumFit::Component, double>> parts{
        {Flat(), 30}, {Peak(50, 4), 2000}, {Peak(58, 4), 1500}, {Peak(66, 4), 2500}, {Peak(120, 5), 1000},
        {Peak(62, 5), 800}};
    const std::vector<double> y = Sum(parts);
    CSpectrumFit fit;
    fit.SetData(y, y, 0, kChannels - 1);
    for (size_t j = 0; j + 1 < parts.size(); ++j)
        fit.Add(parts[j].first);
    fit.Prepare();
    fit.Solve({1, 0, 0, 0, 1});
    fit.Solve({1, 1, 0, 0, 1});
    fit.Add(parts.back().first);
    fit.Prepare();
    fit.Solve({1, 1, 1, 1, 1, 0});
    fit.Solve({});
    for (int j = 0; j < fit.GetCount(); ++j)
        EXPECT_NEAR(fit.Amount(j), parts[j].second, 1e-6 * parts[j].second) << j;
    EXPECT_NEAR(fit.ChiSquare(), 0.0, 1e-6);
}

// A component a Prepare left out and a later one takes again is fitted as if never left out: whether it
// had its products before (prepared, then dropped) or was dropped by the Prepare that first saw it, and
// whether it was added before the first Prepare or after it. The noise-free amounts come back.
TEST(SpectrumFit, AComponentLeftOutAndTakenAgainGetsItsAmount)
{
    // The last one, left out, overlaps the second.
    const std::vector<std::pair<CSpectrumFit::Component, double>> parts{
        {Flat(), 30}, {Peak(60, 4), 2000}, {Peak(120, 5), 1000}, {Peak(68, 4), 1500}};
    const std::vector<double> y = Sum(parts);
    const int left = static_cast<int>(parts.size()) - 1;
    std::vector<char> without(parts.size(), 1);
    without[left] = 0;
    struct Case {
        const char* name;
        bool bPreparedFirst;   // a Prepare with every component before the one that leaves it out
        bool bAddedLate;       // the component left out is added after a first Prepare of the others
    };
    for (const Case& c : {Case{"prepared, dropped, taken again", true, false},
                          Case{"dropped at once, taken again", false, false},
                          Case{"added late, dropped at once, taken again", false, true},
                          Case{"added late, prepared, dropped, taken again", true, true}}) {
        CSpectrumFit fit;
        fit.SetData(y, y, 0, kChannels - 1);
        for (int j = 0; j <= left; ++j) {
            if (c.bAddedLate && j == left)
                fit.Prepare();
            fit.Add(parts[j].first);
        }
        if (c.bPreparedFirst) {
            fit.Prepare();
            fit.Solve({});
        }
        fit.Prepare(without);
        fit.Solve(without);
        fit.Prepare();
        fit.Solve({});
        for (int j = 0; j <= left; ++j)
            EXPECT_NEAR(fit.Amount(j), parts[j].second, 1e-6 * parts[j].second) << c.name << ", component " << j;
        EXPECT_NEAR(fit.ChiSquare(), 0.0, 1e-6) << c.name;
    }
}

// A peak the data lacks, where the free least-squares answer would make it negative, stays at 0 and
// nothing is gained by freeing it; a disabled component is held at 0 and the others take its counts.
TEST(SpectrumFit, AmountsStayNonNegativeAndDisabledComponentsAtZero)
{
    // The data dips where the second peak would be: unconstrained, it would take a negative amount.
    std::vector<double> y = Sum({{Peak(100, 4), 4000}, {Flat(), 50}});
    for (int ch = 104; ch <= 108; ++ch)
        y[ch] -= 20;
    CSpectrumFit fit;
    fit.SetData(y, y, 0, kChannels - 1);
    const int a = fit.Add(Peak(100, 4)), b = fit.Add(Peak(106, 4)), flat = fit.Add(Flat());
    fit.Prepare();
    fit.Solve({});
    EXPECT_EQ(fit.Amount(b), 0.0);
    EXPECT_EQ(fit.Gain(b), 0.0);
    EXPECT_GT(fit.Amount(a), 3900);

    std::vector<char> enabled(fit.GetCount(), 1);
    enabled[a] = 0;
    fit.Solve(enabled);
    EXPECT_EQ(fit.Amount(a), 0.0);
    EXPECT_GT(fit.Amount(b), 0.0);
    EXPECT_GT(fit.Amount(flat), 0.0);
    EXPECT_GT(fit.Gain(a), 9.0) << "the peak left out would explain much";
}

// The gain asked from the residual is the gain of the normal equations: for a component the last Prepare
// left out it needs no new one; one the data lacks gains nothing.
TEST(SpectrumFit, GainsFromTheResidualEqualThoseOfThePreparedEquations)
{
    const std::vector<double> y = Sum({{Peak(90, 4), 5000}, {Peak(110, 4), 800}, {Flat(), 30}});
    CSpectrumFit fit;
    fit.SetData(y, y, 0, kChannels - 1);
    const int a = fit.Add(Peak(90, 4)), b = fit.Add(Peak(110, 4)), c = fit.Add(Peak(150, 4));
    fit.Add(Flat());
    std::vector<char> enabled(fit.GetCount(), 1);
    enabled[b] = enabled[c] = 0;
    fit.Prepare();
    fit.Solve(enabled);
    const double gainB = fit.Gain(b);
    ASSERT_GT(gainB, 100.0);
    const std::vector<double> prepared = fit.GainsFromResidual({b, c, a});
    EXPECT_NEAR(prepared[0], gainB, 1e-9 * gainB);
    EXPECT_NEAR(prepared[1], 0.0, 1e-6) << "the data has nothing at 150 beyond the flat";
    EXPECT_NEAR(prepared[2], 0.0, 1e-6) << "a fitted component's gradient is nil";

    fit.Prepare(enabled);
    fit.Solve(enabled);
    EXPECT_NEAR(fit.GainsFromResidual({b})[0], gainB, 1e-9 * gainB);
}

// The variance of a lone peak's fitted counts under Poisson weights is its counts, as counting says;
// two peaks that share their channels have a sum better known than either part.
TEST(SpectrumFit, VariancesFollowCountingAndOverlap)
{
    const std::vector<double> lone = Sum({{Peak(100, 4), 10000}});
    CSpectrumFit fit;
    fit.SetData(lone, lone, 80, 120);
    const int p = fit.Add(Peak(100, 4));
    fit.Prepare();
    fit.Solve({});
    EXPECT_NEAR(fit.Variances({{{p, 1.0}}})[0], 10000, 0.01 * 10000);

    const std::vector<double> pair = Sum({{Peak(100, 4), 5000}, {Peak(102, 4), 5000}, {Flat(), 10}});
    CSpectrumFit both;
    both.SetData(pair, pair, 0, kChannels - 1);
    const int a = both.Add(Peak(100, 4)), b = both.Add(Peak(102, 4));
    both.Add(Flat());
    both.Prepare();
    both.Solve({});
    const std::vector<double> v = both.Variances({{{a, 1.0}}, {{b, 1.0}}, {{a, 1.0}, {b, 1.0}}});
    EXPECT_GT(v[0], 5000 * 4) << "half a FWHM apart, the split between the two is poorly known";
    EXPECT_LT(v[2], v[0] + v[1]);
}

// A neighbour the fit held at 0 adds nothing to a peak's variance, unless it is named as one the peak's
// counts could be traded with: then the split between the two is as poorly known as when both are taken.
TEST(SpectrumFit, ANeighbourAtZeroWidensTheVarianceOnlyWhenNamedFree)
{
    // The data dips where the neighbour would be, which holds it at 0.
    std::vector<double> y = Sum({{Peak(100, 4), 8000}, {Flat(), 10}});
    for (int ch = 102; ch <= 106; ++ch)
        y[ch] -= 20;
    CSpectrumFit fit;
    fit.SetData(y, y, 0, kChannels - 1);
    const int a = fit.Add(Peak(100, 4)), b = fit.Add(Peak(102, 4));
    fit.Add(Flat());
    fit.Prepare();
    fit.Solve({});
    ASSERT_EQ(fit.Amount(b), 0.0);
    const double held = fit.Variances({{{a, 1.0}}})[0];
    EXPECT_NEAR(held, 8000, 0.05 * 8000);
    EXPECT_GT(fit.Variances({{{a, 1.0}}}, {b})[0], 4 * held);
    EXPECT_EQ(fit.Variances({{{a, 1.0}}}, {a})[0], held) << "a free component named again changes nothing";
}

// The bound of the chi-square without some components, taken from the solution with them, never lies
// above what a fit without them reaches: not where a neighbour takes their counts, nor where a component
// held at 0 (the data dips there) could rise; yet the loss of a significant peak, overlapped or not,
// still shows in it. Without anything removed it is the fit's own chi-square, a component at its cap
// included.
TEST(SpectrumFit, TheChiSquareBoundWithoutComponentsStaysAtOrBelowTheFitWithoutThem)
{
    std::vector<double> y = Sum({{Peak(90, 4), 5000}, {Peak(99.4, 4), 600}, {Peak(150, 3), 800}, {Flat(), 30}});
    for (int ch = 60; ch <= 66; ++ch)
        y[ch] -= 12;
    for (int ch = 0; ch < kChannels; ++ch)
        y[ch] += (ch % 7 - 3) * std::sqrt(y[ch]) / 3;   // a fixed scatter of about one deviation
    CSpectrumFit fit;
    fit.SetData(y, y, 0, kChannels - 1);
    const int a = fit.Add(Peak(90, 4)), b = fit.Add(Peak(99.4, 4)), lone = fit.Add(Peak(150, 3));
    const int dip = fit.Add(Peak(63, 3));
    fit.Add(Flat());
    fit.Prepare();
    fit.Solve({}, 1e-6);
    ASSERT_EQ(fit.Amount(dip), 0.0);
    const std::vector<std::vector<int>> removed{{a}, {b}, {lone}, {a, b}, {}};
    const std::vector<double> bounds = fit.ChiSquareBoundsWithout({}, removed);
    const CSpectrumFit::Solution with = fit.Current();
    for (size_t set = 0; set < removed.size(); ++set) {
        std::vector<char> enabled(fit.GetCount(), 1);
        for (int j : removed[set])
            enabled[j] = 0;
        fit.Solve(enabled, 1e-6);
        const double without = fit.ChiSquare();
        fit.Restore(with);
        EXPECT_LE(bounds[set], without + 1e-6 * without) << "set " << set;
        if (removed[set].empty())
            EXPECT_NEAR(bounds[set], without, 1e-6 * without);
        else
            EXPECT_GT(bounds[set], fit.ChiSquare() + 9.0) << "set " << set << ": a significant peak's loss shows";
    }
    // Taken from amounts short of the least squares (the overlapped peak held at 0 though the data calls
    // for it), the bound holds as well.
    std::vector<char> heldBack(fit.GetCount(), 1);
    heldBack[b] = 0;
    fit.Solve(heldBack, 1e-6);
    const std::vector<double> fromShort = fit.ChiSquareBoundsWithout({}, {{a}, {lone}});
    for (size_t set = 0; set < 2; ++set) {
        std::vector<char> enabled(fit.GetCount(), 1);
        enabled[set == 0 ? a : lone] = 0;
        fit.Solve(enabled, 1e-6);
        EXPECT_LE(fromShort[set], fit.ChiSquare() + 1e-6 * fit.ChiSquare()) << "set " << set;
    }
    // A component held at its cap, below what the data calls for, can only fall: it lowers the bound
    // no more than it could.
    fit.Restore(with);
    fit.SetUpperBound(a, 0.8 * fit.Amount(a));
    fit.Solve({}, 1e-6);
    const std::vector<double> capped = fit.ChiSquareBoundsWithout({}, {{}, {lone}});
    const double atCap = fit.ChiSquare();
    EXPECT_NEAR(capped[0], atCap, 1e-6 * atCap);
    std::vector<char> withoutLone(fit.GetCount(), 1);
    withoutLone[lone] = 0;
    fit.Solve(withoutLone, 1e-6);
    EXPECT_LE(capped[1], fit.ChiSquare() + 1e-6 * fit.ChiSquare());
    EXPECT_GT(capped[1], atCap + 9.0);
    // A component whose cap is 0 cannot move either way: the data's pull on it (the overlapped peak the
    // data calls for) lowers the bound not at all.
    fit.SetUpperBound(b, 0.0);
    fit.Solve({}, 1e-6);
    const std::vector<double> shut = fit.ChiSquareBoundsWithout({}, {{}, {lone}});
    const double atZero = fit.ChiSquare();
    EXPECT_NEAR(shut[0], atZero, 1e-6 * atZero);
    fit.Solve(withoutLone, 1e-6);
    EXPECT_LE(shut[1], fit.ChiSquare() + 1e-6 * fit.ChiSquare());
    EXPECT_GT(shut[1], atZero + 9.0);
}

// Successive solves take over the rows of the factor they share with the one before, and update it where
// one component came in or left. A fit that went through other free sets and a reweighting solves as a
// fresh fit started from the same amounts: the same amounts and variances to rounding.
TEST(SpectrumFit, ASolveAfterOthersEqualsAFreshOne)
{
    std::vector<std::pair<CSpectrumFit::Component, double>> parts{{Flat(), 40}};
    for (int k = 0; k < 14; ++k)
        parts.push_back({Peak(20 + 11.5 * k, 3 + 0.2 * k), k % 3 == 1 ? 0.0 : 1500.0 + 300 * k});
    std::vector<double> y = Sum(parts);
    for (int ch = 0; ch < kChannels; ++ch)
        y[ch] += std::sqrt(y[ch]) * std::sin(1.7 * ch);   // a fixed pattern of counting noise
    const auto make = [&](CSpectrumFit& fit) {
        fit.SetData(y, y, 0, kChannels - 1);
        for (const auto& [c, a] : parts)
            fit.Add(c);
        fit.Prepare();
    };
    std::vector<double> widened(y);
    for (double& v : widened)
        v = 1.3 * v + 5.0;
    CSpectrumFit warm;
    make(warm);
    std::vector<char> enabled(warm.GetCount(), 1);
    warm.Solve(enabled);
    enabled[6] = 0;
    warm.Solve(enabled);
    enabled[6] = 1;
    warm.Solve(enabled);
    warm.Reweight(widened);
    warm.Solve(enabled);
    enabled[3] = enabled[10] = 0;
    warm.Solve(enabled);
    enabled[3] = 1;

    CSpectrumFit fresh;
    make(fresh);
    fresh.Reweight(widened);
    for (int j = 0; j < warm.GetCount(); ++j)
        fresh.SetAmount(j, warm.Amount(j));
    warm.Solve(enabled);
    fresh.Solve(enabled);
    const auto rounding = [](double a) { return 1e-10 * std::max(std::abs(a), 1.0); };
    int free = 0;
    for (int j = 0; j < warm.GetCount(); ++j) {
        EXPECT_NEAR(warm.Amount(j), fresh.Amount(j), rounding(fresh.Amount(j))) << j;
        EXPECT_EQ(warm.Amount(j) > 0.0, fresh.Amount(j) > 0.0) << j;
        free += warm.Amount(j) > 0.0;
    }
    EXPECT_GT(free, 8);
    EXPECT_NEAR(warm.ChiSquare(), fresh.ChiSquare(), rounding(fresh.ChiSquare()));
    const std::vector<std::vector<std::pair<int, double>>> sums{{{1, 1.0}, {2, 1.0}}, {{9, 1.0}}, {{14, 0.5}}};
    const std::vector<double> warmVariances = warm.Variances(sums), freshVariances = fresh.Variances(sums);
    for (size_t s = 0; s < sums.size(); ++s)
        EXPECT_NEAR(warmVariances[s], freshVariances[s], rounding(freshVariances[s])) << s;
}

// A component of the very shape of one after it in the factor's order comes into the fit: the factor of the
// others cannot take it by a rank-one change (that one's diagonal cancels), and the fit comes out as a fresh
// one from its amounts, the twins sharing what one of them held.
TEST(SpectrumFit, AComponentOfAnothersShapeComesInAsIntoAFreshFit)
{
    const std::vector<std::pair<CSpectrumFit::Component, double>> parts{
        {Flat(), 25}, {Peak(60, 4), 3000}, {Peak(75, 4), 1200}, {Peak(90, 5), 2000}, {Peak(120, 3), 900}};
    std::vector<double> y = Sum(parts);
    for (int ch = 0; ch < kChannels; ++ch)
        y[ch] += std::sqrt(y[ch]) * std::sin(2.3 * ch);
    const auto make = [&](CSpectrumFit& fit) {
        fit.SetData(y, y, 0, kChannels - 1);
        fit.Add(Peak(75, 4));   // the twin: first by index, so before its sibling in the factor's order
        for (const auto& [c, a] : parts)
            fit.Add(c);
        fit.Prepare();
    };
    CSpectrumFit warm, fresh;
    make(warm);
    make(fresh);
    std::vector<char> enabled(warm.GetCount(), 1);
    enabled[0] = 0;
    warm.Solve(enabled);
    ASSERT_GT(warm.Amount(3), 0.0);
    enabled[0] = 1;
    warm.SetAmount(0, 0.5 * warm.Amount(3));
    warm.SetAmount(3, 0.5 * warm.Amount(3));
    warm.Solve(enabled);
    for (int j = 0; j < warm.GetCount(); ++j)
        fresh.SetAmount(j, warm.Amount(j));
    fresh.Solve(enabled);
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-8 * std::max(std::abs(b), 1.0); };
    EXPECT_TRUE(near(warm.Amount(0) + warm.Amount(3), fresh.Amount(0) + fresh.Amount(3)))
        << warm.Amount(0) + warm.Amount(3) << " " << fresh.Amount(0) + fresh.Amount(3);
    for (int j : {1, 2, 4, 5})
        EXPECT_TRUE(near(warm.Amount(j), fresh.Amount(j))) << j << " " << warm.Amount(j) << " " << fresh.Amount(j);
    EXPECT_TRUE(near(warm.ChiSquare(), fresh.ChiSquare())) << warm.ChiSquare() << " " << fresh.ChiSquare();
}

// Disabled components overlapping free ones leave the fit as if they had never been added, whichever of
// them are held: their products stand in the normal equations but reach no entry of the factor. Narrow
// peaks inside wide ones order the components by their last channels otherwise than by their first.
TEST(SpectrumFit, HeldComponentsLeaveTheFitAsIfAbsent)
{
    std::vector<CSpectrumFit::Component> shapes{Flat()};
    std::vector<std::pair<CSpectrumFit::Component, double>> parts{{Flat(), 20}};
    for (int k = 0; k < 16; ++k) {
        shapes.push_back(Peak(40 + 7.5 * k, k % 2 ? 2.0 : 7.0));
        parts.push_back({shapes.back(), 800.0 + 150 * (k % 5)});
    }
    const std::vector<double> y = Sum(parts);
    const std::vector<std::vector<int>> heldSets{{2, 4, 6, 8, 10, 12, 14, 16}, {1, 4, 7, 10, 13, 16}, {6, 7, 8, 9}};
    for (const std::vector<int>& held : heldSets) {
        CSpectrumFit all, without;
        all.SetData(y, y, 0, kChannels - 1);
        without.SetData(y, y, 0, kChannels - 1);
        std::vector<char> enabled(shapes.size(), 1);
        std::vector<int> index(shapes.size(), -1);
        for (size_t j = 0; j < shapes.size(); ++j) {
            all.Add(shapes[j]);
            if (std::find(held.begin(), held.end(), static_cast<int>(j)) != held.end())
                enabled[j] = 0;
            else
                index[j] = without.Add(shapes[j]);
        }
        all.Prepare();
        without.Prepare();
        all.Solve(enabled);
        without.Solve({});
        for (size_t j = 0; j < shapes.size(); ++j) {
            if (index[j] < 0) {
                EXPECT_EQ(all.Amount(j), 0.0) << j;
                continue;
            }
            const double expected = without.Amount(index[j]);
            EXPECT_GT(expected, 0.0) << j;
            EXPECT_NEAR(all.Amount(j), expected, 1e-9 * expected) << j << " with " << held.size() << " held";
        }
    }
}

// A signed component (a model's uncertain freedom with a unit prior) takes the negative amount the data
// asks for, held short of it by its prior; while enabled it widens the deviation of a peak it overlaps,
// and disabled it is held at 0 and widens nothing.
TEST(SpectrumFit, SignedComponentsTakeEitherSignWithinTheirPrior)
{
    // A deficit of 300 counts at channel 110, which a freedom of 100 counts per unit describes as -3.
    const std::vector<double> y = Sum({{Flat(), 50}, {Peak(100, 4), 1000}, {Peak(110, 4), -300}});
    CSpectrumFit::Component freedom = Peak(110, 4);
    for (double& v : freedom.values)
        v *= 100.0;
    CSpectrumFit fit;
    fit.SetData(y, y, 0, kChannels - 1);
    const int flat = fit.Add(Flat()), peak = fit.Add(Peak(100, 4)), signedOne = fit.AddSigned(freedom);
    fit.Prepare();
    fit.Solve({});
    EXPECT_LT(fit.Amount(signedOne), -2.5);
    EXPECT_GT(fit.Amount(signedOne), -3.0);
    EXPECT_GT(fit.Amount(flat), 0.0);
    const double withFreedom = fit.Variances({{{peak, 1.0}}})[0];

    std::vector<char> enabled(3, 1);
    enabled[signedOne] = 0;
    fit.Solve(enabled);
    EXPECT_EQ(fit.Amount(signedOne), 0.0);
    const double without = fit.Variances({{{peak, 1.0}}})[0];
    EXPECT_GT(withFreedom, without);
}

// A capped component (a step physics bounds) that the data would take beyond its cap is held there, the
// others fitted as to the data less its counts; raised above what the data asks, the cap changes nothing;
// started at its cap where the data asks less, the component leaves it.
TEST(SpectrumFit, ACappedComponentIsHeldAtItsCapAndLeavesItWhereTheDataAsksLess)
{
    const CSpectrumFit::Component step{96, std::vector<double>(8, 1.0)};
    const std::vector<double> y = Sum({{Flat(), 40}, {Peak(100, 4), 3000}, {step, 30}});
    CSpectrumFit fit;
    fit.SetData(y, y, 0, kChannels - 1);
    const int flat = fit.Add(Flat()), capped = fit.Add(step), peak = fit.Add(Peak(100, 4));
    fit.SetUpperBound(capped, 10.0);
    fit.Prepare();
    fit.Solve({});
    EXPECT_DOUBLE_EQ(fit.Amount(capped), 10.0);
    CSpectrumFit fixed;
    fixed.SetData(Sum({{Flat(), 40}, {Peak(100, 4), 3000}, {step, 20}}), y, 0, kChannels - 1);
    const int flatAlone = fixed.Add(Flat()), peakAlone = fixed.Add(Peak(100, 4)), rest = fixed.Add(step);
    fixed.Prepare();
    std::vector<char> enabled(fixed.GetCount(), 1);
    enabled[rest] = 0;
    fixed.Solve(enabled);
    EXPECT_NEAR(fit.Amount(peak), fixed.Amount(peakAlone), 1e-6 * 3000);
    EXPECT_NEAR(fit.Amount(flat), fixed.Amount(flatAlone), 1e-6 * 40);

    fit.SetUpperBound(capped, 50.0);
    fit.Solve({});
    EXPECT_NEAR(fit.Amount(capped), 30.0, 1e-6 * 30);
    EXPECT_NEAR(fit.Amount(peak), 3000.0, 1e-6 * 3000);

    CSpectrumFit lower;
    lower.SetData(Sum({{Flat(), 40}, {step, 4}}), y, 0, kChannels - 1);
    const int flatLow = lower.Add(Flat()), stepLow = lower.Add(step);
    lower.SetUpperBound(stepLow, 10.0);
    lower.Prepare();
    lower.SetAmount(flatLow, 40.0);
    lower.SetAmount(stepLow, 10.0);
    lower.Solve({});
    EXPECT_NEAR(lower.Amount(stepLow), 4.0, 1e-6 * 4);
}

// One component held at its cap from the start and another that reaches its own in a later round: the
// others are fitted to the data less the counts of both caps, as a fit of that data without them finds.
TEST(SpectrumFit, ACapReachedWhileAnotherIsHeldTakesItsCountsOutOfTheRest)
{
    const CSpectrumFit::Component early{40, std::vector<double>(10, 1.0)};
    const CSpectrumFit::Component late{146, std::vector<double>(8, 1.0)};
    const std::vector<double> y =
        Sum({{Flat(), 40}, {Peak(100, 4), 3000}, {Peak(150, 4), 2000}, {early, 30}, {late, 25}});
    CSpectrumFit fit;
    fit.SetData(y, y, 0, kChannels - 1);
    const int flat = fit.Add(Flat()), first = fit.Add(Peak(100, 4)), second = fit.Add(Peak(150, 4));
    const int atCap = fit.Add(early), reaching = fit.Add(late);
    fit.SetUpperBound(atCap, 10.0);
    fit.SetUpperBound(reaching, 8.0);
    fit.Prepare();
    fit.SetAmount(atCap, 10.0);
    fit.Solve({});
    EXPECT_DOUBLE_EQ(fit.Amount(atCap), 10.0);
    EXPECT_DOUBLE_EQ(fit.Amount(reaching), 8.0);

    CSpectrumFit rest;
    rest.SetData(Sum({{Flat(), 40}, {Peak(100, 4), 3000}, {Peak(150, 4), 2000}, {early, 20}, {late, 17}}), y, 0,
                 kChannels - 1);
    const int flatAlone = rest.Add(Flat()), firstAlone = rest.Add(Peak(100, 4)), secondAlone = rest.Add(Peak(150, 4));
    rest.Prepare();
    rest.Solve({});
    EXPECT_NEAR(fit.Amount(flat), rest.Amount(flatAlone), 1e-6 * 40);
    EXPECT_NEAR(fit.Amount(first), rest.Amount(firstAlone), 1e-6 * 3000);
    EXPECT_NEAR(fit.Amount(second), rest.Amount(secondAlone), 1e-6 * 2000);
}

// A capped component (a step's rise) under a peak: its amount lies in [0, cap], and the peak's variance
// counts it as far as the data leave it room there. Far below the cap it is free; pressed hard against
// the cap it is fixed; just below and just at the cap (the data asking a trifle less or more) the peak's
// variance is the same, between those two, where holding it fixed at the cap once halved it.
TEST(SpectrumFit, APeaksVarianceMovesSmoothlyAsAComponentUnderItReachesItsCap)
{
    const CSpectrumFit::Component rise{88, std::vector<double>(24, 1.0)};
    // The channels' variances are the same in each case: only the amount the data ask for moves.
    const std::vector<double> noise = Sum({{Flat(), 40}, {Peak(100, 4), 3000}, {rise, 30}});
    const auto variance = [&rise, &noise](double dRise, double dCap, bool bWithRise) {
        CSpectrumFit fit;
        fit.SetData(Sum({{Flat(), 40}, {Peak(100, 4), 3000}, {rise, dRise}}), noise, 0, kChannels - 1);
        fit.Add(Flat());
        const int peak = fit.Add(Peak(100, 4));
        if (bWithRise)
            fit.SetUpperBound(fit.Add(rise), dCap);
        fit.Prepare();
        fit.Solve({});
        return fit.Variances({{{peak, 1.0}}})[0];
    };
    const double free = variance(30.0, 1e9, true), fixed = variance(0.0, 0.0, false);
    ASSERT_GT(free, 1.5 * fixed) << "the rise must trade counts with the peak";
    EXPECT_NEAR(variance(30.0, 1000.0, true), free, 0.01 * free);
    EXPECT_NEAR(variance(3000.0, 30.0, true), fixed, 0.01 * fixed);
    const double below = variance(29.99, 30.0, true), at = variance(30.01, 30.0, true);
    EXPECT_NEAR(at, below, 0.01 * below);
    EXPECT_GT(below, fixed * 1.05);
    EXPECT_LT(below, free * 0.95);
}

// Two shapes a twentieth of a channel apart, the data's peak a channel past the one held at 0: its pull, with
// the other fitted, is far under the solve's tolerance, yet along the pair's ridge the free least squares
// trades them by more than the other's amount, for some ninety chi-square units where the fit gains eight. The
// bound follows the ridge only as far as the amounts stay within their bounds (a cap included): it stays
// within a unit of the least chi-square and below every fit without some of the components.
TEST(SpectrumFit, TheChiSquareBoundIsNotLostAlongTwoComponentsOfNearlyOneShape)
{
    std::vector<double> y = Sum({{Peak(119, 15), 23000}, {Peak(50, 3), 800}, {Flat(), 30}});
    for (int ch = 0; ch < kChannels; ++ch)
        y[ch] += (ch % 7 - 3) * std::sqrt(y[ch]) / 3;
    for (double cap : {std::numeric_limits<double>::infinity(), 10000.0}) {
        CSpectrumFit fit;
        fit.SetData(y, y, 0, kChannels - 1);
        const int held = fit.Add(Peak(120, 15)), free = fit.Add(Peak(120.05, 15)), lone = fit.Add(Peak(50, 3));
        fit.Add(Flat());
        fit.SetUpperBound(held, cap);
        fit.Prepare();
        // Warm-started from a fit without it, the better of the pair stays held.
        std::vector<char> enabled(fit.GetCount(), 1);
        enabled[held] = 0;
        fit.Solve(enabled);
        fit.Solve({});
        ASSERT_EQ(fit.Amount(held), 0.0) << "cap " << cap;
        ASSERT_GT(fit.Amount(free), 0.0) << "cap " << cap;
        const std::vector<std::vector<int>> removed{{}, {lone}, {free}};
        const std::vector<double> bounds = fit.ChiSquareBoundsWithout({}, removed);
        const CSpectrumFit::Solution with = fit.Current();
        for (size_t set = 0; set < removed.size(); ++set) {
            enabled.assign(fit.GetCount(), 1);
            for (int j : removed[set])
                enabled[j] = 0;
            fit.Solve(enabled, 1e-9);
            const double least = fit.ChiSquare();
            fit.Restore(with);
            EXPECT_LE(bounds[set], least + 1e-6 * least) << "cap " << cap << ", set " << set;
            if (removed[set].empty()) {
                EXPECT_GT(bounds[set], least - 1.0) << "cap " << cap;
            }
        }
    }
}

// The chi-square the components leave over a window, fitted there alone, lies at or below a fit of them
// over all channels, where a neighbour takes a left-out peak's counts or not; over all channels it is that
// fit's own, a signed component's prior and a capped component's cap counted as there. A peak left out
// whose counts nothing in its window explains shows as a large chi-square there.
TEST(SpectrumFit, TheChiSquareOverAWindowStaysAtOrBelowTheWholeFits)
{
    std::vector<double> y = Sum({{Peak(60, 4), 3000}, {Peak(90, 4), 5000}, {Peak(99.4, 4), 600},
                                 {Peak(150, 3), 800}, {Peak(170, 4), -200}, {Flat(), 30}});
    for (int ch = 0; ch < kChannels; ++ch)
        y[ch] += (ch % 7 - 3) * std::sqrt(std::max(y[ch], 1.0)) / 3;
    CSpectrumFit::Component freedom = Peak(170, 4);
    for (double& v : freedom.values)
        v *= 100.0;
    CSpectrumFit fit;
    fit.SetData(y, y, 0, kChannels - 1);
    const int capped = fit.Add(Peak(60, 4)), a = fit.Add(Peak(90, 4)), b = fit.Add(Peak(99.4, 4));
    const int lone = fit.Add(Peak(150, 3));
    fit.AddSigned(freedom);
    fit.Add(Flat());
    fit.SetUpperBound(capped, 2000.0);
    fit.Prepare();
    struct Case {
        std::vector<int> left;   // components left out
        int nFirst, nLast;
    };
    const std::vector<Case> cases{{{}, 0, kChannels - 1},  {{}, -50, kChannels + 50}, {{}, 80, 110},
                                  {{a}, 80, 110},          {{b}, 0, kChannels - 1},   {{lone}, 140, 160},
                                  {{lone}, 0, kChannels - 1}, {{a, b}, 60, 120},       {{}, 160, 180}};
    for (size_t n = 0; n < cases.size(); ++n) {
        std::vector<char> enabled(fit.GetCount(), 1);
        for (int j : cases[n].left)
            enabled[j] = 0;
        fit.Solve(enabled, 1e-9);
        const double whole = fit.ChiSquare();
        const double window = fit.WindowChiSquare(enabled, cases[n].nFirst, cases[n].nLast);
        EXPECT_LE(window, whole + 1e-6 * whole) << "case " << n;
        if (cases[n].nFirst <= 0 && cases[n].nLast >= kChannels - 1)
            EXPECT_NEAR(window, whole, 1e-6 * whole + 1e-3) << "case " << n;
        else if (cases[n].left == std::vector<int>{lone} || cases[n].left == std::vector<int>{a})
            EXPECT_GT(window, 5.0 * (cases[n].nLast - cases[n].nFirst + 1))
                << "case " << n << ": the peak's counts are unexplained in its window";
    }
}
