#include "engine/CSample.h"

#include "engine/CElementList.h"
#include "engine/CXrayTube.h"
#include "exchange/Finite.h"
#include "physics/CFormulaParser.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>

namespace {
using XrayPhysics::kFourPi;
constexpr double kInvFourPi = 1.0 / kFourPi;
constexpr double kGridGuard = 0.0001;    // keV kept clear of each break energy
}  // namespace

CSample::CSample()
{
    m_emptyCompound.SetElementCount(0);
    m_window.Initialize(4);
    m_nitrogen.Initialize(7);
    m_oxygen.Initialize(8);
    m_layer.Initialize(14);
}

CSample::CSample(const CSample& other) : CSample() { *this = other; }

CSample& CSample::operator=(const CSample& other)
{
    if (this == &other)
        return *this;
    m_compounds = other.m_compounds;
    m_entries = other.m_entries;
    BuildElementList();
    CopyGeometry(other);
    CalcCosecs();
    for (int i = 0; i < 3; ++i)
        m_sources[i] = other.m_sources[i];
    SetSelectSource(other.GetSelectSource());
    return *this;
}

void CSample::CopyGeometry(const CSample& other)
{
    m_dFurther1 = other.m_dFurther1;
    m_dDetectorDistance = other.m_dDetectorDistance;
    m_dFurther2 = other.m_dFurther2;
    m_dWindowThickness = other.m_dWindowThickness;
    m_dDetectorArea = other.m_dDetectorArea;
    m_nAtmosphere = other.m_nAtmosphere;
    m_dAirPath = other.m_dAirPath;
    m_dLayerThickness = other.m_dLayerThickness;
    m_dSampleIncidenceAngle = other.m_dSampleIncidenceAngle;
    m_dSampleEmergenceAngle = other.m_dSampleEmergenceAngle;
    m_dCosecIncidence = other.m_dCosecIncidence;
    m_dCosecEmergence = other.m_dCosecEmergence;
    m_dGeometryScale = other.m_dGeometryScale;
}

// ---- composition -------------------------------------------------------------------------------

void CSample::SetMoleculaCount(int n)
{
    m_elements.clear();
    m_compoundElement.clear();
    m_compounds.resize(std::max(n, 0));
}

CMolecula& CSample::Molecula(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetMoleculaCount())
        return m_emptyCompound;
    return m_compounds[nIndex];
}

const CMolecula& CSample::Molecula(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetMoleculaCount())
        return m_emptyCompound;
    return m_compounds[nIndex];
}

int CSample::CompoundElement(int nCompound) const
{
    if (nCompound < 0 || nCompound >= static_cast<int>(m_compoundElement.size()))
        return -1;
    return m_compoundElement[nCompound];
}

bool CSample::BuildElementList()
{
    for (auto& compound : m_compounds)
        compound.ConcMoleculaToElement();
    m_elements.clear();
    m_compoundElement.assign(m_compounds.size(), -1);
    const auto list = [&](CElement* element) {
        for (size_t i = 0; i < m_elements.size(); ++i)
            if (m_elements[i]->Number() == element->Number()) {
                m_elements[i]->m_aLinked.push_back(element);
                return static_cast<int>(i);
            }
        element->m_aLinked.clear();
        m_elements.push_back(element);
        return static_cast<int>(m_elements.size()) - 1;
    };
    for (size_t k = 0; k < m_compounds.size(); ++k)
        if (m_compounds[k].GetElementCount() > 0)
            m_compoundElement[k] = list(m_compounds[k].Element(0));
    for (auto& compound : m_compounds)
        for (int e = 1; e < compound.GetElementCount(); ++e)
            list(compound.Element(e));
    for (CElement* element : m_elements) {
        element->SumConc();
        element->SetAux(ScatterAngle());
    }
    m_prevContEnergy.clear();
    m_prevTubeLineEnergy.clear();
    return true;
}

void CSample::SetConditionIndex(int nIndex)
{
    for (auto& compound : m_compounds)
        if (compound.GetElementCount() > 0)
            compound.Element(0)->m_nMode = nIndex;
}

// ---- excitation --------------------------------------------------------------------------------

void CSample::SetSelectSource(int nKind)
{
    for (auto& source : m_sources)
        source.m_nSelectSource = nKind;
}

void CSample::SetTube(const CXrayTube& tube)
{
    for (auto& source : m_sources)
        source.SetTube(tube);
}

void CSample::SetTarget(const CSample& target)
{
    for (auto& source : m_sources)
        source.SetTarget(target);
}

void CSample::SelectFilter(int nIndex)
{
    for (auto& source : m_sources)
        source.SelectFilter(nIndex);
}

void CSample::SelectTarget(int nIndex)
{
    for (auto& source : m_sources)
        source.SelectTarget(nIndex);
}

void CSample::SetAnodeVoltage(double dKv)
{
    for (auto& source : m_sources)
        source.SetAnodeVoltage(dKv);
}

void CSample::SetAnodeCurrent(double dMicroAmp)
{
    for (auto& source : m_sources)
        source.SetAnodeCurrent(dMicroAmp);
}

void CSample::SetAtmosphere(int nKind)
{
    m_nAtmosphere = nKind;
    for (auto& source : m_sources)
        source.SetAtmosphere(nKind);
}

void CSample::CalcCosecs()
{
    if (m_dSampleIncidenceAngle > 0.0)
        m_dCosecIncidence = 1.0 / std::sin(XrayPhysics::Radians(m_dSampleIncidenceAngle));
    if (m_dSampleEmergenceAngle > 0.0)
        m_dCosecEmergence = 1.0 / std::sin(XrayPhysics::Radians(m_dSampleEmergenceAngle));
}

