#include "engine/CXrayTube.h"

#include "exchange/Finite.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>

namespace {
using XrayPhysics::kFourPi;
using XrayPhysics::kPi;
constexpr int kBerylliumZ = 4;
constexpr int kNitrogenZ = 7;
constexpr int kOxygenZ = 8;
constexpr int kFirstMEdge = 4;   // M1
constexpr int kLastMEdge = 8;    // M5
// Bethe's ionisation constant b of the shells beyond K (Green and Cosslett).
constexpr double kOuterShellIonisation = 0.25;
constexpr double kElectronsPerMilliAmpSecond = 6.2415e15;
// Ebel's 1.35e9 photons per s, sr, mA and keV as photons per electron and keV into 4 pi.
constexpr double kContinuumPerElectron = 1.35e9 * kFourPi / kElectronsPerMilliAmpSecond;
// Ionisations per electron along its path: Bethe's cross section 6.51e-20 z b ln U / (U Ec²) cm² (keV)
// over his stopping power 78500 Z / (A E) L keV cm²/g, times Avogadro's number over A, integrate to
// (6.022e23 * 6.51e-20 / 78500) z b (U0 ln U0 - U0 + 1) / (Z L).
constexpr double kBetheIonisation = 6.022e23 * 6.51e-20 / 78500.0;
}  // namespace

CXrayTube::CXrayTube()
{
    m_anode.Initialize(1);
    m_window.Initialize(kBerylliumZ);
    m_fallbackFilter.Initialize(1);
    m_nitrogen.Initialize(kNitrogenZ);
    m_oxygen.Initialize(kOxygenZ);
}

CXrayTube::CXrayTube(const CXrayTube& other) : CXrayTube() { *this = other; }

CXrayTube& CXrayTube::operator=(const CXrayTube& other)
{
    if (this == &other)
        return *this;
    m_nTargetKind = other.m_nTargetKind;
    m_dAnodeThickness = other.m_dAnodeThickness;
    SetAnode(other.m_anode.Number());
    m_dVoltage = other.m_dVoltage;
    SetTakeOffAngle(other.m_dTakeOffAngle);
    m_bLens = other.m_bLens;
    m_dLensInput = other.m_dLensInput;
    m_dLensOutput = other.m_dLensOutput;
    m_dLensLength = other.m_dLensLength;
    m_dChannelDiameter = other.m_dChannelDiameter;
    m_dRoughness = other.m_dRoughness;
    m_dGlassDensity = other.m_dGlassDensity;
    m_dLensDistance = other.m_dLensDistance;
    m_dCollimator = other.m_dCollimator;
    SetFilterCount(other.GetFilterCount());
    for (int i = 0; i < other.GetFilterCount(); ++i)
        SetFilter(i, other.m_filters[i].element.Number(), other.m_filters[i].dThickness);
    m_dCurrent = other.m_dCurrent;
    m_dWindowThickness = other.m_dWindowThickness;
    m_nAtmosphere = other.m_nAtmosphere;
    m_dDistance = other.m_dDistance;
    m_nSelectedFilter = other.m_nSelectedFilter;
    m_dEta = other.m_dEta;
    m_dCosec = other.m_dCosec;
    m_contEnergy.clear(), m_contRaw.clear(), m_contAtt.clear(), m_contLens.clear();
    m_lineEnergy.clear(), m_lineRaw.clear(), m_lineAtt.clear(), m_lineLens.clear();
    return *this;
}

void CXrayTube::SetAnode(int nZ)
{
    m_anode.Initialize(nZ);
    const double z = m_anode.Number();
    m_dEta = 0.016 * z - 0.0254 - 0.000186 * z * z + 8.3e-7 * z * z * z;
}

void CXrayTube::SetTakeOffAngle(double dDegrees)
{
    m_dTakeOffAngle = dDegrees;
    const double s = std::sin(XrayPhysics::Radians(dDegrees));
    // An angle of 0 (no tube record) would give an infinite path through the anode.
    m_dCosec = s > 0.0 ? 1.0 / s : 1.0;
}

void CXrayTube::SetFilterCount(int n)
{
    m_filters.clear();
    m_filters.resize(std::max(n, 0));
    for (auto& f : m_filters)
        f.element.Initialize(1);
}

void CXrayTube::SetFilter(int nIndex, int nZ, double dThicknessMm)
{
    if (nIndex < 0 || nIndex >= GetFilterCount())
        return;
    m_filters[nIndex].element.Initialize(nZ);
    m_filters[nIndex].dThickness = dThicknessMm;
}

