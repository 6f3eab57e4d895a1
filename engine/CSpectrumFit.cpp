#include "engine/CSpectrumFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace {

constexpr int kMaxOuter = 100;
// Ridge of the normal equations, relative to each diagonal term: far below any counting noise.
constexpr double kRidge = 1e-10;
constexpr double kTiny = 1e-12;
// A rank-one downdate of the factor that leaves a diagonal term less than this share of its square loses
// the digits of that cancellation in every entry after it: the rows are worked out anew instead.
constexpr double kLeastDiagonalShare = 1e-2;
// The multipliers of ChiSquareBoundsWithout: at most so many steps, none after one that raised the bound
// by less than this share of a chi-square unit.
constexpr int kMultiplierSteps = 8;
constexpr double kLeastRise = 0.01;

// s plus the products a b w over n channels, added in channel order. Kept out of line: inlined into
// the pair loop, the sum is kept in memory between the terms.
[[gnu::noinline]] double AddWeightedProducts(double s, const double* a, const double* b, const double* w, int n)
{
    // Unrolled, the terms still go into s one after the other: the same sum, less loop overhead.
#pragma GCC unroll 4
    for (int k = 0; k < n; ++k)
        s += a[k] * b[k] * w[k];
    return s;
}

// Sorts the n overlaps by the rank of their components (no two alike). A short list comes nearly in that
// order (its pairs are found by first channel, the rank is by last): a few moves each, where a sort's
// partitions branched at random. A long one (a component over much of the spectrum) is laid out by rank
// through slot (all -1 before and after) and copy.
void SortByRank(std::pair<int, double>* overlaps, int n, const std::vector<int>& rank, std::vector<int>& slot,
                std::vector<std::pair<int, double>>& copy)
{
    constexpr int kShort = 48;
    if (n > kShort) {
        copy.assign(overlaps, overlaps + n);
        int low = static_cast<int>(slot.size()), high = -1;
        for (int e = 0; e < n; ++e) {
            const int r = rank[copy[e].first];
            slot[r] = e;
            low = std::min(low, r);
            high = std::max(high, r);
        }
        int out = 0;
        for (int r = low; r <= high; ++r)
            if (slot[r] >= 0) {
                overlaps[out++] = copy[slot[r]];
                slot[r] = -1;
            }
        return;
    }
    for (int a = 1; a < n; ++a) {
        const std::pair<int, double> moved = overlaps[a];
        const int key = rank[moved.first];
        int b = a;
        for (; b > 0 && rank[overlaps[b - 1].first] > key; --b)
            overlaps[b] = overlaps[b - 1];
        overlaps[b] = moved;
    }
}

// A factor's row or column k as the kept factor it is updated from holds it (see UpdateRows): the
// component of row r came in (-1 for it) or left.
int KeptIndex(int k, int r, bool entered)
{
    return k < r ? k : !entered ? k + 1 : k > r ? k - 1 : -1;
}

// A factor's rows are written in full before they are read: its room only grows, so that a new factor
// in a slot that held a smaller one does not zero what FactorRows clears again.
void GrowTo(std::vector<double>& v, std::size_t n)
{
    if (v.size() < n)
        v.resize(n);
}

// The product of a and b from entry nFrom on (those before are 0 in one of them).
double DotFrom(const std::vector<double>& a, const std::vector<double>& b, int nFrom)
{
    double s = 0.0;
    for (size_t i = static_cast<size_t>(nFrom); i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

// Factors the symmetric positive definite e x e matrix m (its lower triangle, by rows) in place into
// L L^T; false where it is not positive definite.
bool FactorDense(std::vector<double>& m, int e)
{
    for (int a = 0; a < e; ++a)
        for (int b = 0; b <= a; ++b) {
            double s = m[a * e + b];
            for (int k = 0; k < b; ++k)
                s -= m[a * e + k] * m[b * e + k];
            if (b < a)
                m[a * e + b] = s / m[b * e + b];
            else if (s > 0.0)
                m[a * e + a] = std::sqrt(s);
            else
                return false;
        }
    return true;
}

// v := L^-1 v through FactorDense's L; returns |L^-1 v|^2.
double ForwardSquared(const std::vector<double>& m, int e, std::vector<double>& v)
{
    double squared = 0.0;
    for (int a = 0; a < e; ++a) {
        double s = v[a];
        for (int k = 0; k < a; ++k)
            s -= m[a * e + k] * v[k];
        v[a] = s / m[a * e + a];
        squared += v[a] * v[a];
    }
    return squared;
}

// Variance of a standard normal cut to [a, b], over its own. Taken on the side where the mass lies in the
// lower tail, where the normal's integral is exact; past 35 deviations that integral underflows, and the
// cut normal is the exponential of the tail's slope.
double CutNormalVarianceShare(double a, double b)
{
    if (a + b > 0.0) {
        const double t = a;
        a = -b;
        b = -t;
    }
    if (!(b - a > 0.0))
        return 0.0;
    if (b < -35.0)
        return std::min(1.0 / (b * b), (b - a) * (b - a) / 12.0);
    const auto density = [](double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi); };
    const auto below = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    const double z = below(b) - below(a);
    if (!(z > 0.0))
        return 0.0;
    const double mean = (density(a) - density(b)) / z;
    return std::clamp(1.0 + (a * density(a) - b * density(b)) / z - mean * mean, 0.0, 1.0);
}

}  // namespace

void CSpectrumFit::SetData(const std::vector<double>& counts, const std::vector<double>& variances, int nFirst,
                           int nLast)
{
    m_nFirst = std::max(0, nFirst);
    m_nLast = std::min({nLast, static_cast<int>(counts.size()) - 1, static_cast<int>(variances.size()) - 1});
    const int n = std::max(0, m_nLast - m_nFirst + 1);
    m_counts.assign(n, 0.0);
    m_weights.assign(n, 0.0);
    m_dDataChi = 0.0;
    for (int i = 0; i < n; ++i) {
        m_counts[i] = counts[m_nFirst + i];
        const double v = variances[m_nFirst + i];
        m_weights[i] = v > 0.0 && std::isfinite(v) ? 1.0 / v : 1.0;
        m_dDataChi += m_weights[i] * m_counts[i] * m_counts[i];
    }
    m_components.clear();
    m_signed.clear();
    m_upper.clear();
    m_x.clear();
    m_free.clear();
    m_on.clear();
    m_nPrepared = 0;
    m_stale.clear();
    ForgetFactors();
}

int CSpectrumFit::Add(Component c)
{
    // Keep only the part over the fitted channels, without zeros at either end: the factor orders
    // components by their last channel and keeps each row from its first overlap.
    int from = std::max(c.nFirst, m_nFirst);
    int to = std::min(c.nFirst + static_cast<int>(c.values.size()) - 1, m_nLast);
    while (from <= to && c.values[from - c.nFirst] == 0.0)
        ++from;
    while (to >= from && c.values[to - c.nFirst] == 0.0)
        --to;
    Component kept;
    kept.nFirst = from;
    if (to >= from)
        kept.values.assign(c.values.begin() + (from - c.nFirst), c.values.begin() + (to - c.nFirst + 1));
    m_components.push_back(std::move(kept));
    m_signed.resize(m_components.size(), 0);
    m_upper.resize(m_components.size(), std::numeric_limits<double>::infinity());
    ForgetFactors();
    return GetCount() - 1;
}

int CSpectrumFit::AddSigned(Component c)
{
    const int index = Add(std::move(c));
    m_signed[index] = 1;
    return index;
}

void CSpectrumFit::SetUpperBound(int nComponent, double dUpper)
{
    if (nComponent >= 0 && nComponent < GetCount() && !(dUpper < 0.0))
        m_upper[nComponent] = dUpper;
}

void CSpectrumFit::Replace(int nComponent, Component c)
{
    const int index = Add(std::move(c));
    m_components[nComponent] = std::move(m_components[index]);
    m_components.pop_back();
    m_signed.pop_back();
    m_upper.pop_back();
    // Only the products with the new shape are stale: the others stand.
    if (nComponent < m_nPrepared) {
        m_stale.resize(m_nPrepared, 0);
        m_stale[nComponent] = 1;
    }
    ForgetFactors();
}

