#include "engine/CMaterial.h"

#include "engine/CIdentificationFit.h"
#include "engine/CMaterialSpectrum.h"
#include "physics/CAnodeScatter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFirstTrialZ = 11;
constexpr int kLastTrialZ = 92;
constexpr int kBackgroundWidth = 13;
constexpr double kBackgroundFactor = 2.0;
constexpr double kSumPeakTau = 0.0004;
// A trial element whose model fits a peak by a correlation above this is a candidate of the fit.
constexpr double kPeakFitLimit = 0.5;

// 0: the element's principal line has no peak; 1: it has one, not this; 2: this is it.
int Reportability(const CMaterialElement& entry, const CSeriesMatch& match)
{
    if (!entry.IsReportable())
        return 0;
    const int principal = entry.PrincipalSeries();
    return match.nSeries == principal && match.nPeak == entry.Series(principal).GetStrongestPeak() ? 2 : 1;
}

}  // namespace

CMaterialSpectrum* CMaterial::Reset()
{
    m_composition.clear();
    m_nElementIndex = 0;
    m_nLineIndex = 0;
    m_dCopyCorrelationLimit = kDefaultCopyCorrelationLimit;
    m_dCandidateLimit = kDefaultCandidateLimit;
    m_dSeriesWeight = kDefaultSeriesWeight;
    m_dSeriesCorrelationLimit = kDefaultSeriesCorrelationLimit;
    if (m_pModel)
        m_pModel->Reset();
    return m_pModel;
}

void CMaterial::AddElement(int nZ, double dConcentration)
{
    if (nZ < 1 || nZ > kLastTrialZ || !std::isfinite(dConcentration))
        return;
    const bool fits = GetSumConcentration() + dConcentration <= 1.0 && dConcentration >= -1.0;
    if (!fits && nZ != 1)
        return;
    m_composition.emplace_back();
    m_composition.back().Initialize(nZ);
    if (m_pModel)
        m_pModel->AddElementEntry(GetElementCount() - 1);
    m_composition.back().Concentration() = dConcentration;
}

double CMaterial::GetSumConcentration() const
{
    double sum = 0.0;
    for (const CElement& e : m_composition)
        sum += e.Concentration();
    return sum;
}

const CElement& CMaterial::Element(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetElementCount() ? m_composition[nIndex] : m_fallbackElement;
}

CElement& CMaterial::Element(int nIndex)
{
    return nIndex >= 0 && nIndex < GetElementCount() ? m_composition[nIndex] : m_fallbackElement;
}

bool CMaterial::SetVoltage(double dVoltage)
{
    if (!(dVoltage > 0.0 && dVoltage < 51.0))
        return false;
    m_dVoltage = dVoltage;
    return true;
}

bool CMaterial::SetElementIndex(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetElementCount())
        return false;
    m_nElementIndex = nIndex;
    return true;
}

bool CMaterial::SetLineIndex(int nIndex)
{
    if (nIndex < 0 || m_composition.empty())
        return false;
    for (const CElement& e : m_composition)
        if (nIndex >= e.LineCount())
            return false;
    m_nLineIndex = nIndex;
    return true;
}

double CMaterial::IsLineExcited() const
{
    const CLine* line = Element(m_nElementIndex).Line(m_nLineIndex);
    return line->EdgeEnergy() + 0.001 < m_dVoltage ? 1.0 : 0.0;
}

void CMaterial::SetSearchParameters(double dCopyCorrelationLimit, double dSeriesCorrelationLimit,
                                    double dCandidateLimit, double dSeriesWeight, double dWidthFactor,
                                    double dLineAmplitude)
{
    m_dCandidateLimit = dCandidateLimit;
    m_dCopyCorrelationLimit = dCopyCorrelationLimit;
    m_dSeriesCorrelationLimit = dSeriesCorrelationLimit;
    m_dSeriesWeight = dSeriesWeight;
    if (m_pModel) {
        m_pModel->SetWidthFactor(dWidthFactor);
        m_pModel->SetLineAmplitude(dLineAmplitude);
    }
}

void CMaterial::Apply(const Settings& s)
{
    SetVoltage(s.dVoltage);
    m_dCopyCorrelationLimit = s.dCopyCorrelationLimit;
    m_dCandidateLimit = s.dCandidateLimit;
    m_dSeriesWeight = s.dSeriesWeight;
    m_dSeriesCorrelationLimit = s.dSeriesCorrelationLimit;
    m_pModel->SetGain(s.dGain);
    m_pModel->SetQuadratic(s.dQuad);
    m_pModel->SetZero(s.dZero);
    m_pModel->SetWidthFactor(s.dWidthFactor);
    m_pModel->SetLineAmplitude(s.dLineAmplitude);
}

void CMaterial::SetScatterSource(int nAnodeZ, double dScatterAngle)
{
    const bool valid = nAnodeZ >= 1 && nAnodeZ <= kLastTrialZ && std::isfinite(dScatterAngle);
    m_nAnodeZ = valid ? nAnodeZ : 0;
    m_dScatterAngle = valid ? dScatterAngle : 0.0;
}

// A maximum there makes no element by itself (see the search loop).
std::vector<char> CMaterial::ScatterMaxima(const CMaterialSpectrum& model) const
{
    const int n = model.LocalMaxima().GetSize();
    std::vector<char> scatter(n, 0);
    const CAnodeScatter anode(m_nAnodeZ, m_dVoltage, m_dScatterAngle);
    // Ru Kb1 21.66 keV beside the Compton Rh Kb 21.52 keV is a resolution away: not scatter.
    for (int j = 0; j < n; ++j) {
        const int ch = model.LocalMaxima().GetAt(j).nChannel;
        const double energy = model.EnergyOfChannel(ch);
        scatter[j] = anode.Explains(energy, model.Resolution(energy));
    }
    return scatter;
}