void CXrayTube::SetFilter(int nIndex, std::string_view symbol, double dThicknessMm)
{
    if (nIndex < 0 || nIndex >= GetFilterCount())
        return;
    CElement probe;
    // An unknown symbol leaves Z 1: a hydrogen filter, which is never applied.
    probe.InitializeBySymbol(symbol);
    SetFilter(nIndex, probe.Number(), dThicknessMm);
}

bool CXrayTube::SelectFilter(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetFilterCount())
        return false;
    if (nIndex != m_nSelectedFilter) {
        m_nSelectedFilter = nIndex;
        Attenuate();
    }
    return true;
}

const CElement& CXrayTube::Filter(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetFilterCount())
        return m_fallbackFilter;
    return m_filters[nIndex].element;
}

std::vector<const CElement*> CXrayTube::GetElements() const
{
    std::vector<const CElement*> list{&m_anode};
    for (const auto& f : m_filters)
        list.push_back(&f.element);
    return list;
}

double CXrayTube::CalcBackscatterFactor(double dEnergy) const
{
    if (dEnergy <= 0.0 || m_dVoltage <= dEnergy)
        return 1.0;
    const double u = m_dVoltage / dEnergy;
    const double x = std::log(u);
    const double i = 0.33148 * x + 0.05596 * x * x - 0.06339 * x * x * x + 0.00947 * x * x * x * x;
    const double g = (2.8789 * x - 1.51307 * x * x + 0.81312 * x * x * x - 0.08241 * x * x * x * x) / u;
    const double base = i + m_dEta * g;
    // A negative base has no real power; the fit is meant for the positive branch only. The share of
    // ionisations the backscattered electrons carry away is eta base^1.67 (Love and Scott, 1978), a share
    // of all the ionisations, not one per steradian.
    return 1.0 - m_dEta * std::pow(std::max(base, 0.0), 1.67);
}

double CXrayTube::CalcAbsorptionFactor(double dEnergy, double dS) const
{
    const double span = std::pow(m_dVoltage, 1.65) - std::pow(dEnergy, 1.65);
    if (span <= 0.0)
        return 0.0;
    const double sigma = dS / span;
    const double z = m_anode.Number();
    const double h = 1.2 * m_anode.AtomicWeight() / (z * z);
    const double k = h / (1.0 + h);
    if (m_nTargetKind == 1) {
        const double chi = m_anode.MassAbsorb(dEnergy) * m_dCosec;
        return Finite(1.0 / ((1.0 + chi / sigma) * (1.0 + k * chi / sigma)));
    }
    if (m_nTargetKind == 2) {
        const double t = m_dAnodeThickness * 0.1;
        const double rho = m_anode.Density();
        const double mu = m_anode.MassAbsorb(dEnergy);
        const double top = ((1.0 - k) * std::exp(-mu * rho * t) - std::exp(-sigma * rho * t)) / (1.0 - mu / sigma);
        const double bottom = (1.0 - k) - std::exp(-sigma * rho * t);
        return bottom == 0.0 ? 0.0 : std::max(0.0, Finite(top / bottom));
    }
    return 0.0;
}

double CXrayTube::CalcPrimaryXrayCont(double dEnergy) const
{
    if (dEnergy >= m_dVoltage || dEnergy < 0.1)
        return 0.0;
    // Photons per electron and keV into 4 pi after Ebel's fit of measured thick-target spectra (1999):
    // 1.35e9 Z (V/E - 1)^x per s, sr, mA and keV, the exponent a little above 1 as the measured spectra
    // fall faster towards the voltage than Kramers' law (Pella, Feng and Small's microprobe fit has the
    // same constant, 2.72e-6 per electron, sr and angstrom, with x = 1). A fit of emitted spectra, it
    // holds the backscatter loss already, so no backscatter factor applies to it.
    const double z = m_anode.Number();
    const double x = 1.0314 - 0.0032 * z + 0.0047 * m_dVoltage;
    const double n = kContinuumPerElectron * z * std::pow(m_dVoltage / dEnergy - 1.0, x) *
                     CalcAbsorptionFactor(dEnergy, 400000.0);
    return std::max(0.0, Finite(n));
}

