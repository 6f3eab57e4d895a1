#include "engine/CSpectrumFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A held component is freed when its gradient, over its own deviation (1 / sqrt of its diagonal
// term), exceeds this: freeing it would lower the chi-square by less than this squared otherwise.
constexpr double kPull = 0.1;
constexpr int kMaxOuter = 100;
// Ridge of the normal equations, relative to each diagonal term: far below any counting noise.
constexpr double kRidge = 1e-10;
constexpr double kTiny = 1e-12;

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
    m_x.clear();
}

int CSpectrumFit::Add(Component c)
{
    // Keep only the part over the fitted channels.
    const int from = std::max(c.nFirst, m_nFirst);
    const int to = std::min(c.nFirst + static_cast<int>(c.values.size()) - 1, m_nLast);
    Component kept;
    kept.nFirst = from;
    if (to >= from)
        kept.values.assign(c.values.begin() + (from - c.nFirst), c.values.begin() + (to - c.nFirst + 1));
    m_components.push_back(std::move(kept));
    return GetCount() - 1;
}

void CSpectrumFit::Replace(int nComponent, Component c)
{
    const int index = Add(std::move(c));
    m_components[nComponent] = std::move(m_components[index]);
    m_components.pop_back();
}

void CSpectrumFit::Reweight(const std::vector<double>& variances, const std::vector<char>& used)
{
    m_dDataChi = 0.0;
    for (size_t i = 0; i < m_counts.size() && i < variances.size(); ++i) {
        const double v = variances[i];
        m_weights[i] = v > 0.0 && std::isfinite(v) ? 1.0 / v : 1.0;
        m_dDataChi += m_weights[i] * m_counts[i] * m_counts[i];
    }
    Prepare(used);
}

