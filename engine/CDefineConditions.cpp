#include "engine/CDefineConditions.h"

#include "physics/CElement.h"
#include "physics/CLine.h"

#include <algorithm>
#include <cmath>

namespace {

// The element entry of a line and the line as that entry holds it (the one whose minimum time factor is
// written).
CElement* ElementOf(const CLineIntensity& slot) { return slot.m_pLine ? slot.m_pLine->GetElement() : nullptr; }

CLine* MutableLine(const CLineIntensity& slot)
{
    CElement* e = ElementOf(slot);
    return e ? e->Line(slot.m_pLine->Index()) : nullptr;
}

// Required error over total share, 1 when either is not positive.
double ErrorScale(const CElement& e)
{
    const double v = e.m_dRequiredError, s = e.GetSumConc();
    return v > 0.0 && s > 0.0 ? v / s : 1.0;
}

bool Inside(double x, double lo, double hi) { return x > lo && x < hi; }

double RoundToTens(double x) { return std::floor(x / 10.0 + 0.5) * 10.0; }

}  // namespace

bool CDefineConditions::SetConditionsCount(int n)
{
    if (n <= 0)
        return true;
    m_lines.clear();
    m_conditions.assign(n, CMeasureCondition{});
    return true;
}

void CDefineConditions::SetLineCount(int n)
{
    if (n < 0)
        return;
    m_lines.resize(n, std::vector<CLineIntensity>(m_conditions.size()));
}

void CDefineConditions::DeleteLine(int nIndex)
{
    if (nIndex >= 0 && nIndex < GetLineCount())
        m_lines.erase(m_lines.begin() + nIndex);
}

void CDefineConditions::SetLineInfo(int nCondition, const CLine* pLine, double dWidth, double dLow, double dHigh,
                                    double dNet, double dBackground)
{
    if (nCondition < 0 || nCondition >= GetConditionsCount() || !pLine)
        return;
    CLineIntensity record;
    record.m_pLine = pLine;
    record.m_dWidth = dWidth;
    record.m_dLow = dLow;
    record.m_dHigh = dHigh;
    record.m_dNet = dNet;
    record.m_dBackground = dBackground;
    for (auto& line : m_lines) {
        const CLine* known = line[0].m_pLine;
        if (known && known->Number() == pLine->Number() && known->Index() == pLine->Index()) {
            line[nCondition] = record;
            return;
        }
    }
    if (!(dNet > 0.0))
        return;
    SetLineCount(GetLineCount() + 1);
    auto& line = m_lines.back();
    line[0] = record;
    if (nCondition > 0) {
        line[0].m_dNet = 0.0;
        line[0].m_dBackground = 0.0;
    }
    line[nCondition] = record;
}

CLineIntensity& CDefineConditions::GetLineInfo(int nCondition, int nLine)
{
    if (nLine < 0 || nLine >= GetLineCount() || nCondition < 0 || nCondition >= GetConditionsCount())
        return m_defaultSlot;
    return m_lines[nLine][nCondition];
}

CMeasureCondition& CDefineConditions::Conditions(int nIndex)
{
    return nIndex >= 0 && nIndex < GetConditionsCount() ? m_conditions[nIndex] : m_defaultCondition;
}

const CMeasureCondition& CDefineConditions::GetOptimalConditions(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetOptimalConditionsCount() ? m_results[nIndex] : m_defaultCondition;
}

bool CDefineConditions::HasLine(int nCondition, int nLine) const { return m_lines[nLine][nCondition].m_pLine; }

void CDefineConditions::SetMinimumTimeFactors()
{
    for (const auto& line : m_lines)
        if (CElement* e = ElementOf(line[0]))
            e->m_dMinTimeFactor = kLarge;
}

void CDefineConditions::SetTargetErrors()
{
    for (int l = 0; l < GetLineCount(); ++l) {
        CElement* e = ElementOf(m_lines[l][0]);
        if (!e)
            continue;
        double a = kLarge;
        for (int c = 0; c < GetConditionsCount(); ++c) {
            if (!HasLine(c, l))
                continue;
            const double r = m_lines[l][c].Statistics(1.0);
            if (r < a && r > 0.0)
                a = r;
        }
        if (e->m_dRequiredError > 0.0 && e->GetSumConc() > 0.0)
            a = e->m_dRequiredError / e->GetSumConc();
        if (e->m_dTargetRelError == 0.0 || e->m_dTargetRelError > a)
            e->m_dTargetRelError = a;
    }
}

void CDefineConditions::SetTimeFactors()
{
    for (int l = 0; l < GetLineCount(); ++l) {
        CElement* e = ElementOf(m_lines[l][0]);
        if (!e)
            continue;
        const double q = ErrorScale(*e);
        double d = kLarge;
        for (int c = 0; c < GetConditionsCount(); ++c) {
            if (!HasLine(c, l))
                continue;
            CLineIntensity& slot = m_lines[l][c];
            const double g = (slot.m_dRelError / q) * (slot.m_dRelError / q);
            slot.m_dTimeFactor = g;
            if (g < d && g > 0.0)
                d = g;
        }
        MutableLine(m_lines[l][0])->m_dAux = d;
        if (e->m_dMinTimeFactor == 0.0 || e->m_dMinTimeFactor > d)
            e->m_dMinTimeFactor = d;
    }
}