std::vector<const CElement*> CSample::GetElements() const
{
    auto list = m_sources[0].GetElements();
    list.insert(list.end(), m_elements.begin(), m_elements.end());
    return list;
}

const CElement& CSample::GetTargetElement() const
{
    for (const auto& compound : m_compounds)
        if (compound.GetElementCount() > 0 && compound.Element(0)->Concentration() > 0.0)
            return *compound.Element(0);
    if (!m_compounds.empty() && m_compounds[0].GetElementCount() > 0)
        return *m_compounds[0].Element(0);
    return *m_emptyCompound.Element(0);
}

// ---- grids -------------------------------------------------------------------------------------

int CSample::CalcLines(bool bSecondary)
{
    const double voltage = GetAnodeVoltage();
    if (voltage < 1.0)
        return 0;
    SetEdgeList(voltage);
    SetLineList(voltage);
    SetElemLineArrays();
    SetTubeContArrays(8);
    SetTubeLineArrays();
    m_bSecondary = bSecondary;
    if (m_bSecondary)
        CalcSecondary(false);
    return GetElemLineCount() + 2 * GetTubeLineCount();
}

void CSample::SetEdgeList(double dVoltage)
{
    m_edges.assign(1, dVoltage);
    for (const CElement* element : m_elements)
        element->EdgesBelow(dVoltage, m_edges);
    for (const CElement* element : m_sources[0].GetElements()) {
        const bool listed = std::any_of(m_elements.begin(), m_elements.end(),
                                        [&](const CElement* e) { return e->Number() == element->Number(); });
        if (!listed)
            element->EdgesBelow(dVoltage, m_edges);
    }
    if (m_edges.size() < 2)
        return;
    std::sort(m_edges.begin(), m_edges.end(), std::greater<>());
    m_edges.erase(std::unique(m_edges.begin(), m_edges.end()), m_edges.end());
}

void CSample::SetLineList(double dVoltage)
{
    std::vector<std::pair<CLine*, int>> lines;
    for (size_t e = 0; e < m_elements.size(); ++e) {
        std::vector<CLine*> own;
        m_elements[e]->LinesBelow(dVoltage, own);
        for (CLine* line : own)
            lines.emplace_back(line, static_cast<int>(e));
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first->Energy() > b.first->Energy(); });
    m_lines.clear();
    m_lineElement.clear();
    for (const auto& [line, element] : lines) {
        m_lines.push_back(line);
        m_lineElement.push_back(element);
    }
}

CSample::PathMu CSample::PathAt(double dEnergy) const
{
    return {m_nitrogen.MassAbsorb(dEnergy), m_oxygen.MassAbsorb(dEnergy), m_window.MassAbsorb(dEnergy),
            m_layer.MassAbsorb(dEnergy)};
}

void CSample::SetElemLineArrays()
{
    const int n = GetElemLineCount();
    m_elemLineEnergy.resize(n);
    m_elemLinePath.resize(n);
    for (int i = 0; i < n; ++i) {
        m_elemLineEnergy[i] = m_lines[i]->Energy();
        m_elemLinePath[i] = PathAt(m_elemLineEnergy[i]);
    }
    for (CElement* element : m_elements)
        element->SetMuElemLine(n, m_elemLineEnergy.data());
    m_elemLineMu.assign(n, 0.0);
}

void CSample::SetTubeContArrays(int nSteps)
{
    m_contEnergy.clear();
    m_contWeight.clear();
    for (size_t b = 0; b + 1 < m_edges.size(); ++b) {
        const double low = m_edges[b + 1] + kGridGuard;
        const double high = m_edges[b] - kGridGuard;
        const double step = (high - low) / nSteps;
        // From the top of the interval down, so that the whole grid falls from the voltage.
        for (int s = 0; s <= nSteps; ++s) {
            m_contEnergy.push_back(high - s * step);
            const double w = (s == 0 || s == nSteps) ? 1.0 : (s % 2 == 1 ? 4.0 : 2.0);
            m_contWeight.push_back(std::fabs(step) / 3.0 * w);
        }
    }
    const int n = GetTubeContCount();
    m_contSource.assign(n, 0.0);
    m_sources[0].SetContEnergy(m_contEnergy);
    m_sources[0].GetContIntens(m_contSource);
    for (CElement* element : m_elements)
        element->SetMuTubeCont(n, m_contEnergy.data());
    m_contMu.assign(n, 0.0);
}

void CSample::SetTubeLineArrays()
{
    const int n = std::max(m_sources[0].GetLineCount(), 0);
    m_tubeLineEnergy.assign(n, 0.0);
    m_tubeLineSource.assign(n, 0.0);
    m_sources[0].GetLineEnergy(m_tubeLineEnergy);
    m_sources[0].GetLineIntens(m_tubeLineSource);
    m_tubeLineShifted.resize(n);
    m_tubeLinePath.resize(n);
    m_tubeLinePathShifted.resize(n);
    for (int l = 0; l < n; ++l) {
        const double e = m_tubeLineEnergy[l];
        m_tubeLineShifted[l] = XrayPhysics::ComptonEnergy(e, ScatterAngle());
        m_tubeLinePath[l] = PathAt(e);
        m_tubeLinePathShifted[l] = PathAt(m_tubeLineShifted[l]);
    }
    for (CElement* element : m_elements) {
        element->SetMuTubeLine(n, m_tubeLineEnergy.data());
        element->SetMuTubeLineNoCoh(n, m_tubeLineShifted.data());
        element->SetSigmaTubeLine(n, m_tubeLineEnergy.data());
        element->SetSigmaTubeLineNoCoh(n, m_tubeLineEnergy.data());
    }
    m_tubeLineMu.assign(n, 0.0);
    m_tubeLineMuShifted.assign(n, 0.0);
    m_tubeLineSigmaCoh.assign(n, 0.0);
    m_tubeLineSigmaNoCoh.assign(n, 0.0);
    m_tubeLineCoh.assign(n, 0.0);
    m_tubeLineNoCoh.assign(n, 0.0);
    UpdateTotals();
}

