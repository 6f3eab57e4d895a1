#include "engine/CXraySource.h"

#include "engine/CSample.h"
#include "engine/CXrayTube.h"

CXraySource::CXraySource() { m_empty.Initialize(1); }

CXraySource::CXraySource(const CXraySource& other) : CXraySource() { *this = other; }

CXraySource::~CXraySource() = default;

CXraySource& CXraySource::operator=(const CXraySource& other)
{
    if (this == &other)
        return *this;
    if (other.m_pTube)
        SetTube(*other.m_pTube);
    else
        m_pTube.reset();
    if (other.m_pTarget)
        SetTarget(*other.m_pTarget);
    else
        m_pTarget.reset();
    m_nSelectSource = other.m_nSelectSource;
    return *this;
}

void CXraySource::SetTube(const CXrayTube& tube)
{
    if (!m_pTube)
        m_pTube = std::make_unique<CXrayTube>();
    *m_pTube = tube;
}

void CXraySource::SetTarget(const CSample& target)
{
    if (!m_pTarget)
        m_pTarget = std::make_unique<CSample>();
    *m_pTarget = target;
}

CXrayTube* CXraySource::Tube() const { return m_nSelectSource == 1 ? m_pTube.get() : nullptr; }

CSample* CXraySource::Target() const { return m_nSelectSource == 2 ? m_pTarget.get() : nullptr; }

std::vector<const CElement*> CXraySource::GetElements() const
{
    if (const CXrayTube* tube = Tube())
        return tube->GetElements();
    if (const CSample* target = Target())
        return target->GetElements();
    return {};
}

const CElement& CXraySource::GetSourceElement() const
{
    if (const CXrayTube* tube = Tube())
        return tube->GetAnode();
    if (const CSample* target = Target())
        return target->GetTargetElement();
    return m_empty;
}

void CXraySource::SetContEnergy(std::span<const double> energies)
{
    if (CXrayTube* tube = Tube())
        tube->SetContEnergy(energies);
    else if (CSample* target = Target())
        target->SetScatterArrays(energies);
}

int CXraySource::GetContIntens(std::span<double> out)
{
    if (CXrayTube* tube = Tube())
        return tube->GetContIntens(out);
    if (CSample* target = Target())
        return target->GetContIntens(out, false);
    return 0;
}

int CXraySource::GetLineCount()
{
    if (CXrayTube* tube = Tube())
        return tube->GetLineCount();
    if (CSample* target = Target())
        return target->CalcLines(true);
    return 0;
}

void CXraySource::GetLineEnergy(std::span<double> out)
{
    if (CXrayTube* tube = Tube())
        tube->GetLineEnergy(out);
    else if (CSample* target = Target())
        target->GetLineEnergy(out);
}

void CXraySource::GetLineIntens(std::span<double> out)
{
    if (CXrayTube* tube = Tube())
        tube->GetLineIntens(out);
    else if (CSample* target = Target())
        target->GetLineIntens(out);
}

void CXraySource::SelectFilter(int nIndex)
{
    if (CXrayTube* tube = Tube())
        tube->SelectFilter(nIndex);
}

void CXraySource::SelectTarget(int nIndex)
{
    if (CSample* target = Target())
        target->SelectSecondaryTarget(nIndex);
}

void CXraySource::SetAtmosphere(int nKind)
{
    if (CXrayTube* tube = Tube())
        tube->SetAtmosphere(nKind);
    else if (CSample* target = Target())
        target->SetAtmosphere(nKind);
}

void CXraySource::SetAnodeVoltage(double dKv)
{
    if (CXrayTube* tube = Tube())
        tube->SetVoltage(dKv);
    else if (CSample* target = Target())
        target->SetAnodeVoltage(dKv);
}

void CXraySource::SetAnodeCurrent(double dMicroAmp)
{
    if (CXrayTube* tube = Tube())
        tube->SetCurrent(dMicroAmp);
    else if (CSample* target = Target())
        target->SetAnodeCurrent(dMicroAmp);
}

double CXraySource::GetAnodeVoltage() const
{
    if (const CXrayTube* tube = Tube())
        return tube->GetVoltage();
    if (const CSample* target = Target())
        return target->GetAnodeVoltage();
    return 0.0;
}

double CXraySource::GetAnodeCurrent() const
{
    if (const CXrayTube* tube = Tube())
        return tube->GetCurrent();
    if (const CSample* target = Target())
        return target->GetAnodeCurrent();
    return 0.0;
}