bool CMaterial::SearchPeaksRealSpectr(CSpectrumItem spectrum, std::vector<CFoundElement>& found)
{
    if (!m_pModel)
        return true;
    CMaterialSpectrum& model = *m_pModel;
    // A scale that is not a finite rising line places no line anywhere: nothing can be identified.
    if (!(spectrum.m_dGain > 0.0) || !std::isfinite(spectrum.m_dGain) || !std::isfinite(spectrum.m_dZero) ||
        !std::isfinite(spectrum.m_dQuad))
        return true;
    // The fit models the escape and pile-up peaks itself, in the shares the detector gives them; the
    // peak search works on the spectrum with a modelled escape share taken away.
    const CSpectrumItem::Channels measured = spectrum.ReadCounts();
    spectrum.RemoveEscapePeaks();
    const CSpectrumItem original = spectrum;
    SetVoltage(spectrum.m_dVoltage);
    const Settings kept{m_dCopyCorrelationLimit, m_dCandidateLimit,        m_dSeriesWeight,
                        m_dSeriesCorrelationLimit, model.GetWidthFactor(), model.GetLineAmplitude(),
                        spectrum.m_dZero,          spectrum.m_dGain,       spectrum.m_dQuad,
                        m_dVoltage};
    Apply(kept);

    CSpectrumItem::Channels buffer = spectrum.ReadCounts();
    model.SetMeasured(buffer.data(), CSpectrumItem::kChannels);
    spectrum.Background(kBackgroundWidth, kBackgroundFactor);
    buffer = spectrum.ReadCounts();
    model.FindLocalMaxima(buffer.data(), CSpectrumItem::kChannels);
    // Only maxima that stand out of the counting noise, and are neither escape nor pile-up peaks of
    // stronger ones, can make an element.
    model.RemoveInsignificantMaxima();
    model.RemoveArtefactMaxima(std::isfinite(original.m_dLiveTime) ? original.m_dLiveTime : 0.0);
    spectrum = original;
    spectrum.RemoveSumPeaks(kSumPeakTau);
    spectrum.Background(kBackgroundWidth, kBackgroundFactor);
    buffer = spectrum.ReadCounts();
    model.SetCorrected(buffer.data(), CSpectrumItem::kChannels);
    const std::vector<char> scatter = ScatterMaxima(model);

    const int maxima = model.LocalMaxima().GetSize();
    std::vector<CSeriesMatch> matches(maxima);
    std::vector<int> candidates;
    for (int z = kFirstTrialZ; z <= kLastTrialZ; ++z) {
        AddElement(z, 1.0);
        Apply(kept);
        model.BuildModel();
        CMaterialElement& entry = model.Entry(0);
        // An element whose principal line sits on a scatter maximum is reported from it only when
        // another line of that series is confirmed at a maximum the scatter does not explain.
        const int principal = entry.PrincipalSeries();
        bool confirmed = false;
        for (int j = 0; j < maxima; ++j) {
            matches[j] = entry.FindLocalMax(j);
            const CSeriesMatch& m = matches[j];
            if (!scatter[j] && m.nSeries >= 0 && m.nSeries == principal &&
                m.nPeak != entry.Series(principal).GetStrongestPeak() && m.dCorrelation >= m_dCopyCorrelationLimit)
                confirmed = true;
        }
        for (int j = 0; j < maxima; ++j) {
            const CSeriesMatch& m = matches[j];
            if (m.nSeries < 0)
                continue;
            const CSeriesSpectrum& series = entry.Series(m.nSeries);
            int reportable = Reportability(entry, m);
            if (reportable == 2 && scatter[j] && !confirmed)
                reportable = 0;
            // A candidate that cannot be reported takes no peak: only a match of its principal series
            // brings an element into the fit.
            if (m.nSeries == principal && m.dCorrelation > kPeakFitLimit && (candidates.empty() || candidates.back() != z))
                candidates.push_back(z);
            model.AddCandidate(j, {.nZ = Element(m.nElement).Number(),
                                   .nSeries = m.nSeries,
                                   .nPeak = m.nPeak,
                                   .dPeakScore = m.dCorrelation,
                                   .dSeriesScore = m.dSeriesScore,
                                   .dElementScore = entry.GetScore(),
                                   .dCorrelationTerm = series.GetBonus(),
                                   .dSeriesFactor = series.GetPenaltyFactor(),
                                   .dExpected = series.ExpectedHeight(m.nPeak),
                                   .nReportable = reportable});
        }
        Reset();
    }
    Apply(kept);
    // The candidates found at the peaks are weighed by fitting the whole spectrum with their series.
    CIdentificationFit fit({original.m_dZero, original.m_dGain, original.m_dQuad},
                           [&model](double e) { return model.GetWidthFactor() * model.Resolution(e); }, m_dVoltage);
    fit.SetAnode(m_nAnodeZ, m_dScatterAngle);
    for (const CIdentificationFit::Reported& r : fit.Identify({measured.begin(), measured.end()}, candidates)) {
        if (std::any_of(found.begin(), found.end(), [&r](const CFoundElement& f) { return f.nZ == r.nZ; }))
            continue;
        CElement element;
        element.Initialize(r.nZ);
        found.push_back({r.nZ, std::string(element.Symbol()), r.dSignificance, 0});
    }
    return true;
}
