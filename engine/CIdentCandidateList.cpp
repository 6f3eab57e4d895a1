#include "engine/CIdentCandidateList.h"

CIdentCandidateList& CIdentCandidateList::operator=(const CIdentCandidateList& other)
{
    m_nIndex = other.m_nIndex;
    m_nChannel = other.m_nChannel;
    m_dEnergy = other.m_dEnergy;
    m_dLeftEnergy = other.m_dLeftEnergy;
    m_dRightEnergy = other.m_dRightEnergy;
    m_dEnergy2 = other.m_dEnergy2;
    m_dArea = other.m_dArea;
    for (int i = 0; i < 5; ++i)
        m_dFurther[i] = other.m_dFurther[i];
    return *this;
}

void CIdentCandidateList::Add(int nCandidate, int nValue, double dScore, double dValue2)
{
    m_candidates.push_back(nCandidate);
    m_values.push_back(nValue);
    m_scores.push_back(dScore);
    m_values2.push_back(dValue2);
}

void CIdentCandidateList::RemoveAll()
{
    m_candidates.clear();
    m_values.clear();
    m_scores.clear();
    m_values2.clear();
}

void CIdentCandidateList::Clear()
{
    m_dEnergy = 0.0;
    m_dArea = 0.0;
    m_dFurther[0] = 0.0;
    RemoveAll();
}