void CSample::SetScatterArrays(std::span<const double> energies)
{
    const int n = static_cast<int>(energies.size());
    const double cosTheta = std::cos(XrayPhysics::Radians(ScatterAngle()));
    m_scatEnergy.assign(energies.begin(), energies.end());
    m_scatRatio.resize(n);
    m_scatPreEnergy.resize(n);
    m_scatPath.resize(n);
    for (int i = 0; i < n; ++i) {
        const double e = energies[i];
        const double b = 1.0 + (e / XrayPhysics::kElectronRestKeV) * (cosTheta - 1.0);
        m_scatRatio[i] = b;
        m_scatPreEnergy[i] = b > 0.0 ? e / b : 0.0;
        m_scatPath[i] = PathAt(e);
    }
    m_scatCohSource.assign(n, 0.0);
    m_scatNoCohSource.assign(n, 0.0);
    m_sources[1].SetContEnergy(m_scatEnergy);
    m_sources[1].GetContIntens(m_scatCohSource);
    m_sources[2].SetContEnergy(m_scatPreEnergy);
    m_sources[2].GetContIntens(m_scatNoCohSource);
    for (CElement* element : m_elements) {
        element->SetMuTubeContCoh(n, m_scatEnergy.data());
        element->SetSigmaTubeContCoh(n, m_scatEnergy.data());
        element->SetMuTubeContPreNoCoh(n, m_scatPreEnergy.data());
        element->SetSigmaTubeContPreNoCoh(n, m_scatPreEnergy.data());
    }
    m_scatMu.assign(n, 0.0);
    m_scatSigmaCoh.assign(n, 0.0);
    m_scatPreMu.assign(n, 0.0);
    m_scatSigmaNoCoh.assign(n, 0.0);
    m_scatCoh.assign(n, 0.0);
    m_scatNoCoh.assign(n, 0.0);
    UpdateTotals();
}

void CSample::UpdateTotals()
{
    for (CElement* element : m_elements)
        element->SumConc();
    const auto total = [&](std::vector<double>& sum, auto getter) {
        for (size_t i = 0; i < sum.size(); ++i) {
            double s = 0.0;
            for (const CElement* element : m_elements)
                if (element->GetSumConc() != 0.0)
                    s += (element->*getter)(static_cast<int>(i), true);
            sum[i] = s;
        }
    };
    total(m_contMu, &CElement::MuTubeCont);
    total(m_tubeLineMu, &CElement::MuTubeLine);
    total(m_tubeLineMuShifted, &CElement::MuTubeLineNoCoh);
    total(m_tubeLineSigmaCoh, &CElement::SigmaTubeLine);
    total(m_tubeLineSigmaNoCoh, &CElement::SigmaTubeLineNoCoh);
    total(m_elemLineMu, &CElement::MuElemLine);
    total(m_scatMu, &CElement::MuTubeContCoh);
    total(m_scatSigmaCoh, &CElement::SigmaTubeContCoh);
    total(m_scatPreMu, &CElement::MuTubeContPreNoCoh);
    total(m_scatSigmaNoCoh, &CElement::SigmaTubeContPreNoCoh);
}

void CSample::SelectSecondaryTarget(int nTarget)
{
    if (nTarget < 0 || nTarget >= GetMoleculaCount())
        return;
    for (int k = 0; k < GetMoleculaCount(); ++k)
        m_compounds[k].m_dConcentration = (k == nTarget) ? 1.0 : 0.0;
    for (auto& compound : m_compounds)
        compound.ConcMoleculaToElement();
    UpdateTotals();
    CalcSecondary(true);
}

// ---- intensities -------------------------------------------------------------------------------

void CSample::UpdateGeometry()
{
    m_dOmega = m_dDetectorDistance > 0.0
                   ? m_dGeometryScale * m_dDetectorArea / (m_dDetectorDistance * m_dDetectorDistance)
                   : m_dGeometryScale;
}

double CSample::EmergentPath(const PathMu& mu) const
{
    double f = std::exp(-mu.dBe * m_window.Density() * m_dWindowThickness * 0.1 -
                        mu.dSi * m_layer.Density() * m_dLayerThickness * 0.1);
    if (m_nAtmosphere != 1 && m_nAtmosphere != 2)
        f *= std::exp(-(0.8 * mu.dN * m_nitrogen.Density() + 0.2 * mu.dO * m_oxygen.Density()) * m_dAirPath * 0.1);
    return f;
}