void CSpectrumFit::Reweight(const std::vector<double>& variances, const std::vector<char>& used)
{
    m_dDataChi = 0.0;
    for (size_t i = 0; i < m_counts.size() && i < variances.size(); ++i) {
        const double v = variances[i];
        m_weights[i] = v > 0.0 && std::isfinite(v) ? 1.0 / v : 1.0;
        m_dDataChi += m_weights[i] * m_counts[i] * m_counts[i];
    }
    m_nPrepared = 0;
    Prepare(used);
}

void CSpectrumFit::Prepare(const std::vector<char>& used)
{
    const int m = GetCount();
    const auto unused = [&used](int j) { return j < static_cast<int>(used.size()) && !used[j]; };
    const auto stale = [this](int j) { return j < static_cast<int>(m_stale.size()) && m_stale[j]; };
    // A product depends on its two shapes and the weights alone: those of the components added before
    // the last Prepare, with the weights as they were then, stand while both are used. A component added
    // since, or used again, needs its own; one no longer used loses its.
    const int kept = m_nPrepared;
    std::vector<char>& fresh = m_fresh;
    fresh.assign(m, 0);
    for (int j = 0; j < m; ++j)
        fresh[j] = !unused(j) && (j >= kept || m_unused[j] || stale(j));
    m_b.resize(kept);
    m_nBefore.resize(kept);
    m_diag.resize(kept);
    // The lists of the others are built again in the room they had.
    for (size_t j = kept; j < m_h.size(); ++j)
        m_h[j].clear();
    m_b.resize(m, 0.0);
    m_h.resize(m);
    m_nBefore.resize(m, 0);
    m_diag.resize(m, 0.0);
    m_runs.resize(m);
    m_unused.resize(m);
    m_complete.resize(m, 0);
    for (int j = 0; j < m; ++j)
        if (unused(j) || fresh[j])
            m_complete[j] = 0;
    m_x.resize(m, 0.0);
    m_hx.assign(m, 0.0);
    m_rowOf.assign(m, -1);
    ForgetFactors();
    // The lists that stand lose the components no longer there, in their order: those before their own
    // in the factor's order stay first.
    for (int j = 0; j < kept; ++j) {
        std::vector<std::pair<int, double>>& overlaps = m_h[j];
        if (unused(j) || stale(j)) {
            overlaps.clear();
            m_nBefore[j] = 0;
            m_b[j] = 0.0;
            m_diag[j] = 0.0;
            continue;
        }
        size_t to = 0;
        int before = 0;
        for (size_t e = 0; e < overlaps.size(); ++e) {
            const int k = overlaps[e].first;
            if (k >= kept || unused(k) || stale(k))
                continue;
            before += e < static_cast<size_t>(m_nBefore[j]) ? 1 : 0;
            overlaps[to++] = overlaps[e];
        }
        overlaps.resize(to);
        m_nBefore[j] = before;
    }
    for (int j = 0; j < m; ++j) {
        const Component& c = m_components[j];
        m_unused[j] = unused(j);
        if (unused(j)) {
            m_x[j] = 0.0;
            continue;
        }
        if (!fresh[j])
            continue;
        double b = m_b[j];
        for (size_t k = 0; k < c.values.size(); ++k) {
            const int i = c.nFirst + static_cast<int>(k) - m_nFirst;
            b += c.values[k] * m_weights[i] * m_counts[i];
        }
        m_b[j] = b;
    }
    // The runs of nonzero values of each component: a series' lines lie apart, with nothing between. They
    // follow from its shape alone, so one left out keeps its own for when it is used again.
    std::vector<std::vector<std::pair<int, int>>>& runs = m_runs;
    for (int j = 0; j < m; ++j) {
        if (j < kept && !stale(j))
            continue;
        runs[j].clear();
        const Component& c = m_components[j];
        const int n = static_cast<int>(c.values.size());
        for (int k = 0; k < n;) {
            if (c.values[k] == 0.0) {
                ++k;
                continue;
            }
            const int from = k;
            while (k < n && c.values[k] != 0.0)
                ++k;
            runs[j].push_back({c.nFirst + from, c.nFirst + k});
        }
    }
    // The factor's order: by last channel, ties by index.
    std::vector<int>& end = m_end;
    end.resize(m);
    for (int j = 0; j < m; ++j)
        end[j] = m_components[j].nFirst + static_cast<int>(m_components[j].values.size());
    const auto precedes = [&end](int a, int b) { return end[a] < end[b] || (end[a] == end[b] && a < b); };
    m_byEnd.resize(m);
    for (int j = 0; j < m; ++j)
        m_byEnd[j] = j;
    std::sort(m_byEnd.begin(), m_byEnd.end(), precedes);
    // A new overlap of component j: among the first of its list when k comes before j in that order.
    std::vector<char>& unsorted = m_unsorted;
    unsorted.resize(m, 0);
    const auto add = [this, &precedes, &unsorted](int j, int k, double h) {
        std::vector<std::pair<int, double>>& overlaps = m_h[j];
        overlaps.push_back({k, h});
        if (precedes(k, j)) {
            std::swap(overlaps[m_nBefore[j]++], overlaps.back());
            unsorted[j] = 1;
        }
    };
    ReserveOverlaps(fresh);
    // Pairs that overlap, found in the order of their first channels.
    std::vector<int>& order = m_byFirst;
    order.resize(m);
    for (int j = 0; j < m; ++j)
        order[j] = j;
    std::sort(order.begin(), order.end(), [this](int a, int b) { return m_components[a].nFirst < m_components[b].nFirst; });
    // None complete (the first Prepare, or one after new weights): only the diagonal terms are worked out.
    const bool anyComplete = std::find(m_complete.begin(), m_complete.end(), 1) != m_complete.end();
    for (int p = 0; p < m; ++p) {
        const int a = order[p];
        if (unused(a))
            continue;
        const Component& ca = m_components[a];
        const int endA = ca.nFirst + static_cast<int>(ca.values.size());
        for (int q = p; q < m && m_components[order[q]].nFirst < endA && (anyComplete || q == p); ++q) {
            const int b = order[q];
            if (unused(b) || (!fresh[a] && !fresh[b]) || (a != b && !m_complete[a] && !m_complete[b]))
                continue;
            const double s = Product(a, b);
            if (s == 0.0)
                continue;
            if (a == b) {
                // A signed component's prior: one unit of deviation at amount 1.
                m_diag[a] = s + (m_signed[a] ? 1.0 : 0.0);
            } else {
                add(a, b, s);
                add(b, a, s);
            }
        }
    }
    // Each list's components before its own, in the factor's order: a row of the factor starts at the
    // first of them that is free. A list that only lost some is in that order still.
    std::vector<int>& rank = m_rank;
    rank.resize(m);
    for (int p = 0; p < m; ++p)
        rank[m_byEnd[p]] = p;
    m_rankSlot.assign(m, -1);
    for (int j = 0; j < m; ++j)
        if (unsorted[j]) {
            SortByRank(m_h[j].data(), m_nBefore[j], rank, m_rankSlot, m_sortCopy);
            unsorted[j] = 0;
        }
    m_waiting.clear();
    for (int j : order)
        if (!unused(j) && !m_complete[j])
            m_waiting.push_back(j);
    m_nPrepared = m;
    m_stale.clear();
}

double CSpectrumFit::Product(int a, int b) const
{
    const Component& ca = m_components[a];
    const Component& cb = m_components[b];
    // The runs of both, walked together in channel order.
    double s = 0.0;
    const std::vector<std::pair<int, int>>& ra = m_runs[a];
    const std::vector<std::pair<int, int>>& rb = m_runs[b];
    for (size_t ia = 0, ib = 0; ia < ra.size() && ib < rb.size();) {
        const int from = std::max(ra[ia].first, rb[ib].first), to = std::min(ra[ia].second, rb[ib].second);
        if (to > from)
            s = AddWeightedProducts(s, &ca.values[from - ca.nFirst], &cb.values[from - cb.nFirst],
                                    &m_weights[from - m_nFirst], to - from);
        if (ra[ia].second < rb[ib].second)
            ++ia;
        else
            ++ib;
    }
    return s;
}

