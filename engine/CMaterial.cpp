#include "engine/CMaterial.h"

#include "engine/CIdentificationFit.h"
#include "engine/CMaterialSpectrum.h"
#include "engine/CScaleRefinement.h"
#include "engine/SpectrumRecordCheck.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr int kFirstTrialZ = 11;
constexpr int kLastTrialZ = 92;
// The background is clipped under windows of two FWHM of the detector: wider than any one peak, so a
// peak is never taken for background, and narrow enough to follow the scattered continuum.
constexpr double kBackgroundWidthFwhm = 2.0;
constexpr double kBackgroundFactor = 2.0;
// A trial element whose model fits a peak by a correlation above this is a candidate of the fit.
constexpr double kPeakFitLimit = 0.5;
// The scale and the table place a line to some 10 eV (as the fit takes it): two lines within both
// their placements of each other make one peak to any search.
constexpr double kSameLineKeV = 0.02;

// The lines of an element's principal series (0 K, 1 L, 2 M) that are not weak and are excited, and
// the energy of its strongest one (keV).
struct PrincipalLines {
    double dStrongest = -1.0;
    std::vector<double> energies;
    // Of those, the L lines of another subshell than the strongest line's (L1, L2 beside La1 of L3).
    std::vector<double> freed;
    // The strongest line has a peak in the spectrum.
    bool bPeak = false;
};

PrincipalLines PrincipalLinesOf(const CElement& element, int nSeries, double dVoltage)
{
    const auto seriesOf = [](const CLine& line) { return line.EdgeIndex() == 0 ? 0 : line.EdgeIndex() <= 3 ? 1 : 2; };
    PrincipalLines lines;
    double strongest = 0.0;
    int strongestEdge = -1;
    for (int i = 0; i < element.LineCount(); ++i) {
        const CLine* line = element.Line(i);
        if (seriesOf(*line) == nSeries && line->RelIntensity() > strongest) {
            strongest = line->RelIntensity();
            lines.dStrongest = line->Energy();
            strongestEdge = line->EdgeIndex();
        }
    }
    for (int i = 0; i < element.LineCount(); ++i) {
        const CLine* line = element.Line(i);
        if (seriesOf(*line) == nSeries && line->RelIntensity() >= XrayPhysics::kWeakLineShare * strongest &&
            line->EdgeEnergy() < dVoltage) {
            lines.energies.push_back(line->Energy());
            if (nSeries == 1 && line->EdgeIndex() != strongestEdge)
                lines.freed.push_back(line->Energy());
        }
    }
    return lines;
}

// The correlation that makes a candidate cannot tell two elements apart whose lines make one peak: it
// finds one or the other as the noise and the neighbouring peaks fall (Ag La on Pd Lb1, a merged peak
// beside Sn Ll). An element whose strongest principal line lies on a line of a candidate's principal
// series that is not weak, and has a peak there, is a candidate too: the fit tells them apart. The fit
// frees a candidate's L1 and L2 lines against its L3 lines by the subshells' share of the excitation: on
// such a line the candidate takes a shoulder that makes no peak as well (Pr La1 on La Lb1 beside Nd La1,
// where Nd Ll and the Fe Ka escape make a peak at La La1). There an element without a peak is that
// candidate's rival (its Z and the candidate's): tried in its place once the candidate is judged, not free
// in the first fits, where the pile-up and the tails are modelled on what every candidate takes.
// shown: per Z, its principal lines (a strongest one's energy of -1: none).
struct Sharing {
    std::vector<int> candidates;
    std::vector<std::pair<int, int>> rivals;
};

Sharing SharingCandidates(const std::vector<int>& candidates, const std::vector<PrincipalLines>& shown)
{
    Sharing sharing;
    for (int z = 0; z < static_cast<int>(shown.size()); ++z) {
        const double top = shown[z].dStrongest;
        if (!(top > 0.0) || std::find(candidates.begin(), candidates.end(), z) != candidates.end())
            continue;
        const auto on = [top](const std::vector<double>& e) {
            return std::any_of(e.begin(), e.end(), [top](double l) { return std::abs(l - top) <= kSameLineKeV; });
        };
        if (shown[z].bPeak) {
            if (std::any_of(candidates.begin(), candidates.end(), [&](int y) { return on(shown[y].energies); }))
                sharing.candidates.push_back(z);
            continue;
        }
        for (int y : candidates)
            if (on(shown[y].freed))
                sharing.rivals.push_back({z, y});
    }
    return sharing;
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
    if (!(dVoltage > 0.0 && dVoltage < kVoltageLimit))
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
    m_pModel->SetResolution(m_dReferenceEnergy, m_dFwhm);
}