void CSample::CalcSecondary(bool bNoReuse)
{
    const int nCont = GetTubeContCount();
    const int nTube = GetTubeLineCount();
    // Points that equal the previous grid, counted from the low-energy end, keep their terms.
    const auto common = [](const std::vector<double>& now, const std::vector<double>& before) {
        size_t k = 0;
        while (k < now.size() && k < before.size() && now[now.size() - 1 - k] == before[before.size() - 1 - k])
            ++k;
        return static_cast<int>(k);
    };
    const bool reuse = !bNoReuse;
    const int keepCont = reuse ? common(m_contEnergy, m_prevContEnergy) : 0;
    const int keepTube = reuse ? common(m_tubeLineEnergy, m_prevTubeLineEnergy) : 0;
    const int prevCont = static_cast<int>(m_prevContEnergy.size());
    const int prevTube = static_cast<int>(m_prevTubeLineEnergy.size());

    // Lines whose saved terms cover the previous grid take them over; the others are computed whole.
    std::vector<int> fromCont(m_lines.size()), fromTube(m_lines.size());
    for (size_t i = 0; i < m_lines.size(); ++i) {
        CLine& line = *m_lines[i];
        const bool hadCont = reuse && line.TubeContSize() == prevCont && prevCont > 0;
        const bool hadTube = reuse && line.TubeLineSize() == prevTube && prevTube > 0;
        line.SetGammaTubeCont(nCont, reuse);
        line.SetGammaTubeLine(nTube, reuse);
        fromCont[i] = hadCont ? nCont - keepCont : nCont;
        fromTube[i] = hadTube ? nTube - keepTube : nTube;
        for (int k = fromCont[i]; k < nCont; ++k) {
            const int old = prevCont - (nCont - k);
            line.GammaTubeCont(k) = line.GammaTubeContSave(old);
            line.L1TubeCont(k) = line.L1TubeContSave(old);
        }
        for (int l = fromTube[i]; l < nTube; ++l) {
            const int old = prevTube - (nTube - l);
            line.GammaTubeLine(l) = line.GammaTubeLineSave(old);
            line.L1TubeLine(l) = line.L1TubeLineSave(old);
        }
    }
    m_prevContEnergy = m_contEnergy;
    m_prevTubeLineEnergy = m_tubeLineEnergy;

    const double cscI = m_dCosecIncidence;
    const double cscO = m_dCosecEmergence;
    const auto incident = [&](double mu, double muLine) {
        const double x = mu * cscI;
        return (x > 0.0 && muLine > 0.0) ? std::log(x / muLine + 1.0) / x : 0.0;
    };
    // Only the incident energies above a line's edge excite it (the grid falls from the voltage): its
    // terms below the edge are never read.
    const size_t nLines = m_lines.size();
    std::vector<int> contEnd(nLines, 0);
    for (size_t j = 0; j < nLines; ++j) {
        int k = 0;
        while (k < nCont && m_contEnergy[k] >= m_lines[j]->EdgeEnergy())
            ++k;
        contEnd[j] = k;
    }
    for (size_t i = 0; i < nLines; ++i) {
        CLine& line = *m_lines[i];
        const double muLine = m_elemLineMu[i];
        for (int k = 0; k < fromCont[i]; ++k) {
            line.L1TubeCont(k) = k < contEnd[i] ? incident(m_contMu[k], muLine) : 0.0;
            line.GammaTubeCont(k) = 0.0;
        }
        for (int l = 0; l < fromTube[i]; ++l) {
            line.L1TubeLine(l) = incident(m_tubeLineMu[l], muLine);
            line.GammaTubeLine(l) = 0.0;
        }
    }

    // What each line j contributes at every incident energy does not depend on the line it excites:
    // its absorption-weighted excitation and path term are read once per line, not once per pair.
    SecondaryTerms& terms = m_secondaryTerms;
    if (terms.l1.size() < nLines * nCont) {
        terms.l1.resize(nLines * nCont);
        terms.mu.resize(nLines * nCont);
        terms.excite.resize(nLines * nCont);
    }
    double* const contL1 = terms.l1.data();
    double* const contMu = terms.mu.data();
    double* const contExcite = terms.excite.data();
    for (size_t j = 0; j < nLines; ++j) {
        CLine& lj = *m_lines[j];
        const CElement& elemJ = *m_elements[m_lineElement[j]];
        for (int k = 0; k < contEnd[j]; ++k) {
            contL1[j * nCont + k] = lj.L1TubeCont(k);
            contMu[j * nCont + k] = elemJ.MuTubeCont(k, true);
            contExcite[j * nCont + k] = lj.ExcitationAt(m_contEnergy[k]);
        }
    }
    std::vector<double> gamma(nCont);
    for (size_t i = 0; i < nLines; ++i) {
        CLine& li = *m_lines[i];
        const CElement& elemI = *m_elements[m_lineElement[i]];
        const double muI = m_elemLineMu[i];
        std::fill_n(gamma.begin(), fromCont[i], 0.0);
        for (size_t j = 0; j < nLines; ++j) {
            const CLine& lj = *m_lines[j];
            if (lj.Energy() < li.EdgeEnergy())
                break;
            const CElement& elemJ = *m_elements[m_lineElement[j]];
            const double muJ = m_elemLineMu[j];
            const double y = muI * cscO;
            if (!(y > 0.0 && muJ > 0.0))
                continue;
            const double b = std::log(y / muJ + 1.0) / y;
            // Line i's subshell takes its share of element I's absorption at line j's energy, and line
            // j is made by its subshell's share of element J's absorption at the incident energy.
            const double f = 0.5 * elemI.MuElemLine(static_cast<int>(j), false) * li.SubshellShare(lj.Energy());
            if (f == 0.0)
                continue;
            const double* l1 = contL1 + j * nCont;
            const double* mu = contMu + j * nCont;
            const double* excite = contExcite + j * nCont;
            const int end = std::min({fromCont[i], contEnd[i], contEnd[j]});
            for (int k = 0; k < end; ++k)
                gamma[k] += (b + l1[k]) * mu[k] * excite[k] * f;
            for (int l = 0; l < fromTube[i]; ++l)
                if (m_tubeLineEnergy[l] >= lj.EdgeEnergy())
                    li.GammaTubeLine(l) += (b + m_lines[j]->L1TubeLine(l)) * elemJ.MuTubeLine(l, true) *
                                           lj.ExcitationAt(m_tubeLineEnergy[l]) * f;
        }
        for (int k = 0; k < fromCont[i]; ++k)
            li.GammaTubeCont(k) = gamma[k];
        // Relative to line i's own excitation by the incident ray.
        for (int k = 0; k < std::min(fromCont[i], contEnd[i]); ++k) {
            const double tau = elemI.MuTubeCont(k, false) * li.SubshellShare(m_contEnergy[k]);
            li.GammaTubeCont(k) = tau > 0.0 ? Finite(li.GammaTubeCont(k) / tau) : 0.0;
        }
        for (int l = 0; l < fromTube[i]; ++l) {
            const double tau = elemI.MuTubeLine(l, false) * li.SubshellShare(m_tubeLineEnergy[l]);
            li.GammaTubeLine(l) = tau > 0.0 ? Finite(li.GammaTubeLine(l) / tau) : 0.0;
        }
    }
}