bool CDefineConditions::RemoveOneOverlap(int q)
{
    auto window = [this](int l) { return std::pair{m_lines[l][0].m_dLow, m_lines[l][0].m_dHigh}; };
    const auto [qLo, qHi] = window(q);
    std::vector<int> p{q};
    for (int r = q + 1; r < GetLineCount(); ++r) {
        const auto [rLo, rHi] = window(r);
        if (Inside(qLo, rLo, rHi) || (rHi > qHi && rLo < qHi) || Inside(rLo, qLo, qHi) || Inside(rHi, qLo, qHi))
            p.push_back(r);
    }
    bool deleted = false;
    while (p.size() > 1) {
        int worst = -1;
        double worstRatio = 0.0;
        for (size_t k = 0; k < p.size(); ++k) {
            const CLine* line = m_lines[p[k]][0].m_pLine;
            if (!line)
                continue;
            double m = 0.0;
            for (int o = 0; o < GetLineCount(); ++o) {
                const CLine* other = m_lines[o][0].m_pLine;
                if (o == p[k] || !other || other->Number() != line->Number())
                    continue;
                if (other->m_dAux != 0.0 && (m == 0.0 || other->m_dAux < m))
                    m = other->m_dAux;
            }
            // Without another line of the element the ratio is 0: an element's only line is never dropped.
            const double ratio = m > 0.0 ? line->m_dAux / m : 0.0;
            if (ratio > worstRatio) {
                worstRatio = ratio;
                worst = static_cast<int>(k);
            }
        }
        if (worst < 0) {
            p.erase(p.begin());
            continue;
        }
        // The set is worked on until one line is left: the lines after the deleted one move up.
        const int gone = p[worst];
        DeleteLine(gone);
        deleted = true;
        p.erase(p.begin() + worst);
        for (int& index : p)
            if (index > gone)
                --index;
    }
    return deleted;
}

void CDefineConditions::RemoveOverlaps()
{
    // After a deletion the scan starts again at line 1; every deletion shortens the list, so it ends.
    for (int q = 0; q < GetLineCount();)
        q = RemoveOneOverlap(q) ? 1 : q + 1;
}

void CDefineConditions::MergeSameElement()
{
    for (int a = 0; a < GetLineCount(); ++a) {
        const CLine* la = m_lines[a][0].m_pLine;
        if (!la)
            continue;
        for (int r = GetLineCount() - 1; r > a; --r) {
            const CLine* lr = m_lines[r][0].m_pLine;
            if (!lr || lr->Number() != la->Number())
                continue;
            for (int c = 0; c < GetConditionsCount(); ++c) {
                const CLineIntensity& from = m_lines[r][c];
                CLineIntensity& to = m_lines[a][c];
                if (from.m_dTimeFactor > 0.0 && (to.m_dTimeFactor == 0.0 || to.m_dTimeFactor > from.m_dTimeFactor))
                    to = from;
            }
            DeleteLine(r);
        }
    }
}

void CDefineConditions::BuildPairMatrix()
{
    const int n = GetLineCount();
    m_pairs.assign(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const CLineIntensity& si = m_lines[i][0];
            const CLineIntensity& sj = m_lines[j][0];
            if (!si.m_pLine || !sj.m_pLine || si.m_pLine->m_dAux == 0.0 || sj.m_pLine->m_dAux == 0.0)
                continue;
            double best = kLarge;
            for (int c = 0; c < GetConditionsCount(); ++c) {
                const double ti = m_lines[i][c].m_dTimeFactor, tj = m_lines[j][c].m_dTimeFactor;
                if (ti != 0.0 && tj != 0.0)
                    best = std::min(best, std::max(ti, tj));
            }
            const double sum = ElementOf(si)->m_dMinTimeFactor + ElementOf(sj)->m_dMinTimeFactor;
            Pair(i, j) = Pair(j, i) = sum > 0.0 ? best / sum : 0.0;
        }
}