inline bool CSpectrumFit::ListOverlap(int j, int k, double h) const
{
    std::vector<std::pair<int, double>>& overlaps = m_h[j];
    overlaps.push_back({k, h});
    if (m_rank[k] > m_rank[j])
        return false;
    std::swap(overlaps[m_nBefore[j]++], overlaps.back());
    return true;
}

// A product is the same number whenever it is worked out: the pairs that waited are worked out as Prepare
// works them, and the lists keep their order by rank, so the solves do not tell them apart.
void CSpectrumFit::Complete(const std::vector<int>& components) const
{
    bool any = false;
    for (int j : components) {
        if (j >= m_nPrepared || m_complete[j] || m_unused[j])
            continue;
        any = true;
        const int first = m_components[j].nFirst, end = m_end[j];
        bool unsorted = false;
        for (int k : m_waiting) {
            if (m_components[k].nFirst >= end)
                break;
            if (k == j || m_complete[k] || m_end[k] <= first)
                continue;
            const double h = Product(j, k);
            if (h == 0.0)
                continue;
            unsorted = ListOverlap(j, k, h) || unsorted;
            // A list that waits is read by no factor until its own component completes: sorted then.
            if (ListOverlap(k, j, h))
                m_unsorted[k] = 1;
        }
        if (unsorted || m_unsorted[j])
            SortByRank(m_h[j].data(), m_nBefore[j], m_rank, m_rankSlot, m_sortCopy);
        m_unsorted[j] = 0;
        m_complete[j] = 1;
    }
    if (any)
        m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [this](int k) { return m_complete[k] != 0; }),
                        m_waiting.end());
}

// A list built anew takes at once the room for every component whose channels meet its component's (those
// with a product are among them), instead of growing with each one.
void CSpectrumFit::ReserveOverlaps(const std::vector<char>& fresh)
{
    const int m = GetCount();
    std::vector<int>& starts = m_starts;
    std::vector<int>& ends = m_ends;
    starts.resize(m);
    ends.resize(m);
    for (int j = 0; j < m; ++j) {
        starts[j] = m_components[j].nFirst;
        ends[j] = m_components[j].nFirst + static_cast<int>(m_components[j].values.size());
    }
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    for (int j = 0; j < m; ++j) {
        const Component& c = m_components[j];
        if (!fresh[j] || !m_h[j].empty() || c.values.empty())
            continue;
        // Those that start before its end, less those that end before its start.
        const int end = c.nFirst + static_cast<int>(c.values.size());
        const auto before = std::lower_bound(starts.begin(), starts.end(), end) - starts.begin();
        const auto past = std::upper_bound(ends.begin(), ends.end(), c.nFirst) - ends.begin();
        m_h[j].reserve(static_cast<std::size_t>(before - past));
    }
}

const std::vector<double>& CSpectrumFit::FreeRightHandSides(const std::vector<char>& capped)
{
    std::vector<double>& b = m_cappedB;
    b.assign(m_b.begin(), m_b.end());
    for (int j = 0; j < GetCount(); ++j) {
        if (!capped[j])
            continue;
        b[j] -= m_diag[j] * m_x[j];
        for (const auto& [k, h] : m_h[j])
            b[k] -= h * m_x[j];
    }
    return b;
}

void CSpectrumFit::SolveFree(const std::vector<int>& free, const std::vector<double>& b, std::vector<double>& result,
                             const std::vector<int>* ranked) const
{
    // Least squares over the free components alone, the others held at 0.
    const Factor& f = FactorFree(free, ranked);
    const int n = f.n;
    std::vector<double>& z = m_work;
    z.resize(n);
    for (int a = 0; a < n; ++a)
        z[a] = b[f.order[a]];
    // The leading rows whose sides are the same as in the last solve with these rows solve as they did.
    int solved = 0;
    while (solved < f.nForward && z[solved] == f.rhs[solved] && std::signbit(z[solved]) == std::signbit(f.rhs[solved]))
        ++solved;
    f.rhs.assign(z.begin(), z.end());
    std::copy(f.forward.begin(), f.forward.begin() + solved, z.begin());
    ForwardAfter(f, z, solved);
    f.forward.assign(z.begin(), z.end());
    f.nForward = n;
    Backward(f, z);
    // Back in the order of free.
    result.resize(n);
    for (int a = 0; a < n; ++a)
        result[a] = z[f.position[a]];
}

// Whether the kept factor's free set and the one given (free, its entries in the factor's order through
// sorted) differ by one component, the first p rows alike, with rows after it still to come.
bool CSpectrumFit::OneApart(const Factor& kept, const std::vector<int>& free, const std::vector<int>& sorted, int p)
{
    const int n = static_cast<int>(free.size());
    if (kept.n == n + 1 && p < n) {
        for (int q = p; q < n; ++q)
            if (kept.order[q + 1] != free[sorted[q]])
                return false;
        return true;
    }
    if (kept.n + 1 == n && p + 1 < n) {
        for (int q = p + 1; q < n; ++q)
            if (kept.order[q - 1] != free[sorted[q]])
                return false;
        return true;
    }
    return false;
}

// The first free row component j overlaps before its own row i (i where none does).
int CSpectrumFit::FirstFreeRow(int j, int i) const
{
    const std::pair<int, double>* overlaps = m_h[j].data();
    for (int e = 0; e < m_nBefore[j]; ++e)
        if (m_rowOf[overlaps[e].first] >= 0)
            return m_rowOf[overlaps[e].first];
    return i;
}

// Rows r on of f from the kept factor, whose free set is f's with the component of row r taken out or put
// in: L L^T of the rows after it changes by that component's column c, + c c^T where it left, - c c^T where
// it came in, so their block from column r on takes that rank-one change, each entry once, instead of
// being worked out anew from the rows above. The row and column of one that came in are worked out as
// FactorRows does. False where the change takes off most of a diagonal: the component is nearly in the
// span of those after it, and FactorRows makes rows r on.
bool CSpectrumFit::UpdateRows(Factor& f, int r, const Factor& kept) const
{
    const bool entered = f.n == kept.n + 1;
    SpanRows(f, r, kept, entered);
    GrowTo(f.l, f.offset[f.n]);
    m_change.assign(f.n, 0.0);
    CarryRows(f, r, kept, entered);
    if (entered)
        EnteredRowAndColumn(f, r);
    if (!RankOneChange(f, entered ? r + 1 : r, entered ? -1.0 : 1.0))
        return false;
    IndexColumns(f);
    return true;
}

// Each row from r on starts at its first free overlap, or where its kept row started if before: a row keeps
// the columns it had, so those a component that left had opened stay (at zeros after the change). A kept
// row starts at its first free overlap or before, so only the one that came in moves a start: to its row,
// in the rows it overlaps.
void CSpectrumFit::SpanRows(Factor& f, int r, const Factor& kept, bool entered) const
{
    for (int i = r; i < f.n; ++i) {
        if (entered && i == r) {
            f.first[i] = FirstFreeRow(f.order[i], i);
            continue;
        }
        const int k = kept.first[KeptIndex(i, r, entered)];
        f.first[i] = k < r ? k : entered ? k + 1 : std::max(r, k - 1);
    }
    if (entered)
        for (const auto& [k, h] : m_h[f.order[r]])
            if (m_rowOf[k] > r)
                f.first[m_rowOf[k]] = std::min(f.first[m_rowOf[k]], r);
    for (int i = r; i < f.n; ++i)
        f.offset[i + 1] = f.offset[i] + static_cast<std::size_t>(i - f.first[i] + 1);
}