void CSpectrumFit::Prepare(const std::vector<char>& used)
{
    const int m = GetCount();
    const auto unused = [&used](int j) { return j < static_cast<int>(used.size()) && !used[j]; };
    m_b.assign(m, 0.0);
    m_h.assign(m, {});
    m_diag.assign(m, 0.0);
    m_x.resize(m, 0.0);
    m_hx.assign(m, 0.0);
    for (int j = 0; j < m; ++j) {
        const Component& c = m_components[j];
        if (unused(j)) {
            m_x[j] = 0.0;
            continue;
        }
        for (size_t k = 0; k < c.values.size(); ++k) {
            const int i = c.nFirst + static_cast<int>(k) - m_nFirst;
            m_b[j] += c.values[k] * m_weights[i] * m_counts[i];
        }
    }
    // The runs of nonzero values of each component: a series' lines lie apart, with nothing between.
    std::vector<std::vector<std::pair<int, int>>> runs(m);
    for (int j = 0; j < m; ++j) {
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
    // Pairs that overlap, found in the order of their first channels.
    std::vector<int> order(m);
    for (int j = 0; j < m; ++j)
        order[j] = j;
    std::sort(order.begin(), order.end(), [this](int a, int b) { return m_components[a].nFirst < m_components[b].nFirst; });
    for (int p = 0; p < m; ++p) {
        const int a = order[p];
        if (unused(a))
            continue;
        const Component& ca = m_components[a];
        const int endA = ca.nFirst + static_cast<int>(ca.values.size());
        for (int q = p; q < m && m_components[order[q]].nFirst < endA; ++q) {
            const int b = order[q];
            if (unused(b))
                continue;
            const Component& cb = m_components[b];
            double s = 0.0;
            for (const auto& [fromA, toA] : runs[a])
                for (const auto& [fromB, toB] : runs[b]) {
                    const int from = std::max(fromA, fromB), to = std::min(toA, toB);
                    for (int ch = from; ch < to; ++ch)
                        s += ca.values[ch - ca.nFirst] * cb.values[ch - cb.nFirst] * m_weights[ch - m_nFirst];
                }
            if (s == 0.0)
                continue;
            if (a == b) {
                m_diag[a] = s;
            } else {
                m_h[a].push_back({b, s});
                m_h[b].push_back({a, s});
            }
        }
    }
}

std::vector<double> CSpectrumFit::SolveFree(const std::vector<int>& free) const
{
    // Least squares over the free components alone, the others held at 0.
    const Factor f = FactorFree(free);
    const int n = f.n;
    std::vector<double> z(n);
    for (int a = 0; a < n; ++a)
        z[a] = m_b[f.order[a]];
    for (int i = 0; i < n; ++i) {
        double s = z[i];
        for (int k = f.first[i]; k < i; ++k)
            s -= f.At(i, k) * z[k];
        z[i] = s / f.At(i, i);
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = z[i];
        for (int k = i + 1; k < n; ++k)
            if (f.first[k] <= i)
                s -= f.At(k, i) * z[k];
        z[i] = s / f.At(i, i);
    }
    // Back in the order of free.
    std::vector<double> result(n);
    for (int a = 0; a < n; ++a)
        result[a] = z[f.position[a]];
    return result;
}

// The normal equations of the free components, Cholesky-factored. The components are ordered by their
// last channel, so that each row starts at its first overlapping component and the factor keeps within
// that envelope: every component between that one and the row ends within the row's span too, and a
// component over the whole spectrum (the pile-up) comes last instead of widening every row after it. A
// component that the others reproduce exactly is held finite by a ridge far below any counting noise.
CSpectrumFit::Factor CSpectrumFit::FactorFree(const std::vector<int>& free) const
{
    Factor f;
    f.n = static_cast<int>(free.size());
    const int n = f.n;
    std::vector<int> sorted(n);
    for (int a = 0; a < n; ++a)
        sorted[a] = a;
    const auto end = [&](int a) {
        const Component& c = m_components[free[a]];
        return c.nFirst + static_cast<int>(c.values.size());
    };
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) { return end(a) < end(b); });
    f.order.resize(n);
    f.position.resize(n);
    std::vector<int> index(GetCount(), -1);
    for (int i = 0; i < n; ++i) {
        f.order[i] = free[sorted[i]];
        f.position[sorted[i]] = i;
        index[f.order[i]] = i;
    }
    // Each row is kept from its first overlapping component to the diagonal (a skyline): the factor
    // stays within that envelope.
    f.first.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        int first = i;
        for (const auto& [k, h] : m_h[f.order[i]])
            if (index[k] >= 0 && index[k] < i)
                first = std::min(first, index[k]);
        f.first[i] = first;
    }
    f.offset.assign(n + 1, 0);
    for (int i = 0; i < n; ++i)
        f.offset[i + 1] = f.offset[i] + static_cast<size_t>(i - f.first[i] + 1);
    f.l.assign(f.offset[n], 0.0);
    for (int i = 0; i < n; ++i) {
        const int j = f.order[i];
        f.At(i, i) = m_diag[j] * (1.0 + kRidge);
        for (const auto& [k, h] : m_h[j])
            if (index[k] >= 0 && index[k] < i)
                f.At(i, index[k]) = h;
    }
    for (int j = 0; j < n; ++j) {
        double d = f.At(j, j);
        for (int k = f.first[j]; k < j; ++k)
            d -= f.At(j, k) * f.At(j, k);
        d = std::max(d, kRidge * f.At(j, j));
        f.At(j, j) = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            if (f.first[i] > j)
                continue;
            double s = f.At(i, j);
            for (int k = std::max(f.first[i], f.first[j]); k < j; ++k)
                s -= f.At(i, k) * f.At(j, k);
            f.At(i, j) = s / f.At(j, j);
        }
    }
    return f;
}

void CSpectrumFit::UpdateProducts()
{
    std::fill(m_hx.begin(), m_hx.end(), 0.0);
    for (int j = 0; j < GetCount(); ++j) {
        const double x = m_x[j];
        if (x == 0.0)
            continue;
        m_hx[j] += m_diag[j] * x;
        for (const auto& [k, h] : m_h[j])
            m_hx[k] += h * x;
    }
}