void CDefineConditions::BuildGroups()
{
    const int n = GetLineCount();
    m_groups.clear();
    int bi = -1, bj = -1;
    double best = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (bi < 0 || Pair(i, j) > best) {
                best = Pair(i, j);
                bi = i;
                bj = j;
            }
    if (n == 0)
        return;   // no line, no group: an empty group would yield a default condition as a result
    if (bi < 0 || best < 2.0) {
        std::vector<int> all(n);
        for (int i = 0; i < n; ++i)
            all[i] = i;
        m_groups.push_back(all);
        return;
    }
    Pair(bi, bj) = Pair(bj, bi) = 0.0;
    std::vector<int> seeds{bi, bj};
    int third = -1;
    double thirdSum = 0.0;
    for (int k = 0; k < n; ++k)
        if (Pair(k, bi) >= 2.0 && Pair(k, bj) >= 2.0 && Pair(k, bi) + Pair(k, bj) > thirdSum) {
            thirdSum = Pair(k, bi) + Pair(k, bj);
            third = k;
        }
    if (third >= 0 && thirdSum > 2.0)
        seeds.push_back(third);
    for (int s : seeds)
        for (int j = 0; j < n; ++j)
            Pair(s, j) = 0.0;
    // A seed belongs to its own group: its zeroed row would otherwise leave it in none.
    for (int s : seeds)
        m_groups.push_back({s});
    for (int r = 0; r < n; ++r) {
        if (std::find(seeds.begin(), seeds.end(), r) != seeds.end())
            continue;
        int group = -1;
        double smallest = kLarge;
        for (size_t g = 0; g < seeds.size(); ++g) {
            const double v = Pair(r, seeds[g]);
            if (v > 0.0 && v < smallest) {
                smallest = v;
                group = static_cast<int>(g);
            }
        }
        if (group >= 0)
            m_groups[group].push_back(r);
    }
}

void CDefineConditions::Calculate(double dTotalTime, bool bFixed)
{
    m_dTotalTime = dTotalTime <= 100.0 || !std::isfinite(dTotalTime) ? 100.0 : dTotalTime;
    SetMinimumTimeFactors();
    SetTargetErrors();
    SetTimeFactors();
    RemoveOverlaps();
    MergeSameElement();
    BuildPairMatrix();
    BuildGroups();
    CalcGroupConditions(m_dTotalTime, bFixed);
}

void CDefineConditions::CalcGroupConditions(double dTotalTime, bool bFixed)
{
    for (const auto& line : m_lines)
        if (CElement* e = ElementOf(line[0])) {
            e->m_dLineWidth = line[0].m_dWidth;
            e->m_dWindowLow = line[0].m_dLow;
            e->m_dWindowHigh = line[0].m_dHigh;
        }
    m_results.assign(m_groups.size(), CMeasureCondition{});
    double sum = 0.0;
    for (size_t g = 0; g < m_groups.size(); ++g) {
        const std::vector<int>& group = m_groups[g];
        int chosen = -1;
        double chosenTime = 0.0;
        for (int c = 0; c < GetConditionsCount(); ++c) {
            double h = 0.0;
            bool usable = true;
            for (int l : group) {
                usable = usable && m_lines[l][c].m_dTimeFactor != 0.0;
                h = std::max(h, m_lines[l][c].m_dTimeFactor);
            }
            if (usable && (chosen < 0 || (h < chosenTime && h > 0.0))) {
                chosen = c;
                chosenTime = h;
            }
        }
        if (chosen < 0 || group.empty())
            continue;
        CMeasureCondition& result = m_results[g];
        result = m_conditions[chosen];
        result.m_dTime = chosenTime;
        result.m_nOptimal = 1;
        double top = 0.0;
        for (int l : group) {
            const CLineIntensity& slot = m_lines[l][chosen];
            CElement* e = ElementOf(slot);
            if (!e)
                continue;
            const double share = e->GetSumConc();
            e->m_pAnalyticalLine = MutableLine(slot);
            e->m_dNet = slot.m_dNet;
            e->m_dBackground = slot.m_dBackground;
            e->m_dThreeSigma = slot.m_dThreeSigma * share;
            e->m_dRelError = slot.m_dRelError * share;
            e->m_dRelDetectionLimit = slot.m_dRelDetectionLimit * share;
            e->m_dLineWidth = slot.m_dWidth;
            e->m_dWindowLow = slot.m_dLow;
            e->m_dWindowHigh = slot.m_dHigh;
            e->m_dRangeLow = slot.m_dLow;
            e->m_dRangeHigh = slot.m_dHigh;
            top = std::max(top, slot.m_dHigh);
        }
        result.m_nRange = m_ranges.RangeOf(top);
        sum += chosenTime;
    }
    // A fixed total with no time to share out scales nothing.
    if (!(bFixed && !(sum > 0.0))) {
        for (size_t j = 0; j < m_results.size(); ++j) {
            CMeasureCondition& result = m_results[j];
            // A group without a result has no time to scale its statistics by.
            if (!(result.m_dTime > 0.0))
                continue;
            double d = 0.0;
            if (bFixed) {
                result.m_dTime *= dTotalTime / sum;
                d = dTotalTime / sum;
            } else {
                d = result.m_dTime / dTotalTime;
            }
            if (!(d > 0.0))
                continue;
            const double t = result.m_dTime;
            for (int l : m_groups[j])
                if (CElement* e = ElementOf(m_lines[l][0])) {
                    e->m_nMode = static_cast<int>(j);
                    e->m_dNet *= t;
                    e->m_dBackground *= t;
                    e->m_dThreeSigma *= std::sqrt(t);
                    e->m_dRelError /= std::sqrt(t);
                    e->m_dRelDetectionLimit /= std::sqrt(t);
                }
        }
    }
    for (CMeasureCondition& result : m_results) {
        result.m_dCurrent = RoundToTens(result.m_dCurrent);
        if (!bFixed)
            result.m_dTime = RoundToTens(result.m_dTime);
    }
}