double CXrayTube::CalcPrimaryXrayLine(int nLine) const
{
    if (nLine < 0 || nLine >= m_anode.LineCount())
        return 0.0;
    const CLine& line = *m_anode.Line(nLine);
    const double e = line.Energy();
    const double ec = line.EdgeEnergy();
    if (e <= 0.0 || ec <= 0.0 || ec >= m_dVoltage)
        return 0.0;
    const double z = m_anode.Number();
    double zs = 0.0, b = 0.0;
    const int edge = line.EdgeIndex();
    // The subshell whose vacancies the line fills, as ionised; its fluorescence yield.
    int ionised = edge, yieldEdge = edge == 0 ? 0 : 1;
    if (edge == 0) {
        zs = 2.0;
        b = 0.6055;
    } else if (edge >= 1 && edge <= 3) {
        zs = 8.0;
        b = 2.519 / (z - 26.6) - 0.0968 + 0.0103 * z;
    } else if (edge >= kFirstMEdge && edge <= kLastMEdge) {
        // The 18 M electrons: Coster-Kronig transitions carry the vacancies of M1-M3 up to M4 and M5,
        // which the Ma and Mb lines fill, so the shell is ionised as a whole from its lowest edge. No fit
        // of measured M lines is at hand: Bethe's ionisation constant of the outer shells (Green and
        // Cosslett's 0.25 for L and beyond) stands for it.
        zs = 18.0;
        b = kOuterShellIonisation;
        ionised = yieldEdge = kLastMEdge;
    } else {
        return 0.0;
    }
    const double eIonised = edge == ionised ? ec : m_anode.Edge(ionised)->GetEnergy();
    if (!(eIonised > 0.0) || eIonised >= m_dVoltage)
        return 0.0;
    const double u0 = m_dVoltage / eIonised;
    const double l = std::log((1166.0 / (11.5 * z)) * (2.0 * m_dVoltage + eIonised) / 3.0);
    if (l <= 0.0)
        return 0.0;
    const double r = m_anode.Edge(ionised)->Jump();
    const double omega = m_anode.Edge(yieldEdge)->Yield();
    const double p = line.Weight();
    // Backscattered electrons are lost to the shell's ionisation, whose overvoltage is V / Ec; at the
    // line's own energy the loss would be reckoned for a threshold the electrons never had to reach.
    const double i = kBetheIonisation * CalcBackscatterFactor(eIonised) * CalcAbsorptionFactor(e, 450000.0) *
                     (1.0 + 0.75 * r * 1.098e-5 * z * z * eIonised / (zs * b)) *
                     ((u0 * std::log(u0) - (u0 - 1.0)) * (zs * b * p * omega) / z) / l;
    return Finite(i);
}

double CXrayTube::ChannelTransmission(double dEnergy, double dSagitta) const
{
    if (dEnergy <= 0.0)
        return 0.0;
    if (dSagitta <= 0.0)
        return 1.0;  // a straight channel bends nothing away
    const double rb = (4.0 * dSagitta * dSagitta + m_dLensLength * m_dLensLength) / (8.0 * dSagitta);
    const double a = (m_dGlassDensity / 2.0) * 0.00054 * (1.24 / dEnergy) * (1.24 / dEnergy) * rb;
    if (a >= m_dChannelDiameter)
        return 1.0;
    const double phi = std::acos(a / m_dChannelDiameter);
    return (std::sin(2.0 * phi) + kPi - 2.0 * phi) / kPi;
}

double CXrayTube::ChannelTransmissionRough(double dEnergy, double dSagitta) const
{
    if (dEnergy <= 0.0)
        return 0.0;
    const double a = (m_dGlassDensity / 2.0) * 0.00054 * (1.24 / dEnergy) * (1.24 / dEnergy);
    const double grazing = std::max(2.0 * a - a * a, 0.0);
    const double k = m_dRoughness * kFourPi / (1.24e-6 / dEnergy);
    const double damping = std::exp(-grazing * k * k);
    if (dSagitta <= 0.0)
        return 1.0;
    const double rb = (4.0 * dSagitta * dSagitta + m_dLensLength * m_dLensLength) / (8.0 * dSagitta);
    const double u = std::sqrt(grazing) * rb;
    if (!(u > 0.0))
        return 0.0;
    return Finite(std::pow(damping, m_dLensLength / u));
}

double CXrayTube::LensIntegral(double dEnergy, bool bRough) const
{
    if (dEnergy <= 0.0)
        return 0.0;
    const double r = m_dLensInput / 2.0;
    if (r <= 0.0)
        return 0.0;
    const double c = r - m_dLensOutput / 2.0;
    const double h = r / 8.0;
    double sum = 0.0;
    for (int i = 1; i <= 8; ++i) {
        const double radius = i * h;
        const double weight = i == 8 ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        const double sagitta = c * radius / r;
        const double t = bRough ? ChannelTransmissionRough(dEnergy, sagitta) : ChannelTransmission(dEnergy, sagitta);
        sum += weight * 2.0 * kPi * radius * t;
    }
    return (h / 3.0) * sum / (kPi * r * r);
}

