#pragma once

#include "engine/CLineIntensity.h"
#include "engine/CMeasureCondition.h"
#include "engine/CSpectrumRanges.h"

#include <cstddef>
#include <vector>

class CLine;

// The choice of measurement conditions for a set of analytical lines: from each line's model net and
// background at every candidate condition it works out how long each line must be counted to reach the
// error its element asks for, drops lines that overlap where a cheaper line of the same element exists,
// merges the lines of one element, splits the lines into at most three groups that are expensive to
// measure together, and picks for each group the candidate with the shortest counting time.
class CDefineConditions {
public:
    explicit CDefineConditions(const CSpectrumRanges& ranges) : m_ranges(ranges) {}
    virtual ~CDefineConditions() = default;

    // n <= 0 changes nothing; otherwise n default candidates and no lines.
    bool SetConditionsCount(int n);
    int GetConditionsCount() const { return static_cast<int>(m_conditions.size()); }
    void SetLineCount(int n);
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    void DeleteLine(int nIndex);
    void SetLineInfo(int nCondition, const CLine* pLine, double dWidth, double dLow, double dHigh, double dNet,
                     double dBackground);
    // Bad indexes give the default slot or condition.
    CLineIntensity& GetLineInfo(int nCondition, int nLine);
    CMeasureCondition& Conditions(int nIndex);

    // Total time in s; with bFixed the result times add up to it.
    void Calculate(double dTotalTime, bool bFixed);
    void CalcGroupConditions(double dTotalTime, bool bFixed);
    const CMeasureCondition& GetOptimalConditions(int nIndex) const;
    int GetOptimalConditionsCount() const { return static_cast<int>(m_results.size()); }
    const std::vector<std::vector<int>>& Groups() const { return m_groups; }
    double GetTotalTime() const { return m_dTotalTime; }

private:
    static constexpr double kLarge = 1000000.0;

    bool HasLine(int nCondition, int nLine) const;
    void SetMinimumTimeFactors();
    void SetTargetErrors();
    void SetTimeFactors();
    void RemoveOverlaps();
    bool RemoveOneOverlap(int q);
    void MergeSameElement();
    void BuildPairMatrix();
    void BuildGroups();
    double Pair(int i, int j) const { return m_pairs[static_cast<std::size_t>(i) * GetLineCount() + j]; }
    double& Pair(int i, int j) { return m_pairs[static_cast<std::size_t>(i) * GetLineCount() + j]; }

    std::vector<CMeasureCondition> m_conditions;
    CMeasureCondition m_defaultCondition;
    std::vector<std::vector<CLineIntensity>> m_lines;   // line -> one slot per candidate condition
    CLineIntensity m_defaultSlot;
    double m_dTotalTime = 100.0;
    std::vector<double> m_pairs;                          // line count x line count
    std::vector<std::vector<int>> m_groups;
    std::vector<CMeasureCondition> m_results;
    CSpectrumRanges m_ranges;
};