// The kept rows' entries in f's rows from r on, their columns from r on moved by one, 0 in the column of
// one that came in; of one that left, its column into m_change.
void CSpectrumFit::CarryRows(Factor& f, int r, const Factor& kept, bool entered) const
{
    for (int i = r; i < f.n; ++i) {
        if (entered && i == r)
            continue;
        const int source = KeptIndex(i, r, entered);
        const int keptFirst = kept.first[source];
        const double* from = kept.l.data() + kept.offset[source] - keptFirst;   // from[k] is kept L(source, k)
        double* to = f.l.data() + f.offset[i] - f.first[i];
        // Columns [begin, end) from kept's columns shift further on, 0 before its row starts.
        const auto take = [from, to, keptFirst](int begin, int end, int shift) {
            if (end <= begin)
                return;
            const int split = std::clamp(keptFirst - shift, begin, end);
            std::fill(to + begin, to + split, 0.0);
            std::copy(from + split + shift, from + end + shift, to + split);
        };
        const int first = f.first[i];
        take(first, std::min(r, i + 1), 0);
        if (entered) {
            if (first <= r)
                to[r] = 0.0;
            take(std::max(first, r + 1), i + 1, -1);
        } else {
            take(std::max(first, r), i + 1, 1);
            if (r >= keptFirst)
                m_change[i] = from[r];
        }
    }
}

// Row r of the component that came in and its column below, each entry as FactorRows works it out; the
// column into m_change too.
void CSpectrumFit::EnteredRowAndColumn(Factor& f, int r) const
{
    double* l = f.l.data();
    const auto row = [&f, l](int i) { return l + f.offset[i] - f.first[i]; };   // row(i)[k] is L(i, k)
    const int j = f.order[r];
    double* own = row(r);
    std::fill(own + f.first[r], own + r, 0.0);
    for (const auto& [k, h] : m_h[j]) {
        const int at = m_rowOf[k];
        if (at >= 0 && at < r)
            own[at] = h;
        else if (at > r)
            row(at)[r] = h;
    }
    own[r] = m_diag[j] * (1.0 + kRidge);
    for (int k = f.first[r]; k < r; ++k) {
        const double* rowK = row(k);
        double s = own[k];
        for (int kk = std::max(f.first[r], f.first[k]); kk < k; ++kk)
            s -= own[kk] * rowK[kk];
        own[k] = s / rowK[k];
    }
    double d = own[r];
    for (int k = f.first[r]; k < r; ++k)
        d -= own[k] * own[k];
    own[r] = std::sqrt(std::max(d, kRidge * own[r]));
    for (int i = r + 1; i < f.n; ++i) {
        if (f.first[i] > r)
            continue;
        double* to = row(i);
        double s = to[r];
        for (int kk = std::max(f.first[i], f.first[r]); kk < r; ++kk)
            s -= to[kk] * own[kk];
        to[r] = m_change[i] = s / own[r];
    }
}

// L L^T + sign c c^T over rows and columns nFrom on, c in m_change: row by row, each entry once in column
// order, a column's rotation set by its diagonal and each row carrying its entry of c along (where that
// is 0 at a diagonal, the column's rotation is none). False where a diagonal falls below
// kLeastDiagonalShare of its square.
bool CSpectrumFit::RankOneChange(Factor& f, int nFrom, double sign) const
{
    std::vector<double>& cosine = m_cosine;
    std::vector<double>& sine = m_sine;
    cosine.resize(f.n);
    sine.resize(f.n);
    for (int i = nFrom; i < f.n; ++i) {
        double* to = f.l.data() + f.offset[i] - f.first[i];
        double x = m_change[i];
        for (int k = std::max(f.first[i], nFrom); k < i; ++k) {
            const double entry = (to[k] + sign * sine[k] * x) / cosine[k];
            x = cosine[k] * x - sine[k] * entry;
            to[k] = entry;
        }
        const double d = to[i];
        const double squared = d * d + sign * x * x;
        if (!(squared > kLeastDiagonalShare * d * d))
            return false;
        to[i] = std::sqrt(squared);
        cosine[i] = to[i] / d;
        sine[i] = x / d;
    }
    return true;
}

// The normal equations of the free components, Cholesky-factored. The components are ordered by their
// last channel, so that each row starts at its first overlapping component and the factor keeps within
// that envelope: every component between that one and the row ends within the row's span too, and a
// component over the whole spectrum (the pile-up) comes last instead of widening every row after it; ties
// by index, so that solves with nearly the same free set share their leading rows.
// The rows that a kept factor shares with this one are taken over.
const CSpectrumFit::Factor& CSpectrumFit::FactorFree(const std::vector<int>& free, const std::vector<int>* ranked) const
{
    Complete(free);
    const int n = static_cast<int>(free.size());
    // The entries of free in the order of all components.
    std::vector<int>& sorted = m_sorted;
    sorted.clear();
    for (int a = 0; a < n; ++a)
        m_rowOf[free[a]] = a;
    if (ranked) {
        for (int j : *ranked)
            sorted.push_back(m_rowOf[j]);
    } else {
        for (int j : m_byEnd)
            if (m_rowOf[j] >= 0)
                sorted.push_back(m_rowOf[j]);
    }
    for (int a = 0; a < n; ++a)
        m_rowOf[free[a]] = -1;
    int best = -1, shared = 0, edited = -1, editedShared = 0;
    for (int slot = 0; slot < kKeptFactors; ++slot) {
        if (m_factorUse[slot] == 0)
            continue;
        const Factor& kept = m_factors[slot];
        const int common = std::min(n, kept.n);
        int p = 0;
        while (p < common && kept.order[p] == free[sorted[p]])
            ++p;
        if (p == n && kept.n == n) {
            m_factorUse[slot] = ++m_nFactorUses;
            return kept;
        }
        if (best < 0 || p > shared) {
            best = slot;
            shared = p;
        }
        if ((edited < 0 || p > editedShared) && OneApart(kept, free, sorted, p)) {
            edited = slot;
            editedShared = p;
        }
    }
    // A factor one component apart is updated: its rows after that component's take a rank-one change
    // where a refactoring worked each of their entries out anew.
    if (edited >= 0) {
        best = edited;
        shared = editedShared;
    }
    // The least recently used other slot is rebuilt, so that the one taken over stays for a return to
    // its free set.
    int target = -1;
    for (int slot = 0; slot < kKeptFactors; ++slot)
        if (slot != best && (target < 0 || m_factorUse[slot] < m_factorUse[target]))
            target = slot;
    Factor& f = m_factors[target];
    ReserveFactor(f);
    f.n = n;
    f.order.resize(n);
    f.position.resize(n);
    f.first.resize(n);
    f.offset.resize(n + 1);
    f.offset[0] = 0;
    for (int i = 0; i < n; ++i) {
        f.order[i] = free[sorted[i]];
        f.position[sorted[i]] = i;
    }
    f.nForward = 0;
    if (shared > 0) {
        const Factor& kept = m_factors[best];
        f.nForward = std::min(shared, kept.nForward);
        f.rhs.assign(kept.rhs.begin(), kept.rhs.begin() + f.nForward);
        f.forward.assign(kept.forward.begin(), kept.forward.begin() + f.nForward);
        std::copy(kept.first.begin(), kept.first.begin() + shared, f.first.begin());
        std::copy(kept.offset.begin(), kept.offset.begin() + shared + 1, f.offset.begin());
        GrowTo(f.l, kept.offset[shared]);
        std::copy(kept.l.begin(), kept.l.begin() + static_cast<std::ptrdiff_t>(kept.offset[shared]), f.l.begin());
    }
    for (int i = 0; i < n; ++i)
        m_rowOf[f.order[i]] = i;
    if (edited < 0 || !UpdateRows(f, shared, m_factors[best]))
        FactorRows(f, shared, shared > 0 ? &m_factors[best] : nullptr);
    for (int i = 0; i < n; ++i)
        m_rowOf[f.order[i]] = -1;
    m_factorUse[target] = ++m_nFactorUses;
    return f;
}