void CMaterial::SetResolution(double dReferenceEnergy, double dFwhm)
{
    if (!(dFwhm > 0.0) || !std::isfinite(dFwhm) || !(dReferenceEnergy > 0.0) || !std::isfinite(dReferenceEnergy))
        return;
    m_dFwhm = dFwhm;
    m_dReferenceEnergy = dReferenceEnergy;
    if (m_pModel)
        m_pModel->SetResolution(dReferenceEnergy, dFwhm);
}

void CMaterial::SetScatterSource(int nAnodeZ, double dScatterAngle, double dTubeTakeOff)
{
    m_dTubeTakeOff = dTubeTakeOff;
    const bool valid = nAnodeZ >= 1 && nAnodeZ <= kLastTrialZ && std::isfinite(dScatterAngle);
    m_nAnodeZ = valid ? nAnodeZ : 0;
    m_dScatterAngle = valid ? dScatterAngle : 0.0;
}

std::vector<CIdentificationFit::Reported> CMaterial::Identify(const CSpectrumItem& spectrum,
                                                             const CIdentificationSetup& setup)
{
    const std::vector<CIdentificationFit::Reported> first = IdentifyOnStatedScale(spectrum, setup);
    bool coarse = false;
    std::optional<CEnergyScale> refined = RefinedScale(spectrum, setup, first, coarse);
    if (!refined)
        return first;
    CSpectrumItem calibrated = spectrum;
    const auto rescale = [&calibrated](const CEnergyScale& scale) {
        calibrated.m_dZero = scale.dZero;
        calibrated.m_dGain = scale.dGain;
        calibrated.m_dQuad = scale.dQuad;
    };
    rescale(*refined);
    std::vector<CIdentificationFit::Reported> reported = IdentifyOnStatedScale(calibrated, setup);
    if (!coarse)
        return reported;
    // Where no peak stood clear of the first identification's lines, they were either a drift's false
    // elements, which a scale nearer the peaks explains away, or the sample's own overlapping lines, whose
    // placement the coarse estimate misread: then the stated scale stands. A coarse scale is refined again
    // on the peaks the second identification gives.
    if (reported.size() >= first.size())
        return first;
    refined = RefinedScale(calibrated, setup, reported, coarse);
    if (!refined || coarse)
        return reported;
    rescale(*refined);
    return IdentifyOnStatedScale(calibrated, setup);
}

std::vector<CIdentificationFit::Reported> CMaterial::IdentifyOnStatedScale(const CSpectrumItem& spectrum,
                                                                           const CIdentificationSetup& setup)
{
    CMaterial material;
    CMaterialSpectrum model;
    material.Configure(model, spectrum, setup);
    return material.Search(spectrum);
}

void CMaterial::Configure(CMaterialSpectrum& model, const CSpectrumItem& spectrum, const CIdentificationSetup& setup)
{
    SetVoltage(spectrum.m_dVoltage);
    SetModel(&model);
    model.AttachMaterial(this);
    Reset();
    SetSearchParameters(kDefaultCopyCorrelationLimit, kDefaultSeriesCorrelationLimit, kDefaultCandidateLimit,
                        kDefaultSeriesWeight, kDefaultWidthFactor, kDefaultLineAmplitude);
    SetScatterSource(setup.nAnodeZ, setup.dScatterAngle, setup.dTubeTakeOff);
    SetResolution(setup.dReferenceEnergy, setup.dFwhm);
}

std::optional<CEnergyScale> CMaterial::RefinedScale(const CSpectrumItem& spectrum, const CIdentificationSetup& setup,
                                                    const std::vector<CIdentificationFit::Reported>& reported,
                                                    bool& bCoarse)
{
    bCoarse = false;
    if (reported.empty())
        return std::nullopt;
    CMaterial material;
    CMaterialSpectrum model;
    material.Configure(model, spectrum, setup);
    const CSpectrumItem::Channels counts = spectrum.ReadCounts();
    const int channels = std::clamp(spectrum.m_nChannels, 0, CSpectrumItem::kChannels);
    const std::vector<double> measured(counts.begin(), counts.begin() + channels);
    const CScaleRefinement refinement(spectrum.Scale(), DetectorFwhm(model), spectrum.m_dVoltage, setup.nAnodeZ,
                                      setup.dScatterAngle);
    const std::vector<CScaleRefinement::Peak> peaks = refinement.Located(measured, reported);
    if (!peaks.empty())
        return refinement.Refined(peaks);
    bCoarse = true;
    return refinement.Coarse(refinement.Located(measured, reported, CScaleRefinement::Isolation::Coarse));
}