void CSample::CalcIntensities()
{
    UpdateGeometry();
    m_sources[0].GetContIntens(m_contSource);
    if (GetTubeLineCount() > 0)
        m_sources[0].GetLineIntens(m_tubeLineSource);
    CalcPrimary();
    CalcScatterSpectrum();
}

void CSample::CalcPrimary()
{
    for (CLine* line : m_lines)
        line->m_dIntensity = 0.0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        CLine& line = *m_lines[i];
        const CElement& element = *m_elements[m_lineElement[i]];
        if (line.Energy() < 0.1 || element.GetSumConc() == 0.0)
            continue;
        double sum = 0.0;
        for (int k = 0; k < GetTubeContCount(); ++k) {
            if (m_contEnergy[k] < line.EdgeEnergy())
                break;
            sum += ContinuumTerm(i, k, m_contWeight[k]);
        }
        for (int l = 0; l < GetTubeLineCount(); ++l)
            sum += TubeLineTerm(i, l);
        line.m_dIntensity = Finite(sum * m_dOmega * EmergentPath(m_elemLinePath[i]));
    }
}

double CSample::ContinuumTerm(size_t nLine, int k, double dWeight) const
{
    CLine& line = *m_lines[nLine];
    if (m_contSource[k] == 0.0 || m_contEnergy[k] < line.EdgeEnergy())
        return 0.0;
    const double d = m_contMu[k] * m_dCosecIncidence + m_elemLineMu[nLine] * m_dCosecEmergence;
    if (!(d > 0.0))
        return 0.0;
    const double enhance = m_bSecondary ? 1.0 + line.GammaTubeCont(k) : 1.0;
    return m_elements[m_lineElement[nLine]]->MuTubeCont(k, true) * line.ExcitationAt(m_contEnergy[k]) * dWeight *
           m_contSource[k] * kInvFourPi / d * enhance;
}

double CSample::TubeLineTerm(size_t nLine, int l) const
{
    CLine& line = *m_lines[nLine];
    if (m_tubeLineSource[l] == 0.0 || m_tubeLineEnergy[l] < line.EdgeEnergy())
        return 0.0;
    const double d = m_tubeLineMu[l] * m_dCosecIncidence + m_elemLineMu[nLine] * m_dCosecEmergence;
    if (!(d > 0.0))
        return 0.0;
    const double enhance = m_bSecondary ? 1.0 + line.GammaTubeLine(l) : 1.0;
    return m_elements[m_lineElement[nLine]]->MuTubeLine(l, true) * line.ExcitationAt(m_tubeLineEnergy[l]) *
           m_tubeLineSource[l] * kInvFourPi / d * enhance;
}

double CSample::ContinuumShareAbove(int nElement, double dLow, double dHigh, double dEnergy) const
{
    double above = 0.0, all = 0.0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const CLine& line = *m_lines[i];
        if (m_lineElement[i] != nElement || line.Energy() < dLow || line.Energy() > dHigh || !(line.m_dIntensity > 0.0))
            continue;
        // The excitation taken as straight between the grid's points (the grid falls from the voltage),
        // so that the part above dEnergy is cut where it lies, not at the nearest point.
        double top = 0.0, whole = 0.0;
        for (int k = 0; k + 1 < GetTubeContCount(); ++k) {
            const double high = m_contEnergy[k], low = m_contEnergy[k + 1];
            if (low < line.EdgeEnergy())
                break;
            const double a = ContinuumTerm(i, k, 1.0), b = ContinuumTerm(i, k + 1, 1.0);
            whole += (high - low) * (a + b) / 2.0;
            if (low >= dEnergy)
                top += (high - low) * (a + b) / 2.0;
            else if (high > dEnergy)
                top += (high - dEnergy) * (a + b + (a - b) * (dEnergy - low) / (high - low)) / 2.0;
        }
        for (int l = 0; l < GetTubeLineCount(); ++l)
            whole += TubeLineTerm(i, l);
        if (!(whole > 0.0))
            continue;
        above += line.m_dIntensity * top / whole;
        all += line.m_dIntensity;
    }
    return all > 0.0 ? Finite(above / all) : 0.0;
}