// Rows nFrom on of the factor, those before being final. Each entry is its row's dot product with an
// earlier row, taken in column order, so the rows worked out here do not depend on which rows were taken
// over. A component that the others reproduce exactly is held finite by a ridge far below any counting noise.
void CSpectrumFit::FactorRows(Factor& f, int nFrom, const Factor* shared) const
{
    const int n = f.n;
    // Each row is kept from its first overlapping component to the diagonal (a skyline): the factor
    // stays within that envelope.
    // A component's overlaps include every held one. Those before it are in the factor's order, so its
    // row starts at the first free one.
    const int* rowOf = m_rowOf.data();
    std::vector<int>& firstEntry = m_firstEntry;
    firstEntry.resize(n);
    for (int i = nFrom; i < n; ++i) {
        int first = i;
        const std::pair<int, double>* overlaps = m_h[f.order[i]].data();
        const int before = m_nBefore[f.order[i]];
        int e = 0;
        for (; e < before; ++e)
            if (rowOf[overlaps[e].first] >= 0) {
                first = rowOf[overlaps[e].first];
                break;
            }
        f.first[i] = first;
        firstEntry[i] = e;
        f.offset[i + 1] = f.offset[i] + static_cast<size_t>(i - f.first[i] + 1);
    }
    GrowTo(f.l, f.offset[n]);
    double* l = f.l.data();
    // The kept factor's row of each new row's component, where it starts at the same column: its entries in
    // the shared columns depend on the shared rows and the component only, and are the new row's.
    std::vector<int>& source = m_source;
    source.assign(n, -1);
    if (nFrom > 0) {
        m_keptRow.resize(m_components.size(), -1);
        for (int i = nFrom; i < shared->n; ++i)
            m_keptRow[shared->order[i]] = i;
        for (int i = nFrom; i < n; ++i) {
            const int kept = m_keptRow[f.order[i]];
            if (f.first[i] < nFrom && kept >= 0 && shared->first[kept] == f.first[i])
                source[i] = kept;
        }
        for (int i = nFrom; i < shared->n; ++i)
            m_keptRow[shared->order[i]] = -1;
    }
    for (int i = nFrom; i < n; ++i)
        WriteRow(f, i, nFrom, source[i] >= 0 ? shared : nullptr, source[i], firstEntry[i]);
    IndexColumns(f);
    // The new rows' entries in the shared columns: taken from the kept factor's row of the same component,
    // else worked out along the row, each in the same order of terms as the columns below.
    for (int i = nFrom; i < n; ++i) {
        const int firstI = f.first[i];
        if (firstI >= nFrom || source[i] >= 0)
            continue;
        double* r = l + f.offset[i] - firstI;   // r[k] is L(i, k)
        for (int k = firstI; k < nFrom; ++k) {
            const double* rowK = l + f.offset[k] - f.first[k];
            double s = r[k];
            for (int kk = std::max(firstI, f.first[k]); kk < k; ++kk)
                s -= r[kk] * rowK[kk];
            r[k] = s / rowK[k];
        }
    }
    // Column by column: the entries of one column are independent of each other.
    for (int j = nFrom; j < n; ++j) {
        const int firstJ = f.first[j];
        double* column = l + f.offset[j] - firstJ;   // column[k] is L(j, k)
        if (j >= nFrom) {
            double d = column[j];
            for (int k = firstJ; k < j; ++k)
                d -= column[k] * column[k];
            d = std::max(d, kRidge * column[j]);
            column[j] = std::sqrt(d);
        }
        const double diagonal = column[j];
        int e = f.below[j];
        const int end = f.below[j + 1];
        while (e < end && f.belowRow[e] < nFrom)
            ++e;
        // Four rows, then two at a time: their sums are independent, each taken in column order.
        for (; e + 3 < end; e += 4) {
            double* r[4];
            int k[4];
            for (int q = 0; q < 4; ++q) {
                const int row = f.belowRow[e + q];
                k[q] = std::max(f.first[row], firstJ);
                r[q] = l + f.base[row];   // r[q][k] is L(row, k)
            }
            double s0 = r[0][j], s1 = r[1][j], s2 = r[2][j], s3 = r[3][j];
            const int all = std::max(std::max(k[0], k[1]), std::max(k[2], k[3]));
            for (int kk = k[0]; kk < all; ++kk)
                s0 -= r[0][kk] * column[kk];
            for (int kk = k[1]; kk < all; ++kk)
                s1 -= r[1][kk] * column[kk];
            for (int kk = k[2]; kk < all; ++kk)
                s2 -= r[2][kk] * column[kk];
            for (int kk = k[3]; kk < all; ++kk)
                s3 -= r[3][kk] * column[kk];
            for (int kk = all; kk < j; ++kk) {
                const double ck = column[kk];
                s0 -= r[0][kk] * ck;
                s1 -= r[1][kk] * ck;
                s2 -= r[2][kk] * ck;
                s3 -= r[3][kk] * ck;
            }
            r[0][j] = s0 / diagonal;
            r[1][j] = s1 / diagonal;
            r[2][j] = s2 / diagonal;
            r[3][j] = s3 / diagonal;
        }
        for (; e < end; ++e) {
            const int row = f.belowRow[e];
            double* r = l + f.base[row];
            double s = r[j];
            for (int k = std::max(f.first[row], firstJ); k < j; ++k)
                s -= r[k] * column[k];
            r[j] = s / diagonal;
        }
    }
}

// The entries of each column below its diagonal, rows ascending: column k has the rows i > k whose first
// column is at most k, counted by where they start and end.
void CSpectrumFit::IndexColumns(Factor& f) const
{
    const int n = f.n;
    f.below.assign(n + 1, 0);
    for (int i = 0; i < n; ++i) {
        ++f.below[f.first[i] + 1];
        --f.below[i + 1];
    }
    for (int k = 0, open = 0; k < n; ++k) {
        open += f.below[k + 1];
        f.below[k + 1] = f.below[k] + open;
    }
    f.belowRow.resize(f.below[n]);
    f.base.resize(n);
    for (int i = 0; i < n; ++i)
        f.base[i] = static_cast<std::ptrdiff_t>(f.offset[i]) - f.first[i];
    std::vector<int>& next = m_next;
    next.assign(f.below.begin(), f.below.end() - 1);
    for (int i = 0; i < n; ++i)
        for (int k = f.first[i]; k < i; ++k)
            f.belowRow[next[k]++] = i;
}

// Row i of the factor before its elimination: the normal matrix's products in its columns, 0 between. A
// row taken over (from the kept factor's row source of shared) has its final entries in the shared
// columns, those before nFrom, from there; only its own columns are written. Inlined into FactorRows'
// loop: a row has a dozen entries, and the call cost a tenth of writing them.
[[gnu::always_inline]] inline void CSpectrumFit::WriteRow(Factor& f, int i, int nFrom, const Factor* shared,
                                                       int source, int nFirstEntry) const
{
    double* row = f.l.data() + f.offset[i] - f.first[i];   // row[k] is L(i, k)
    const int own = shared ? nFrom : f.first[i];
    if (shared) {
        const double* from = shared->l.data() + shared->offset[source];
        std::copy(from, from + (nFrom - f.first[i]), row + f.first[i]);
    }
    std::fill(row + own, row + i, 0.0);
    // A component's overlaps include every held one. Those before it are in the factor's order, so the
    // ones in a taken-over row's own columns come last. Else all from the first free one are written in
    // place: whether one is free follows no pattern, so that pass does not branch on it (a plain select
    // of the slot became a branch), and a held one's product goes to the diagonal, written last.
    const std::pair<int, double>* overlaps = m_h[f.order[i]].data();
    const int before = m_nBefore[f.order[i]];
    const int* rowOf = m_rowOf.data();
    if (shared) {
        for (int e = before - 1; e >= 0; --e) {
            const int k = rowOf[overlaps[e].first];
            if (k >= nFrom)
                row[k] = overlaps[e].second;
            else if (k >= 0)
                break;
        }
    } else {
        for (int e = nFirstEntry; e < before; ++e) {
            const int k = rowOf[overlaps[e].first];
            row[k + ((k >> 31) & (i - k))] = overlaps[e].second;   // k, or i where k < 0
        }
    }
    row[i] = m_diag[f.order[i]] * (1.0 + kRidge);
}