std::vector<CFoundElement> CMaterial::Found(const std::vector<CIdentificationFit::Reported>& reported)
{
    std::vector<CFoundElement> found;
    for (const CIdentificationFit::Reported& r : reported) {
        if (std::any_of(found.begin(), found.end(), [&r](const CFoundElement& f) { return f.nZ == r.nZ; }))
            continue;
        CElement element;
        element.Initialize(r.nZ);
        found.push_back({r.nZ, std::string(element.Symbol()), r.dSignificance, 0});
    }
    return found;
}

std::vector<CMaterial::ModeElement> CMaterial::IdentifyModes(const std::vector<CSpectrumItem>& modes,
                                                            const CIdentificationSetup& setup)
{
    std::vector<ModeElement> merged;
    for (int mode = 0; mode < static_cast<int>(modes.size()); ++mode)
        for (const CIdentificationFit::Reported& r : Identify(modes[mode], setup)) {
            auto same = std::find_if(merged.begin(), merged.end(), [&r](const ModeElement& m) { return m.reported.nZ == r.nZ; });
            if (same == merged.end())
                merged.push_back({r, mode});
            else if (same->reported.dSignificance < r.dSignificance)
                *same = {r, mode};
        }
    return merged;
}

bool CMaterial::SearchPeaksRealSpectr(CSpectrumItem spectrum, std::vector<CFoundElement>& found)
{
    for (const CFoundElement& f : Found(Search(std::move(spectrum))))
        if (std::none_of(found.begin(), found.end(), [&f](const CFoundElement& e) { return e.nZ == f.nZ; }))
            found.push_back(f);
    return true;
}