// Non-negative least squares by active sets (Lawson and Hanson), warm-started from the amounts found
// before: the free components are solved exactly; one that would turn negative is walked back to 0
// and held; then every held component whose gradient still pulls it up is freed, until none does.
void CSpectrumFit::Solve(const std::vector<char>& enabled)
{
    const int m = GetCount();
    const auto on = [&](int j) { return (enabled.empty() || enabled[j]) && m_diag[j] > 0.0; };
    std::vector<char> isFree(m, 0);
    for (int j = 0; j < m; ++j) {
        if (!on(j) || !(m_x[j] > 0.0))
            m_x[j] = 0.0;
        isFree[j] = m_x[j] > 0.0;
    }
    std::vector<int> batch;
    for (int outer = 0; outer < kMaxOuter; ++outer) {
        for (int inner = 0; inner <= m; ++inner) {
            std::vector<int> free;
            for (int j = 0; j < m; ++j)
                if (isFree[j])
                    free.push_back(j);
            if (free.empty())
                break;
            const std::vector<double> z = SolveFree(free);
            double alpha = 1.0;
            for (size_t a = 0; a < free.size(); ++a)
                if (!(z[a] > 0.0)) {
                    const double x = m_x[free[a]];
                    alpha = std::min(alpha, x > 0.0 ? x / (x - z[a]) : 0.0);
                }
            bool dropped = false;
            for (size_t a = 0; a < free.size(); ++a) {
                const int j = free[a];
                m_x[j] += alpha * (z[a] - m_x[j]);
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
        }
        UpdateProducts();
        // Free the held components whose gradient pulls them up by more than a trifle of their own
        // deviation: all at once, or the strongest alone after a round in which a batch came to nothing.
        int strongest = -1;
        double strongestPull = kPull;
        std::vector<int> pulled;
        for (int j = 0; j < m; ++j) {
            if (isFree[j] || !on(j))
                continue;
            const double pull = (m_b[j] - m_hx[j]) / std::sqrt(m_diag[j]);
            if (pull > kPull) {
                pulled.push_back(j);
                if (pull > strongestPull) {
                    strongestPull = pull;
                    strongest = j;
                }
            }
        }
        if (pulled.empty())
            break;
        const bool batchHeld = batch.empty() || std::any_of(batch.begin(), batch.end(), [&](int j) { return isFree[j]; });
        batch = batchHeld ? pulled : std::vector<int>{strongest};
        for (int j : batch)
            isFree[j] = 1;
    }
}

double CSpectrumFit::Gain(int nComponent) const
{
    if (!(m_diag[nComponent] > 0.0))
        return 0.0;
    const double g = std::max(0.0, m_b[nComponent] - m_hx[nComponent]);
    return g * g / m_diag[nComponent];
}

double CSpectrumFit::ChiSquare() const
{
    double s = m_dDataChi;
    for (int j = 0; j < GetCount(); ++j)
        s += m_x[j] * (m_hx[j] - 2.0 * m_b[j]);
    return s;
}

std::vector<double> CSpectrumFit::Variances(const std::vector<std::vector<std::pair<int, double>>>& sums) const
{
    std::vector<int> free;
    for (int j = 0; j < GetCount(); ++j)
        if (m_x[j] > 0.0)
            free.push_back(j);
    const Factor f = FactorFree(free);
    const int n = f.n;
    std::vector<int> index(GetCount(), -1);
    for (int i = 0; i < n; ++i)
        index[f.order[i]] = i;
    std::vector<double> result;
    result.reserve(sums.size());
    std::vector<double> u(n);
    for (const auto& sum : sums) {
        // var = s^T H^-1 s = |L^-1 s|^2.
        std::fill(u.begin(), u.end(), 0.0);
        int lowest = n;
        for (const auto& [k, w] : sum)
            if (index[k] >= 0) {
                u[index[k]] += w;
                lowest = std::min(lowest, index[k]);
            }
        double v = 0.0;
        for (int i = lowest; i < n; ++i) {
            double s = u[i];
            for (int k = std::max(lowest, f.first[i]); k < i; ++k)
                s -= f.At(i, k) * u[k];
            u[i] = s / f.At(i, i);
            v += u[i] * u[i];
        }
        result.push_back(v);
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