// A factor has at most a row per component: its lists take that room at once, where growing by the row
// that each round of a solve frees took new memory at nearly every round.
void CSpectrumFit::ReserveFactor(Factor& f) const
{
    const std::size_t m = m_components.size();
    if (f.order.capacity() < m) {
        f.order.reserve(m);
        f.position.reserve(m);
        f.first.reserve(m);
        f.offset.reserve(m + 1);
        f.below.reserve(m + 1);
        f.base.reserve(m);
        f.rhs.reserve(m);
        f.forward.reserve(m);
    }
    if (m_source.capacity() < m) {
        m_source.reserve(m);
        m_next.reserve(m);
        m_firstEntry.reserve(m);
    }
}

void CSpectrumFit::ForgetFactors()
{
    std::fill(std::begin(m_factorUse), std::end(m_factorUse), 0L);
}

void CSpectrumFit::UpdateProducts(const std::vector<int>& nonzero)
{
    std::fill(m_hx.begin(), m_hx.end(), 0.0);
    for (int j : nonzero) {
        const double x = m_x[j];
        if (x == 0.0)
            continue;
        m_hx[j] += m_diag[j] * x;
#pragma GCC unroll 4
        for (const auto& [k, h] : m_h[j])
            m_hx[k] += h * x;
    }
}

// Non-negative least squares by active sets (Lawson and Hanson), warm-started from the amounts found
// before: the free components are solved exactly; one that would turn negative is walked back to 0
// and held, one that would pass its cap is walked to the cap and held there; then the held component whose
// gradient pulls it away from its bound the most is freed, until none does.
void CSpectrumFit::Solve(const std::vector<char>& enabled, double dPull)
{
    const int m = GetCount();
    std::vector<char>& on = m_on;
    on.resize(m);
    // The rounds look at the enabled components alone.
    std::vector<int>& onList = m_onList;
    onList.clear();
    for (int j = 0; j < m; ++j) {
        on[j] = (enabled.empty() || enabled[j]) && m_diag[j] > 0.0;
        if (on[j])
            onList.push_back(j);
    }
    std::vector<char>& isFree = m_free;
    isFree.assign(m, 0);
    std::vector<char>& capped = m_capped;
    capped.assign(m, 0);
    // A signed component is free whenever it is enabled; only the others are bounded at 0.
    for (int j = 0; j < m; ++j) {
        if (!on[j] || (!m_signed[j] && !(m_x[j] > 0.0)))
            m_x[j] = 0.0;
        if (on[j] && m_x[j] >= m_upper[j]) {
            m_x[j] = m_upper[j];
            capped[j] = 1;
        }
        isFree[j] = !capped[j] && (m_x[j] > 0.0 || (on[j] && m_signed[j]));
    }
    // The components with an amount take part in its products whether free or capped.
    std::vector<int>& nonzero = m_nonzero;
    nonzero.clear();
    for (int j = 0; j < m; ++j)
        if (m_x[j] != 0.0)
            nonzero.push_back(j);
    Complete(nonzero);
    bool anyCapped = std::find(capped.begin(), capped.end(), 1) != capped.end();
    // The right-hand sides less the capped products change only with the set held at the caps.
    bool cappedMoved = true;
    // The free components, ascending, kept as they come and go; with those at their caps, the only ones
    // with an amount.
    std::vector<int>& free = m_freeList;
    free.clear();
    for (int j = 0; j < m; ++j)
        if (isFree[j])
            free.push_back(j);
    // The same in the factor's order.
    std::vector<int>& ranked = m_freeRanked;
    ranked.clear();
    for (int j : m_byEnd)
        if (isFree[j])
            ranked.push_back(j);
    const auto byRank = [this](int a, int b) { return m_rank[a] < m_rank[b]; };
    std::vector<double>& z = m_z;
    // One component is freed a round: a solve from nothing takes as many rounds as it frees.
    for (int outer = 0; outer < kMaxOuter + m; ++outer) {
        for (int inner = 0; inner <= m; ++inner) {
            if (free.empty())
                break;
            if (anyCapped && cappedMoved) {
                FreeRightHandSides(capped);
                cappedMoved = false;
            }
            SolveFree(free, anyCapped ? m_cappedB : m_b, z, &ranked);
            double alpha = 1.0;
            for (size_t a = 0; a < free.size(); ++a) {
                const double x = m_x[free[a]], cap = m_upper[free[a]];
                if (!m_signed[free[a]] && !(z[a] > 0.0))
                    alpha = std::min(alpha, x > 0.0 ? x / (x - z[a]) : 0.0);
                if (z[a] > cap)
                    alpha = std::min(alpha, x < cap ? (cap - x) / (z[a] - x) : 0.0);
            }
            bool dropped = false;
            for (size_t a = 0; a < free.size(); ++a) {
                const int j = free[a];
                m_x[j] += alpha * (z[a] - m_x[j]);
                if (z[a] > m_upper[j] && m_x[j] >= m_upper[j] - kTiny * (std::abs(z[a]) + m_upper[j])) {
                    m_x[j] = m_upper[j];
                    isFree[j] = 0;
                    capped[j] = 1;
                    anyCapped = dropped = cappedMoved = true;
                    continue;
                }
                if (m_signed[j])
                    continue;
                if (alpha < 1.0 && !(z[a] > 0.0) && m_x[j] <= kTiny * (std::abs(z[a]) + m_x[j])) {
                    m_x[j] = 0.0;
                    isFree[j] = 0;
                    dropped = true;
                } else if (!(m_x[j] > 0.0)) {
                    m_x[j] = 0.0;
                    isFree[j] = 0;
                    dropped = true;
                }
            }
            if (!dropped)
                break;
            const auto held = [&isFree](int j) { return !isFree[j]; };
            free.erase(std::remove_if(free.begin(), free.end(), held), free.end());
            ranked.erase(std::remove_if(ranked.begin(), ranked.end(), held), ranked.end());
        }
        if (anyCapped) {
            nonzero.clear();
            for (int j : onList)
                if (isFree[j] || capped[j])
                    nonzero.push_back(j);
        }
        UpdateProducts(anyCapped ? nonzero : free);
        // Free the held component whose gradient pulls it off its bound the most, by more than a trifle of
        // its own deviation. One at a time: freed together, the pulled components compete, one of them
        // turns back past its bound and stops the step of all, and the round comes to nothing.
        int strongest = -1;
        double strongestPull = dPull;
        // A cap of 0 holds its component at 0 whichever way it is pulled: freed, it would step nothing.
        for (int j : onList) {
            if (isFree[j] || (!m_signed[j] && !(m_upper[j] > 0.0)))
                continue;
            const double gradient = (m_b[j] - m_hx[j]) / std::sqrt(m_diag[j]);
            const double pull = capped[j] ? -gradient : gradient;
            if (pull > strongestPull) {
                strongestPull = pull;
                strongest = j;
            }
        }
        if (strongest < 0)
            break;
        isFree[strongest] = 1;
        free.insert(std::lower_bound(free.begin(), free.end(), strongest), strongest);
        ranked.insert(std::lower_bound(ranked.begin(), ranked.end(), strongest, byRank), strongest);
        cappedMoved = cappedMoved || capped[strongest];
        capped[strongest] = 0;
    }
}

void CSpectrumFit::Restore(const Solution& s)
{
    m_x = s.x;
    m_hx = s.hx;
    m_free = s.free;
    m_on = s.on;
}

double CSpectrumFit::Gain(int nComponent) const
{
    if (!(m_diag[nComponent] > 0.0))
        return 0.0;
    const double g = std::max(0.0, m_b[nComponent] - m_hx[nComponent]);
    return g * g / m_diag[nComponent];
}

std::vector<double> CSpectrumFit::GainsFromResidual(const std::vector<int>& components) const
{
    std::vector<int> fitted;
    for (int j = 0; j < GetCount(); ++j)
        if (m_x[j] != 0.0)
            fitted.push_back(j);
    // The weighted residual: b - H x of a component is its shape's sum over it.
    std::vector<double> residual = Model(fitted);
    for (size_t i = 0; i < residual.size(); ++i)
        residual[i] = (m_counts[i] - residual[i]) * m_weights[i];
    std::vector<double> gains;
    for (int j : components) {
        const Component& c = m_components[j];
        double g = 0.0, d = m_signed[j] ? 1.0 : 0.0;
        for (size_t k = 0; k < c.values.size(); ++k) {
            const size_t i = c.nFirst - m_nFirst + k;
            g += c.values[k] * residual[i];
            d += c.values[k] * c.values[k] * m_weights[i];
        }
        g = std::max(0.0, g);
        gains.push_back(d > 0.0 ? g * g / d : 0.0);
    }
    return gains;
}

