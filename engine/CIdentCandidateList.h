#pragma once

#include <vector>

// One peak found in a measured spectrum, with the candidate elements that the identification
// matched to it.
class CIdentCandidateList {
public:
    CIdentCandidateList() = default;
    CIdentCandidateList(const CIdentCandidateList&) = default;
    // Copies the peak values only: the target keeps its own candidates.
    CIdentCandidateList& operator=(const CIdentCandidateList& other);

    void Add(int nCandidate, int nValue, double dScore, double dValue2);
    void RemoveAll();
    int GetCandidateCount() const { return static_cast<int>(m_candidates.size()); }
    // Clearing keeps the index, channel and edges.
    void Clear();

    int m_nIndex = 0;
    int m_nChannel = 0;
    double m_dEnergy = 0.0;       // keV
    double m_dLeftEnergy = 0.0;   // keV
    double m_dRightEnergy = 0.0;  // keV
    double m_dEnergy2 = 0.0;      // keV
    double m_dArea = 0.0;
    double m_dFurther[5] = {};

    std::vector<int> m_candidates;   // position in the detector's candidate list
    std::vector<int> m_values;
    std::vector<double> m_scores;
    std::vector<double> m_values2;
};