// Scatter is taken over the depth as the fluorescence is (CalcPrimary): per unit of the beam's cross
// section, with the two attenuations in the denominator and no cosecant of the incidence angle in the
// numerator, which the lines do not carry either. With it the scatter stood 1.41 times (at 45 degrees)
// too strong against the lines, and a window on a scattered anode line lost that much of its element.
void CSample::CalcScatterSpectrum()
{
    const double cscI = m_dCosecIncidence;
    const double cscO = m_dCosecEmergence;
    for (int l = 0; l < GetTubeLineCount(); ++l) {
        const double j = m_tubeLineSource[l];
        const double dc = cscI * m_tubeLineMu[l] + m_tubeLineMu[l] * cscO;
        const double di = cscI * m_tubeLineMu[l] + m_tubeLineMuShifted[l] * cscO;
        const double coh = dc > 0.0 ? j * m_tubeLineSigmaCoh[l] / dc / kFourPi * m_dOmega : 0.0;
        const double inc = di > 0.0 ? j * m_tubeLineSigmaNoCoh[l] / di / kFourPi * m_dOmega : 0.0;
        m_tubeLineCoh[l] = Finite(coh * EmergentPath(m_tubeLinePath[l]));
        m_tubeLineNoCoh[l] = Finite(inc * EmergentPath(m_tubeLinePathShifted[l]));
    }
}

// The continuum's scatter over the depth as the tube lines' (CalcScatterSpectrum).
void CSample::CalcScatterCont()
{
    UpdateGeometry();
    const double cscI = m_dCosecIncidence;
    const double cscO = m_dCosecEmergence;
    for (size_t i = 0; i < m_scatEnergy.size(); ++i) {
        double coh = 0.0, inc = 0.0;
        if (m_dOmega > 0.0) {
            const double a = (kFourPi / m_dOmega) * m_scatMu[i] * (cscI + cscO);
            if (a > 0.0)
                coh = m_scatCohSource[i] * m_scatSigmaCoh[i] / a;
            const double b = (kFourPi / m_dOmega) * (m_scatPreMu[i] * cscI + m_scatMu[i] * cscO) * m_scatRatio[i];
            if (b > 0.0)
                inc = m_scatNoCohSource[i] * m_scatSigmaNoCoh[i] / b;
            const double path = EmergentPath(m_scatPath[i]);
            coh *= path;
            inc *= path;
        }
        m_scatCoh[i] = Finite(coh);
        m_scatNoCoh[i] = Finite(inc);
    }
}

// ---- window overlaps ---------------------------------------------------------------------------

std::vector<CDetector::LineValue> CSample::ElementLines(int nElement) const
{
    std::vector<CDetector::LineValue> lines;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lineElement[i] == nElement)
            lines.push_back({m_lines[i]->Energy(), m_lines[i]->m_dIntensity});
    return lines;
}

void CSample::CalcOverlaps(const CDetector& detector)
{
    const int n = GetElementCount();
    m_windowBackground.assign(n, 0.0);
    std::vector<std::vector<CDetector::LineValue>> lines(n);
    for (int j = 0; j < n; ++j)
        lines[j] = ElementLines(j);
    for (int i = 0; i < n; ++i) {
        CElement& element = *m_elements[i];
        element.m_aOverlap.assign(n, CElement::SOverlap{});
        element.InheritRange();
        const double low = element.m_dRangeLow;
        const double high = element.m_dRangeHigh;
        element.m_dModelIntensity = detector.CalcPeaksArea(lines[i], low, high);
        element.m_dIntensity = element.m_dModelIntensity;
        element.ShareIntensity();
        element.m_dTotalWindowIntensity = 0.0;
        for (int j = 0; j < n; ++j) {
            const double d = detector.CalcPeaksArea(lines[j], low, high);
            if (d > 0.0) {
                element.m_aOverlap[j] = {j, j == i ? 0.0 : d};
                element.m_dTotalWindowIntensity += d;
            }
        }
    }
}

std::vector<double> CSample::LineRecord(const CDetector& detector, int nElement, int nChannels) const
{
    const int n = std::max(nChannels, 0);
    std::vector<double> first(n), second(n, 0.0), out(n, 0.0);
    RecordLines(detector, nElement, first, second, out);
    return out;
}

std::vector<double> CSample::ScatterRecord(const CDetector& detector, int nChannels) const
{
    const int n = std::max(nChannels, 0);
    std::vector<double> first(n), second(n), out(n, 0.0);
    RecordScatter(detector, first, second, out);
    return out;
}

void CSample::RecordLines(const CDetector& detector, int nElement, std::span<double> first, std::span<double> second,
                          std::span<double> out) const
{
    std::fill(first.begin(), first.end(), 0.0);
    std::fill(second.begin(), second.end(), 0.0);
    if (out.empty())
        return;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lineElement[i] == nElement)
            detector.PlaceLine(m_lines[i]->Energy(), m_lines[i]->m_dIntensity, first);
    detector.Record(first, second, out);
}

void CSample::RecordScatter(const CDetector& detector, std::span<double> first, std::span<double> second,
                            std::span<double> out) const
{
    const size_t n = out.size();
    std::fill(first.begin(), first.end(), 0.0);
    std::fill(second.begin(), second.end(), 0.0);
    if (n == 0)
        return;
    // The continuum per keV on the channel energies: a channel holds as many keV of it as the scale's
    // slope there.
    if (m_scatCoh.size() == n && m_scatNoCoh.size() == n)
        for (size_t j = 0; j < n; ++j) {
            first[j] = m_scatCoh[j] * detector.Scale().Width(double(j));
            second[j] = m_scatNoCoh[j] * detector.Scale().Width(double(j));
        }
    for (size_t l = 0; l < m_tubeLineEnergy.size(); ++l) {
        if (l < m_tubeLineCoh.size())
            detector.PlaceLine(m_tubeLineEnergy[l], m_tubeLineCoh[l], first);
        if (l < m_tubeLineShifted.size() && l < m_tubeLineNoCoh.size())
            detector.PlaceLine(m_tubeLineShifted[l], m_tubeLineNoCoh[l], second);
    }
    detector.Record(first, second, out);
}