double CSpectrumFit::ChiSquare() const
{
    double s = m_dDataChi;
    for (int j = 0; j < GetCount(); ++j)
        s += m_x[j] * (m_hx[j] - 2.0 * m_b[j]);
    return s;
}

void CSpectrumFit::Forward(const Factor& f, std::vector<double>& v, int nFrom)
{
    for (int i = nFrom; i < f.n; ++i) {
        double s = v[i];
        for (int k = std::max(nFrom, f.first[i]); k < i; ++k)
            s -= f.At(i, k) * v[k];
        v[i] = s / f.At(i, i);
    }
}

void CSpectrumFit::ForwardAfter(const Factor& f, std::vector<double>& v, int nSolved)
{
    for (int i = nSolved; i < f.n; ++i) {
        double s = v[i];
        for (int k = f.first[i]; k < i; ++k)
            s -= f.At(i, k) * v[k];
        v[i] = s / f.At(i, i);
    }
}

void CSpectrumFit::Backward(const Factor& f, std::vector<double>& v)
{
    for (int i = f.n - 1; i >= 0; --i) {
        double s = v[i];
        for (int e = f.below[i]; e < f.below[i + 1]; ++e) {
            const int r = f.belowRow[e];
            s -= f.l[static_cast<std::size_t>(f.base[r] + i)] * v[r];
        }
        v[i] = s / f.At(i, i);
    }
}

double CSpectrumFit::WindowChiSquare(const std::vector<char>& enabled, int nFirst, int nLast) const
{
    // Freed while a pull stands at a thousandth of a deviation: the chi-square left is the window's least to
    // far below a unit.
    constexpr double kWindowPull = 1e-3;
    nFirst = std::max(nFirst, m_nFirst);
    nLast = std::min(nLast, m_nLast);
    if (nLast < nFirst)
        return 0.0;
    CSpectrumFit window;
    window.m_nFirst = nFirst;
    window.m_nLast = nLast;
    window.m_counts.assign(m_counts.begin() + (nFirst - m_nFirst), m_counts.begin() + (nLast - m_nFirst + 1));
    window.m_weights.assign(m_weights.begin() + (nFirst - m_nFirst), m_weights.begin() + (nLast - m_nFirst + 1));
    for (size_t i = 0; i < window.m_counts.size(); ++i)
        window.m_dDataChi += window.m_weights[i] * window.m_counts[i] * window.m_counts[i];
    for (int j = 0; j < GetCount(); ++j) {
        const Component& c = m_components[j];
        const int end = c.nFirst + static_cast<int>(c.values.size());
        if ((!enabled.empty() && !enabled[j]) || !(m_diag[j] > 0.0) || c.nFirst > nLast || end <= nFirst)
            continue;
        const int index = m_signed[j] ? window.AddSigned(c) : window.Add(c);
        window.SetUpperBound(index, m_upper[j]);
    }
    window.Prepare();
    window.Solve({}, kWindowPull);
    return window.ChiSquare();
}

// With g the gradient of half the chi-square at the solution x and H the normal matrix, the chi-square at
// x + d is chi + 2 g.d + d.H.d exactly. Each bound a component keeps (0, its cap) adds its multiplier
// times its distance from it, never positive inside the bounds: chi + 2 u.d + d.H.d - c, u = g less the
// lower multipliers plus the upper ones, c twice the multipliers times the distances of x from their
// bounds, lies at or below the chi-square wherever the bounds hold, for any multipliers >= 0. With the
// bounds dropped, the least of that over d, the removed components' d fixed at -x, is a least-squares
// minimum: the free minimum -u.H^-1.u plus r.((H^-1)_EE)^-1.r, r the removed ones' offset from where that
// minimum puts them, less c.
std::vector<double> CSpectrumFit::ChiSquareBoundsWithout(const std::vector<char>& enabled,
                                                         const std::vector<std::vector<int>>& removed) const
{
    const double none = -std::numeric_limits<double>::infinity();
    std::vector<double> bounds(removed.size(), none);
    std::vector<int> free;
    for (int j = 0; j < GetCount(); ++j)
        if ((enabled.empty() || enabled[j]) && m_diag[j] > 0.0)
            free.push_back(j);
    for (int j = 0; j < GetCount(); ++j)
        if (m_x[j] != 0.0 && !(m_diag[j] > 0.0 && (enabled.empty() || enabled[j])))
            return bounds;
    const Factor& f = FactorFree(free);
    const int n = f.n;
    std::vector<int> row(GetCount(), -1);
    for (int i = 0; i < n; ++i)
        row[f.order[i]] = i;
    std::vector<double> u = BoundGradient(f);
    const double cost = RaiseMultipliers(f, u);
    Forward(f, u, 0);
    double least = 0.0;
    for (double v : u)
        least -= v * v;
    std::vector<double> hg(u.begin(), u.end());   // H^-1 u: the free minimum is at d = -hg
    Backward(f, hg);
    const double chi = ChiSquare() - cost;
    for (size_t set = 0; set < removed.size(); ++set) {
        std::vector<int> rows;
        for (int j : removed[set])
            if (row[j] >= 0)
                rows.push_back(row[j]);
        const int e = static_cast<int>(rows.size());
        // (H^-1)_EE, Cholesky-factored in place, and r solved through it.
        std::vector<std::vector<double>> columns;
        std::vector<double> m = InverseBlock(f, rows, columns), r(e);
        for (int a = 0; a < e; ++a)
            r[a] = hg[rows[a]] - m_x[f.order[rows[a]]];
        if (FactorDense(m, e))
            bounds[set] = chi + least + ForwardSquared(m, e, r);
    }
    return bounds;
}

// The bound's u, in the factor's order, from the multipliers that cost nothing: a component at a bound can
// move only away from it, one held at 0 by a cap of 0 not at all, so a pull it cannot follow is taken up
// by its multiplier there and lowers the bound not at all.
std::vector<double> CSpectrumFit::BoundGradient(const Factor& f) const
{
    std::vector<double> u(f.n);
    for (int i = 0; i < f.n; ++i) {
        const int j = f.order[i];
        const double g = m_hx[j] - m_b[j];
        const bool atZero = !m_signed[j] && !(m_x[j] > 0.0), atCap = !(m_x[j] < m_upper[j]);
        if (atZero && atCap)
            u[i] = 0.0;
        else if (atZero)
            u[i] = std::min(g, 0.0);
        else if (atCap)
            u[i] = std::max(g, 0.0);
        else
            u[i] = g;
    }
    return u;
}