double CXrayTube::CalcLensTransmission(double dEnergy) const { return LensIntegral(dEnergy, false); }

double CXrayTube::CalcLensTransmissionRough(double dEnergy) const { return LensIntegral(dEnergy, true); }

double CXrayTube::LensFactor(double dEnergy) const
{
    return m_bLens ? CalcLensTransmission(dEnergy) * CalcLensTransmissionRough(dEnergy) : 1.0;
}

double CXrayTube::SolidAngle() const
{
    const double d = m_bLens ? m_dLensOutput : m_dCollimator;
    const double l = m_bLens ? m_dLensDistance : m_dDistance;
    if (!(d * l > 0.0))
        return 1.0;
    return (d * d * kPi / 4.0) / (l * l * kFourPi);
}

double CXrayTube::Attenuation(double dEnergy) const
{
    double a = 1.0;
    if (!m_filters.empty()) {
        const FilterEntry& f = m_filters[std::clamp(m_nSelectedFilter, 0, GetFilterCount() - 1)];
        if (f.element.Number() > 1)
            a *= std::exp(-f.element.MassAbsorb(dEnergy) * f.element.Density() * f.dThickness * 0.1);
    }
    a *= std::exp(-m_window.MassAbsorb(dEnergy) * m_window.Density() * m_dWindowThickness * 0.1);
    if (m_nAtmosphere != 1 && m_nAtmosphere != 2)
        a *= std::exp(-(0.8 * m_nitrogen.MassAbsorb(dEnergy) * m_nitrogen.Density() +
                        0.2 * m_oxygen.MassAbsorb(dEnergy) * m_oxygen.Density()) *
                      m_dDistance * 0.1);
    return a * SolidAngle();
}

void CXrayTube::Attenuate()
{
    for (size_t i = 0; i < m_contEnergy.size(); ++i)
        m_contAtt[i] = m_contRaw[i] * Attenuation(m_contEnergy[i]) * m_contLens[i];
    for (size_t i = 0; i < m_lineEnergy.size(); ++i)
        m_lineAtt[i] = m_lineRaw[i] * Attenuation(m_lineEnergy[i]) * m_lineLens[i];
}

void CXrayTube::SetContEnergy(std::span<const double> energies)
{
    m_contEnergy.assign(energies.begin(), energies.end());
    m_contRaw.resize(energies.size());
    m_contLens.resize(energies.size());
    m_contAtt.resize(energies.size());
    for (size_t i = 0; i < energies.size(); ++i) {
        m_contRaw[i] = CalcPrimaryXrayCont(energies[i]);
        m_contLens[i] = LensFactor(energies[i]);
    }
    Attenuate();
}

int CXrayTube::GetContIntens(std::span<double> out) const
{
    const size_t n = std::min(out.size(), m_contAtt.size());
    const double scale = CurrentScale();
    for (size_t i = 0; i < n; ++i)
        out[i] = m_contAtt[i] * scale;
    return static_cast<int>(n);
}

int CXrayTube::GetLineCount()
{
    m_lineEnergy.clear(), m_lineRaw.clear(), m_lineLens.clear();
    for (int n = 0; n < m_anode.LineCount(); ++n) {
        const double e = m_anode.Line(n)->Energy();
        if (e <= 0.0)
            continue;
        const double i = CalcPrimaryXrayLine(n);
        if (i > 0.0) {
            m_lineEnergy.push_back(e);
            m_lineRaw.push_back(i);
            m_lineLens.push_back(LensFactor(e));
        }
    }
    m_lineAtt.assign(m_lineEnergy.size(), 0.0);
    Attenuate();
    return static_cast<int>(m_lineEnergy.size());
}

void CXrayTube::GetLineEnergy(std::span<double> out) const
{
    if (out.size() != m_lineEnergy.size())
        return;
    std::copy(m_lineEnergy.begin(), m_lineEnergy.end(), out.begin());
}

void CXrayTube::GetLineIntens(std::span<double> out) const
{
    if (out.size() != m_lineAtt.size())
        return;
    const double scale = CurrentScale();
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = m_lineAtt[i] * scale;
}