double CSample::WindowBackground(int nElement) const
{
    return nElement >= 0 && nElement < static_cast<int>(m_windowBackground.size()) ? m_windowBackground[nElement] : 0.0;
}

void CSample::CalcOverlaps(const CDetector& detector, std::span<const CChannelWindow> windows)
{
    const int n = GetElementCount();
    const int channels = detector.ChannelCount();
    const CChannelWindow none;
    const auto window = [&](int i) -> const CChannelWindow& {
        return i < static_cast<int>(windows.size()) ? windows[i] : none;
    };
    // One record at a time, read through every window: share[i * n + j] is element j's share of
    // element i's window. The three channel arrays serve every record.
    std::vector<double> first(channels), second(channels), record(channels);
    std::vector<double> share(size_t(n) * n);
    for (int j = 0; j < n; ++j) {
        RecordLines(detector, j, first, second, record);
        for (int i = 0; i < n; ++i)
            share[size_t(i) * n + j] = Finite(window(i).Apply(record));
    }
    RecordScatter(detector, first, second, record);
    m_windowBackground.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        CElement& element = *m_elements[i];
        element.m_aOverlap.assign(n, CElement::SOverlap{});
        element.InheritRange();
        element.m_dModelIntensity = share[size_t(i) * n + i];
        element.m_dIntensity = element.m_dModelIntensity;
        element.ShareIntensity();
        m_windowBackground[i] = Finite(window(i).Apply(record));
        element.m_dTotalWindowIntensity = m_windowBackground[i] + element.m_dModelIntensity;
        // A net window takes a neighbour's tail at its edges as background: that neighbour's share
        // is negative, as it is in the measured area.
        for (int j = 0; j < n; ++j) {
            const double d = share[size_t(i) * n + j];
            if (j != i && d != 0.0) {
                element.m_aOverlap[j] = {j, d};
                element.m_dTotalWindowIntensity += d;
            }
        }
    }
}

void CSample::CorrectOverlaps()
{
    std::vector<CSample*> own(m_elements.size(), this);
    CorrectOverlaps(own);
}

void CSample::CorrectOverlaps(std::span<CSample* const> samples)
{
    const auto ref = std::find_if(samples.begin(), samples.end(), [](const CSample* s) { return s != nullptr; });
    if (ref == samples.end())
        return;
    const CSample& base = **ref;
    const int n = base.GetElementCount();
    if (static_cast<int>(samples.size()) != n)
        return;
    // A sample of another composition cannot stand for an element of this one.
    std::vector<CSample*> ownSample(samples.begin(), samples.end());
    for (CSample*& s : ownSample)
        if (s && s->GetElementCount() != n)
            s = nullptr;
    // Model intensity of element j in element i's window, under i's own condition (j = i: i's own).
    const auto model = [&](int i, int j) {
        const CElement& e = *ownSample[i]->m_elements[i];
        if (j == i)
            return e.m_dModelIntensity;
        return j < static_cast<int>(e.m_aOverlap.size()) ? e.m_aOverlap[j].dValue : 0.0;
    };
    // Every window holds the lines of all elements, each scaled by its own measured-to-model ratio.
    // The ratio of a measured element is unknown; an element that is measured nowhere (a compound's
    // further element) is taken as the model gives it; a measured element without a known condition or
    // without model intensity in its window has no ratio and contributes nothing.
    std::vector<char> measured(n, 0);
    for (int k = 0; k < base.GetMoleculaCount(); ++k)
        if (const int d = base.CompoundElement(k); d >= 0)
            measured[d] = 1;
    std::vector<double> ratio(n, 1.0);
    std::vector<int> unknown;
    for (int i = 0; i < n; ++i) {
        if (!measured[i])
            continue;
        ratio[i] = 0.0;
        if (!ownSample[i] || !(model(i, i) > 0.0))
            continue;
        const CElement& e = *ownSample[i]->m_elements[i];
        const double total = e.m_dTotalWindowIntensity;
        ratio[i] = total > 0.0 ? std::max(0.0, Finite(e.m_dIntensity2 / total)) : 0.0;
        unknown.push_back(i);
    }
    // measured(i) = background(i) + sum over j of ratio(j) x model(i, j), solved by Gauss-Seidel sweeps with each ratio
    // kept non-negative: a window that holds less than the others' shares leaves its element at 0. The
    // overlap shares of separated lines are far below their own peaks, so a few sweeps converge; windows
    // that cannot be told apart stop at the sweep limit with finite, non-negative values.
    const auto remainder = [&](int i) {
        double x = ownSample[i]->m_elements[i]->m_dIntensity2 - ownSample[i]->WindowBackground(i);
        for (int j = 0; j < n; ++j)
            if (j != i && ratio[j] != 0.0)
                x -= ratio[j] * model(i, j);
        return x;
    };
    constexpr int kMaxSweeps = 200;
    constexpr double kTolerance = 1e-12;
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        bool settled = true;
        for (const int i : unknown) {
            // The measured area with its sign: a net window below its background still tells what the
            // element's own peak adds to the others' (negative) shares there.
            const double next = std::max(0.0, Finite(remainder(i) / model(i, i)));
            if (std::fabs(next - ratio[i]) > kTolerance * std::max(next, ratio[i]))
                settled = false;
            ratio[i] = next;
        }
        if (settled)
            break;
    }
    // The corrected intensity is the element's share of its own window, kept in the sample of its
    // own condition.
    for (int i = 0; i < n; ++i) {
        if (!ownSample[i])
            continue;
        CSample& own = *ownSample[i];
        const bool solved = std::find(unknown.begin(), unknown.end(), i) != unknown.end();
        own.m_elements[i]->m_dCorrectedIntensity =
            solved ? ratio[i] * model(i, i) : std::max(0.0, Finite(remainder(i)));
        for (int k = 0; k < own.GetMoleculaCount(); ++k)
            if (own.CompoundElement(k) == i)
                own.m_compounds[k].Element(0)->m_dCorrectedIntensity = own.m_elements[i]->m_dCorrectedIntensity;
    }
}