std::vector<CIdentificationFit::Reported> CMaterial::Search(CSpectrumItem spectrum)
{
    if (!m_pModel)
        return {};
    CMaterialSpectrum& model = *m_pModel;
    // A scale that is not a finite rising line places no line anywhere: nothing can be identified.
    if (!(spectrum.m_dGain > 0.0) || !std::isfinite(spectrum.m_dGain) || !std::isfinite(spectrum.m_dZero) ||
        !std::isfinite(spectrum.m_dQuad))
        return {};
    // Nor can counts beyond any detector's: in the fit's sums of squares their counting noise is lost to
    // rounding, and lines are made of the rounding.
    if (!SpectrumRecordCheck::Countable(SpectrumRecordCheck::TotalCounts(spectrum)))
        return {};
    // The fit models the escape and pile-up peaks itself, in the shares the detector gives them; the
    // peak search works on the spectrum with a modelled escape share taken away.
    const CSpectrumItem::Channels measured = spectrum.ReadCounts();
    spectrum.RemoveEscapePeaks([&model](double e) { return model.GetWidthFactor() * model.Resolution(e); });
    // The trial material takes voltages below kVoltageLimit only. A tube run higher still excites every
    // shell the search can model, so the search takes the highest voltage it accepts; the fit takes the
    // recorded one, since the lines and the scattered continuum of the whole tube spectrum reach it.
    const double recorded = spectrum.m_dVoltage;
    if (!SetVoltage(recorded) && std::isfinite(recorded) && recorded >= kVoltageLimit)
        SetVoltage(std::nextafter(kVoltageLimit, 0.0));
    const double tubeKv = std::isfinite(recorded) && recorded > m_dVoltage ? recorded : m_dVoltage;
    const Settings kept{m_dCopyCorrelationLimit, m_dCandidateLimit,        m_dSeriesWeight,
                        m_dSeriesCorrelationLimit, model.GetWidthFactor(), model.GetLineAmplitude(),
                        spectrum.m_dZero,          spectrum.m_dGain,       spectrum.m_dQuad,
                        m_dVoltage};
    Apply(kept);

    // Only the channels the record holds were counted: those above them read nothing, not no photons.
    // Nor do the empty channels above its last count: a window cut off there, and no line lies where
    // no photon arrived, so they are not fitted as counted channels (that made false elements).
    CSpectrumItem::Channels buffer = spectrum.ReadCounts();
    int channels = std::clamp(spectrum.m_nChannels, 0, CSpectrumItem::kChannels);
    while (channels > 1 && buffer[channels - 1] == 0.0)
        --channels;
    model.SetMeasured(buffer.data(), channels);
    spectrum.Background(BackgroundWidth(spectrum), kBackgroundFactor, [&model](CSpectrumItem::Channels& counts) {
        model.SmoothForSearch(counts.data(), CSpectrumItem::kChannels);
    });
    buffer = spectrum.ReadCounts();
    model.FindLocalMaxima(buffer.data(), channels);
    // Only maxima that stand out of the counting noise, and are neither escape nor pile-up peaks of
    // stronger ones (as large as the pulse-pair resolution lets them be), can make an element; the
    // lines that did not pile up keep their maxima whatever the dead time.
    model.RemoveInsignificantMaxima();
    model.RemoveArtefactMaxima(std::isfinite(spectrum.m_dLiveTime) ? spectrum.m_dLiveTime : 0.0);
    model.SetCorrected(buffer.data(), CSpectrumItem::kChannels);

    const int maxima = model.LocalMaxima().GetSize();
    std::vector<int> candidates;
    std::vector<PrincipalLines> shown(kLastTrialZ + 1);
    for (int z = kFirstTrialZ; z <= kLastTrialZ; ++z) {
        AddElement(z, 1.0);
        Apply(kept);
        // Only the matches of its series' peaks are read, not the series' scores.
        model.MatchModel();
        const CMaterialElement& entry = model.Entry(0);
        // Only a match of its principal series brings an element into the fit.
        const int principal = entry.PrincipalSeries();
        for (int j = 0; j < maxima; ++j) {
            const CSeriesMatch m = entry.FindLocalMax(j);
            if (m.nSeries >= 0 && m.nSeries == principal && m.dCorrelation > kPeakFitLimit) {
                candidates.push_back(z);
                break;
            }
        }
        if (principal >= 0) {
            const CSeriesSpectrum& series = entry.Series(principal);
            const int top = series.GetStrongestPeak();
            shown[z] = PrincipalLinesOf(Element(0), principal, m_dVoltage);
            if (top < 0)
                shown[z].dStrongest = -1.0;
            else
                shown[z].bPeak = series.Peaks()[top].bMatched;
        }
        Reset();
    }
    const Sharing sharing = SharingCandidates(candidates, shown);
    candidates.insert(candidates.end(), sharing.candidates.begin(), sharing.candidates.end());
    Apply(kept);
    // The candidates found at the peaks are weighed by fitting the whole spectrum with their series.
    CIdentificationFit fit({spectrum.m_dZero, spectrum.m_dGain, spectrum.m_dQuad}, DetectorFwhm(model), tubeKv);
    fit.SetAnode(m_nAnodeZ, m_dScatterAngle, m_dTubeTakeOff);
    fit.SetFilter(spectrum.m_nFilterZ, spectrum.m_dFilterThickness);
    return fit.Identify({measured.begin(), measured.begin() + channels}, candidates, sharing.rivals);
}

std::function<double(double)> CMaterial::DetectorFwhm(const CMaterialSpectrum& model)
{
    return [&model](double e) {
        const double factor = model.GetWidthFactor();
        if (!(e > kVoltageLimit))
            return factor * model.Resolution(e);
        // The model tabulates the detector's law to kVoltageLimit keV; its form, FWHM² linear in the
        // energy (electronic noise and Fano statistics), holds above as well.
        const double top = model.Resolution(kVoltageLimit), below = model.Resolution(kVoltageLimit - 1.0);
        const double square = top * top + (top * top - below * below) * (e - kVoltageLimit);
        return top > 0.0 && below > 0.0 && square > 0.0 ? factor * std::sqrt(square) : -1.0;
    };
}

int CMaterial::BackgroundWidth(const CSpectrumItem& spectrum) const
{
    const CEnergyScale scale{spectrum.m_dZero, spectrum.m_dGain, spectrum.m_dQuad};
    const double channel = scale.Width(scale.ChannelOf(m_dReferenceEnergy));
    const double width = channel > 0.0 ? kBackgroundWidthFwhm * m_dFwhm / channel : 1.0;
    return static_cast<int>(std::clamp(std::lround(width), 1L, long(CSpectrumItem::kChannels)));
}