// Raises the multipliers where the free minimum of the bound leaves a component's bounds, and returns what
// they cost (c). Two components of nearly one shape, one held at 0 with a pull far under any tolerance,
// make a ridge along which the free minimum trades them by far more than the amount the other has: the
// bound drops by hundreds where the fit, stopped by that amount at 0, drops by a trifle. The bound is
// concave in the multipliers, its slope in each twice the minimum's overstep past that bound: each step
// moves them along those slopes, those raised here also back down while they stay >= 0, as far as the
// bound rises.
double CSpectrumFit::RaiseMultipliers(const Factor& f, std::vector<double>& u) const
{
    const int n = f.n;
    double cost = 0.0;
    std::vector<double> hg(n), step(n), ls(n), lower(n, 0.0), upper(n, 0.0);
    for (int s = 0; s < kMultiplierSteps; ++s) {
        hg = u;
        Forward(f, hg, 0);
        Backward(f, hg);
        // Each one's amount there is x - hg: below 0, or above 0 with a lower multiplier raised, it moves that
        // one (step = -amount); past its cap, or below it with an upper one raised, that one (step = cap -
        // amount, the multiplier moving by -step). alpha is held where a raised one would fall below 0.
        double squared = 0.0, distance = 0.0, most = std::numeric_limits<double>::infinity();
        for (int i = 0; i < n; ++i) {
            const int j = f.order[i];
            const double amount = m_x[j] - hg[i];
            step[i] = 0.0;
            if (m_signed[j])
                continue;
            if (amount < 0.0 || lower[i] > 0.0) {
                step[i] = -amount;
                distance += step[i] * m_x[j];
                if (step[i] < 0.0)
                    most = std::min(most, lower[i] / -step[i]);
            } else if (amount > m_upper[j] || upper[i] > 0.0) {
                step[i] = m_upper[j] - amount;
                distance += step[i] * (m_x[j] - m_upper[j]);
                if (step[i] > 0.0)
                    most = std::min(most, upper[i] / step[i]);
            }
            squared += step[i] * step[i];
        }
        ls = step;
        Forward(f, ls, 0);
        const double curvature = DotFrom(ls, ls, 0);   // step.H^-1.step
        if (!(squared > 0.0) || !(curvature > 0.0))
            break;
        // The bound along the step rises by 2 alpha |step|^2 less alpha^2 of its curvature. A rise far under
        // the chi-square unit the bound is used with is not worth another step.
        const double alpha = std::min(squared / curvature, most);
        for (int i = 0; i < n; ++i) {
            u[i] -= alpha * step[i];
            if (lower[i] > 0.0 || (step[i] > 0.0 && m_x[f.order[i]] - hg[i] < 0.0))
                lower[i] = std::max(0.0, lower[i] + alpha * step[i]);
            else if (step[i] != 0.0)
                upper[i] = std::max(0.0, upper[i] - alpha * step[i]);
        }
        cost += 2.0 * alpha * distance;
        const double rise = alpha * (2.0 * squared - alpha * curvature);
        if (rise < kLeastRise)
            break;
    }
    return cost;
}

// The columns of L^-1 at the given rows, and (H^-1) over those rows from their products, (L^-1 E)^T (L^-1 E),
// e x e by rows, both triangles.
std::vector<double> CSpectrumFit::InverseBlock(const Factor& f, const std::vector<int>& rows,
                                               std::vector<std::vector<double>>& columns)
{
    const int e = static_cast<int>(rows.size());
    columns.assign(e, std::vector<double>(f.n, 0.0));
    std::vector<double> block(static_cast<size_t>(e) * e);
    for (int a = 0; a < e; ++a) {
        columns[a][rows[a]] = 1.0;
        Forward(f, columns[a], rows[a]);
        for (int b = 0; b <= a; ++b)
            block[a * e + b] = block[b * e + a] = DotFrom(columns[a], columns[b], std::max(rows[a], rows[b]));
    }
    return block;
}

// A capped component's amount lies in [0, cap] whatever the data say: its spread is the data's Gaussian for
// it (with the others held where they are) cut to that interval. Held at a cap the data pull hard against it
// is all but fixed; free far from either bound, it is free; in between, and at a cap the data barely press
// on, it weighs in as a prior on the amount whose width leaves it the cut Gaussian's deviation. So a sum's
// variance moves smoothly as a component reaches its cap, where holding it fixed there made it jump (a
// silicon K step at its cap and free beside it halved and doubled Al Ka's deviation).
CSpectrumFit::CutPriors CSpectrumFit::PriorsOfCaps(const Factor& f, const std::vector<int>& index,
                                                   const std::vector<int>& capped) const
{
    const int e = static_cast<int>(capped.size());
    CutPriors out;
    std::vector<int> rows(e);
    for (int a = 0; a < e; ++a)
        rows[a] = index[capped[a]];
    const std::vector<double> c = InverseBlock(f, rows, out.columns);
    // Each one's precision with the others held: the diagonal of ((H^-1)_BB)^-1, |L_C^-1 e_a|^2.
    std::vector<double> lc = c, precision(e);
    const bool inverse = FactorDense(lc, e);
    for (int a = 0; a < e; ++a) {
        std::vector<double> unit(e, 0.0);
        unit[a] = 1.0;
        precision[a] = inverse ? ForwardSquared(lc, e, unit) : 1.0 / c[a * e + a];
    }
    // Its prior's variance, so that its deviation with the others held is the cut Gaussian's: the data's
    // Gaussian stands about the amount the gradient at the cap or in between points to.
    std::vector<double> prior;
    for (int a = 0; a < e; ++a) {
        const int j = capped[a];
        const double sigma = 1.0 / std::sqrt(precision[a]);
        const double centre = m_x[j] + (m_b[j] - m_hx[j]) / precision[a];
        const double share = CutNormalVarianceShare(-centre / sigma, (m_upper[j] - centre) / sigma);
        if (share < 1.0 - kTiny) {
            out.held.push_back(a);
            prior.push_back(share / ((1.0 - share) * precision[a]));
        }
    }
    const int k = static_cast<int>(out.held.size());
    out.factor.resize(static_cast<size_t>(k) * k);
    for (int a = 0; a < k; ++a)
        for (int b = 0; b <= a; ++b)
            out.factor[a * k + b] = c[out.held[a] * e + out.held[b]] + (a == b ? prior[a] : 0.0);
    out.bFactored = FactorDense(out.factor, k);
    return out;
}

// With the priors P on the capped components B, by the Woodbury identity
// var = s.H^-1.s - w_B.(P^-1 + (H^-1)_BB)^-1.w_B, w = H^-1 s, H over the free and the capped components.
std::vector<double> CSpectrumFit::Variances(const std::vector<std::vector<std::pair<int, double>>>& sums,
                                            const std::vector<int>& alsoFree) const
{
    std::vector<int> free, capped;
    for (int j = 0; j < GetCount(); ++j) {
        const bool cut = std::isfinite(m_upper[j]) && j < static_cast<int>(m_on.size()) && m_on[j] &&
                         m_diag[j] > 0.0 && m_x[j] > 0.0;
        if (cut || (j < static_cast<int>(m_free.size()) && m_free[j]) ||
            std::find(alsoFree.begin(), alsoFree.end(), j) != alsoFree.end())
            free.push_back(j);
        if (cut)
            capped.push_back(j);
    }
    const Factor& f = FactorFree(free);
    const int n = f.n;
    std::vector<int> index(GetCount(), -1);
    for (int i = 0; i < n; ++i)
        index[f.order[i]] = i;
    const CutPriors priors = PriorsOfCaps(f, index, capped);
    const int k = static_cast<int>(priors.held.size());
    std::vector<double> result;
    result.reserve(sums.size());
    std::vector<double> u(n), w(k);
    for (const auto& sum : sums) {
        // s.H^-1.s = |L^-1 s|^2.
        std::fill(u.begin(), u.end(), 0.0);
        int lowest = n;
        for (const auto& [j, weight] : sum)
            if (index[j] >= 0) {
                u[index[j]] += weight;
                lowest = std::min(lowest, index[j]);
            }
        Forward(f, u, lowest);
        double v = DotFrom(u, u, lowest);
        if (priors.bFactored && k > 0) {
            // w_b = (L^-1 e_b).(L^-1 s).
            for (int a = 0; a < k; ++a) {
                const int b = priors.held[a];
                w[a] = DotFrom(priors.columns[b], u, std::max(lowest, index[capped[b]]));
            }
            v -= ForwardSquared(priors.factor, k, w);
        }
        result.push_back(std::max(v, 0.0));
    }
    return result;
}

std::vector<double> CSpectrumFit::Model(const std::vector<int>& components) const
{
    std::vector<double> model(m_counts.size(), 0.0);
    for (int j : components) {
        const Component& c = m_components[j];
        for (size_t k = 0; k < c.values.size(); ++k)
            model[c.nFirst - m_nFirst + k] += m_x[j] * c.values[k];
    }
    return model;
}

std::vector<double> CSpectrumFit::Pulls(const std::vector<int>& components) const
{
    std::vector<double> pulls = Model(components);
    for (size_t i = 0; i < pulls.size(); ++i) {
        const double r = m_counts[i] - pulls[i];
        pulls[i] = r * r * m_weights[i];
    }
    return pulls;
}