// ---- results as a source and for the model spectrum --------------------------------------------

namespace {
int CopyOut(const std::vector<double>& from, std::span<double> out)
{
    const size_t n = std::min(from.size(), out.size());
    std::copy_n(from.begin(), n, out.begin());
    return static_cast<int>(n);
}
}  // namespace

int CSample::GetContIntens(std::span<double> out, bool bResetGrid)
{
    if (bResetGrid) {
        m_sources[1].SetContEnergy(m_scatEnergy);
        m_sources[2].SetContEnergy(m_scatPreEnergy);
    }
    m_sources[1].GetContIntens(m_scatCohSource);
    m_sources[2].GetContIntens(m_scatNoCohSource);
    CalcScatterCont();
    const size_t n = std::min(out.size(), m_scatEnergy.size());
    for (size_t i = 0; i < n; ++i)
        out[i] = m_scatCoh[i] + m_scatNoCoh[i];
    return static_cast<int>(n);
}

int CSample::GetCohContIntens(std::span<double> out) const { return CopyOut(m_scatCoh, out); }

int CSample::GetNoCohContIntens(std::span<double> out) const { return CopyOut(m_scatNoCoh, out); }

int CSample::GetLineEnergy(std::span<double> out) const
{
    std::vector<double> all(m_elemLineEnergy);
    all.insert(all.end(), m_tubeLineEnergy.begin(), m_tubeLineEnergy.end());
    all.insert(all.end(), m_tubeLineShifted.begin(), m_tubeLineShifted.end());
    return CopyOut(all, out);
}

int CSample::GetLineIntens(std::span<double> out)
{
    CalcIntensities();
    std::vector<double> all;
    all.reserve(m_lines.size() + 2 * m_tubeLineEnergy.size());
    for (const CLine* line : m_lines)
        all.push_back(line->m_dIntensity);
    all.insert(all.end(), m_tubeLineCoh.begin(), m_tubeLineCoh.end());
    all.insert(all.end(), m_tubeLineNoCoh.begin(), m_tubeLineNoCoh.end());
    return CopyOut(all, out);
}

int CSample::GetCohLineEnergy(std::span<double> out) const { return CopyOut(m_tubeLineEnergy, out); }

int CSample::GetNoCohLineEnergy(std::span<double> out) const { return CopyOut(m_tubeLineShifted, out); }

int CSample::GetCohLineIntens(std::span<double> out) const { return CopyOut(m_tubeLineCoh, out); }

int CSample::GetNoCohLineIntens(std::span<double> out) const { return CopyOut(m_tubeLineNoCoh, out); }

void CSample::PrepareSpectrum(bool bResetGrid)
{
    std::vector<double> scratch(m_scatEnergy.size());
    GetContIntens(scratch, bResetGrid);
    m_lineList.clear();
    for (const CLine* line : m_lines)
        m_lineList.push_back({line->Energy(), line->m_dIntensity});
}

// ---- element list exchange ---------------------------------------------------------------------

void CSample::SetMoleculesFromElementList()
{
    SetMoleculaCount(static_cast<int>(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const CElement& entry = m_entries[i];
        CMolecula& compound = m_compounds[i];
        CFormulaParser parser;
        std::string text = entry.m_strName;
        if (parser.Parse(text, compound) != 0 || compound.GetElementCount() < 1) {
            compound.SetElementCount(1);
            *compound.Element(0) = entry;
        } else {
            int match = 0;
            for (int e = 0; e < compound.GetElementCount(); ++e)
                if (compound.Element(e)->Number() == entry.Number())
                    match = e;
            const int atoms = compound.Element(match)->m_nAtomCount;
            if (match != 0)
                *compound.Element(match) = *compound.Element(0);
            *compound.Element(0) = entry;
            compound.Element(0)->m_nAtomCount = atoms;
        }
        // A new calculation decides afresh whether the concentration can be resolved.
        compound.Element(0)->m_bUnresolved = false;
        compound.ConcElementToMolecula(0);
    }
    BuildElementList();
}

void CSample::UpdateElementList()
{
    m_entries.clear();
    m_entries.resize(m_compounds.size());
    for (size_t i = 0; i < m_compounds.size(); ++i) {
        CMolecula& compound = m_compounds[i];
        if (compound.GetElementCount() < 1)
            continue;
        m_entries[i] = *compound.Element(0);
        compound.ConcElementToMolecula(0);
        m_entries[i].Concentration() = compound.m_dConcentration;
    }
}

IoStatus CSample::LoadElementList(const std::string& name, std::string* pFailure)
{
    return CElementList::Load(name, m_entries, pFailure);
}

IoStatus CSample::SaveElementList(const std::string& name, int nErrorMode, std::string* pFailure)
{
    return CElementList::Save(name, m_entries, nErrorMode, pFailure);
}
