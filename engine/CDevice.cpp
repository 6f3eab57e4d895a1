#include "engine/CDevice.h"

#include "engine/CDefineConditions.h"
#include "exchange/Finite.h"

#include "exchange/CCollimatorItem.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CMethodItem.h"
#include "exchange/CTubeItem.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/SharedFileNames.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {
constexpr int kFpPasses = 5;
// Mass fraction at which an element that the overlap solve left at 0 stays in the next pass: far below
// any analysed level, so it changes no other element's absorption, yet its line intensity is a plain
// positive number.
constexpr double kTraceShare = 1e-9;
// Counts of a window above 0, in standard deviations of the counting noise, that the window must hold
// before an element left at 0 there is taken as unresolved rather than absent.
constexpr double kUnresolvedSigmas = 3.0;
constexpr size_t kMaxConditions = 10;
// The top of the tube's continuum, as a share of its voltage, where the thick-target spectrum is least
// known: Kramers-type laws and their corrections part there, the set voltage itself is good to about a
// per cent, and a few tens of electronvolts at the edge decide how much a barely excited shell gives.
// Measured on lines alone, the engine's and the generator's agree there as well as far above (within
// 8 %) from 1-2 % above a K edge on (Cu, Zr, Mo, Ag, Sn; Zn from 5 %), and part the more the closer the
// edge: 25 % for Cu 1 % above it, twice for Zn.
constexpr double kEndPointBand = 0.02;
// Where more than this share of an element's modelled line comes from that band, its concentration
// rests on the part of the spectrum no model knows: a K shell up to about 2.8 % below the voltage.
constexpr double kEndPointShare = 0.5;

// The model channel (0..n-1) nearest to an energy on the model's energy scale.
int ModelChannel(const CEnergyScale& scale, double dEnergy, int n)
{
    return static_cast<int>(std::clamp(Finite(scale.ChannelOf(dEnergy)) + 0.5, 0.0, double(n - 1)));
}

int SymbolZ(const std::string& symbol)
{
    CElement element;
    element.InitializeBySymbol(symbol);
    return element.Number();
}
}  // namespace

CDevice::CDevice()
{
    m_params = LoadParams(&m_descriptionFailure);
    Configure();
}

CDevice::CDevice(const CDeviceParams& params) : m_params(params) { Configure(); }

CDeviceParams CDevice::LoadParams(std::string* pFailure)
{
    const auto note = [pFailure](const auto& file, IoStatus status) {
        if (pFailure && pFailure->empty() && !IsLoaded(status))
            *pFailure = FileFailure::Of(file, status);
    };
    CDeviceParams p;
    CFileArray<CFiltersAndTargetsItem> filters;
    filters.SetName(SharedFileNames::kFiltersAndTargetsArray);
    note(filters, filters.Load());
    for (int i = 0; i < filters.GetSize(); ++i) {
        const CFiltersAndTargetsItem& r = filters[i];
        const CDeviceParams::Filter entry{r.GetMaterial(), static_cast<float>(r.m_dThickness)};
        if (r.m_nKind == 0)
            p.filters.push_back(entry);
        else if (r.m_nKind == 1)
            p.targets.push_back(entry);
    }

    CFileArray<CTubeItem> tubes;
    tubes.SetName(SharedFileNames::kTubeArray);
    note(tubes, tubes.Load());
    const CTubeItem& t = tubes[0];
    p.tube = {t.m_nAnodeType, t.m_dAnodeThickness, t.GetAnode(), t.m_dTakeOffAngle, t.m_dFocusOffset,
              t.m_dBeWindow, t.m_dMaxCurrent, t.m_dMaxVoltage, t.m_dMinCurrent, t.m_dMinVoltage,
              t.m_dMaxPower, t.m_dSampleDistance, t.m_dTargetDistance, t.m_dTargetOutDistance,
              t.m_dIncidenceAngle, t.m_dTargetIncidenceAngle, t.m_dTargetAperture, t.m_dTargetTakeOffAngle};

    CFileArray<CDetectorItem> detectors;
    detectors.SetName(SharedFileNames::kDetectorArray);
    note(detectors, detectors.Load());
    const CDetectorItem& d = detectors[0];
    if (pFailure && pFailure->empty())
        *pFailure = ResolutionFault(d.m_dPeakResolution);
    p.detector = {d.m_dArea, d.m_dThickness, d.m_dCountRate, d.m_dPeakEnergy, d.m_dPeakResolution,
                  d.m_dShelfCoeff, d.m_dSumPeaks, d.m_dTailDecay, d.m_dSampleDistance, d.m_dTakeOffAngle,
                  d.m_dBeWindow, d.m_dWindowOffset, d.m_dDeadLayer};

    CFileArray<CCollimatorItem> collimators;
    collimators.SetName(SharedFileNames::kCollimatorArray);
    note(collimators, collimators.Load());
    const CCollimatorItem& c = collimators[0];
    p.collimator = {c.m_nType, c.m_dDiameter, c.m_dFocus1, c.m_dFocus2, c.m_dLensLength,
                    c.m_dMaxDiameter, c.m_dMinDiameter, c.m_dChannelDiameter, c.m_dRoughness,
                    c.m_dGlassDensity};

    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    note(config, config.Load());
    p.dZero = config[0].m_energyZero;
    p.dGain = config[0].m_energyLinear;
    p.dQuad = config[0].m_energyQuadratic;
    return p;
}

// Every line of the model and every window placed by the law is as wide as this resolution makes it:
// a width of 0 or below, or none, describes no detector (a negative one would even pass as its square).
std::string CDevice::ResolutionFault(double dResolution)
{
    if (dResolution > 0.0 && std::isfinite(dResolution))
        return {};
    char value[32] = "не число";
    if (std::isfinite(dResolution))
        std::snprintf(value, sizeof value, "%g кэВ", dResolution);
    return std::string(SharedFileNames::kDetectorArray) + ".sav: разрешение пика детектора " + value +
           ", допустимо больше 0 кэВ";
}

// The mode record is read as its int32 words: word 0 tube, 1 source kind, 2 voltage, 3 current,
// 4 filter or target (from 1), 5 time, 7 optimal-result mark, 8 atmosphere (from 1).
IoStatus CDevice::SetConditionsFromMethod(const std::string& /*name*/)
{
    CFileArray<CMethodItem> methods;
    methods.SetName(SharedFileNames::kMethodFileArray);
    const IoStatus status = methods.Load();
    const CMethodItem& method = methods[0];
    const int count = method.ModeCount();  // bounded to the record's ten slots
    m_conditionList.assign(count, CMeasureCondition{});
    for (int i = 0; i < count; ++i) {
        const CMeasureConditionsItem& mode = method.m_Modes[i];
        CMeasureCondition& c = m_conditionList[i];
        c.m_nNumber = i + 1;
        c.m_nTube = mode.m_nPosition;
        c.m_nSourceKind = mode.m_nTube;
        c.m_dVoltage = mode.m_nVoltage;
        c.m_dCurrent = mode.m_nCurrent;
        c.m_nFilter = mode.m_nFilter - 1;
        c.m_dTime = mode.m_nLiveTime;
        c.m_nOptimal = mode.m_nCountRate;
        c.m_nAtmosphere = mode.m_nEnvironment - 1;
        c.m_nRange = 0;
        c.m_nChannelCount = 2048;
        c.m_dZero = m_params.dZero;
        c.m_dGain = m_params.dGain;
        c.m_dQuad = m_params.dQuad;
    }
    return status;
}

CurrentFiles::Updated CDevice::SaveConditionsToMethod(const std::string& /*name*/)
{
    const int count = std::min(static_cast<int>(m_conditionList.size()), CMethodItem::kModeSlots);
    const auto word = [](double v) { return static_cast<std::int32_t>(std::clamp(Finite(v), -2e9, 2e9)); };
    // The rest of the method stays as the file holds it, read and written in one hold of the archive
    // lock. A method that could not be read is not rewritten from the conditions alone.
    CFileArray<CMethodItem> methods;
    methods.SetName(SharedFileNames::kMethodFileArray);
    return CurrentFiles::Update<CMethodItem>(methods, [&](CFileArray<CMethodItem>& file) {
        CMethodItem& method = file[0];
        method.m_nModeCount = count;
        for (int i = 0; i < count; ++i) {
            const CMeasureCondition& c = m_conditionList[i];
            CMeasureConditionsItem& mode = method.m_Modes[i];
            mode.m_nPosition = c.m_nTube;
            mode.m_nTube = c.m_nSourceKind;
            mode.m_nVoltage = word(c.m_dVoltage);
            mode.m_nCurrent = word(c.m_dCurrent);
            // A fixed total shared out over the modes lands a hair off its whole seconds (100 s as
            // 99.999...): the nearest second, so a single mode keeps the operator's fixed time.
            mode.m_nLiveTime = word(std::round(Finite(c.m_dTime)));
            mode.m_nFilter = c.m_nFilter + 1;
            mode.m_nEnvironment = c.m_nAtmosphere + 1;
            mode.m_nCountRate = 0;
        }
    });
}

// ---- configuration -----------------------------------------------------------------------------

void CDevice::ConfigureTube(CXrayTube& tube, double dDistance, bool bWithFilters) const
{
    const auto& t = m_params.tube;
    const auto& c = m_params.collimator;
    tube.m_nTargetKind = t.nAnodeType + 1;  // the record's 0/1 is the model's 1 solid / 2 transmission
    tube.SetAnode(SymbolZ(t.anode));
    tube.m_dAnodeThickness = t.dAnodeThickness;
    tube.SetTakeOffAngle(t.dTakeOffAngle);
    tube.m_dWindowThickness = t.dBeWindow;
    tube.SetCurrent(t.dMinCurrent);
    tube.m_dDistance = dDistance;
    tube.m_dCollimator = c.dDiameter;
    if (bWithFilters) {
        tube.SetFilterCount(static_cast<int>(m_filterList.size()));
        for (size_t i = 0; i < m_filterList.size(); ++i)
            tube.SetFilter(static_cast<int>(i), m_filterList[i].material, m_filterList[i].fThickness);
        tube.SelectFilter(0);
        tube.m_bLens = c.nType != 0;
        tube.m_dLensDistance = c.dFocus1;
        tube.m_dLensLength = c.dLensLength;
        tube.m_dLensInput = c.dMaxDiameter;
        tube.m_dLensOutput = c.dMinDiameter;
        tube.m_dChannelDiameter = c.dChannelDiameter;
        tube.m_dRoughness = c.dRoughness;
        tube.m_dGlassDensity = c.dGlassDensity;
    }
}

void CDevice::Configure()
{
    const auto& t = m_params.tube;
    const auto& d = m_params.detector;
    m_filterList.assign(1, CDeviceParams::Filter{"H", 0.0f});  // entry 0: no filter
    m_filterList.insert(m_filterList.end(), m_params.filters.begin(), m_params.filters.end());
    m_targetList = m_params.targets;

    const auto whole = [](double v) { return static_cast<int>(std::clamp(Finite(v), -1e9, 1e9)); };
    m_nMaxVoltage = whole(t.dMaxVoltage);
    m_nMinVoltage = whole(t.dMinVoltage);
    m_nMaxCurrent = whole(t.dMaxCurrent);
    m_nMinCurrent = whole(t.dMinCurrent);

    ConfigureTube(m_tube1, t.dSampleDistance, true);
    ConfigureTube(m_tube2, t.dTargetDistance, false);
    m_sample.SetTube(m_tube1);
    m_targetSample.SetTube(m_tube2);

    m_sample.m_dFurther1 = t.dSampleDistance + t.dFocusOffset;
    m_sample.m_dDetectorDistance = d.dSampleDistance + d.dWindowOffset;
    m_sample.m_dFurther2 = m_params.collimator.dDiameter;
    m_sample.m_dWindowThickness = d.dBeWindow;
    m_sample.m_dDetectorArea = d.dArea;
    m_sample.m_dAirPath = d.dSampleDistance;
    m_sample.m_dLayerThickness = d.dDeadLayer;
    m_sample.m_dSampleIncidenceAngle = t.dIncidenceAngle;
    m_sample.m_dSampleEmergenceAngle = d.dTakeOffAngle;
    m_sample.CalcCosecs();

    m_targetSample.SetMoleculaCount(static_cast<int>(m_targetList.size()));
    for (size_t i = 0; i < m_targetList.size(); ++i) {
        CMolecula& compound = m_targetSample.Molecula(static_cast<int>(i));
        compound.SetElementCount(1);
        compound.Element(0)->InitializeBySymbol(m_targetList[i].material);
        compound.Element(0)->Concentration() = 0.0;
        compound.m_dConcentration = 0.0;
    }
    m_targetSample.m_dFurther1 = t.dTargetDistance + t.dFocusOffset;
    m_targetSample.m_dDetectorDistance = d.dSampleDistance + d.dWindowOffset;
    m_targetSample.m_dFurther2 = t.dTargetAperture;
    m_targetSample.m_dWindowThickness = d.dBeWindow;
    m_targetSample.m_dDetectorArea = d.dArea;
    m_targetSample.m_dAirPath = t.dTargetOutDistance;
    m_targetSample.m_dLayerThickness = d.dDeadLayer;
    m_targetSample.m_dSampleIncidenceAngle = t.dTargetIncidenceAngle;
    m_targetSample.m_dSampleEmergenceAngle = t.dTargetTakeOffAngle;
    m_targetSample.CalcCosecs();
    m_targetSample.BuildElementList();
    m_targetSample.SelectSecondaryTarget(0);
    m_targetSample.SetSelectSource(1);

    m_sample.SetTarget(m_targetSample);
    m_sample.SetSelectSource(1);

    m_nModelChannels = 1024;
    m_detector.m_dZero = m_params.dZero;
    m_detector.m_dGain = m_params.dGain;
    m_detector.m_dQuad = m_params.dQuad;
    m_detector.m_dTime = 100.0;
    m_detector.m_dThickness = d.dThickness;
    m_detector.m_dDetectorThroughput = d.dCountRate;
    m_detector.m_dTailAmplitude = 0.0;
    m_detector.m_dTailSlope = d.dTailDecay;
    m_detector.m_dShelfFactor = d.dShelfCoeff;
    m_detector.SetResolution(d.dPeakEnergy, d.dPeakResolution);
}

// ---- per-condition arrays ----------------------------------------------------------------------

const CMeasureCondition& CDevice::Condition(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_conditions.size()))
        return m_defaultCondition;
    return m_conditions[nIndex];
}

CSample& CDevice::Sample(int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_samples.size()))
        return m_fallbackSample;
    return m_samples[nIndex];
}

void CDevice::SetConditionCount(int n) { m_conditions.assign(std::max(n, 0), CMeasureCondition{}); }

void CDevice::SetSampleCount(int n)
{
    m_samples.clear();
    m_samples.resize(std::max(n, 0));
}

void CDevice::SetConditionsFromSpectrum()
{
    m_spectrum.GetMeasureConditions(m_conditionList);
    // A spectrum file may hold any number of records; a method measures at most ten modes.
    if (m_conditionList.size() > kMaxConditions)
        m_conditionList.resize(kMaxConditions);
}

void CDevice::SetupSource(CSample& sample, const CMeasureCondition& condition) const
{
    sample.SetSelectSource(condition.m_nSourceKind);
    sample.SetAtmosphere(condition.m_nAtmosphere);
    sample.SetAnodeVoltage(condition.m_dVoltage);
    sample.SetAnodeCurrent(condition.m_dCurrent);
    // An index outside the filter or target list leaves the previous selection (the source refuses it).
    if (condition.m_nSourceKind == 1)
        sample.SelectFilter(condition.m_nFilter);
    else if (condition.m_nSourceKind == 2 && condition.m_nFilter >= 0 &&
             condition.m_nFilter < static_cast<int>(m_targetList.size()))
        sample.SelectTarget(condition.m_nFilter);
}

// ---- fundamental parameters --------------------------------------------------------------------

void CDevice::PrepareSamples(int n, int m)
{
    for (int k = 0; k < n; ++k)
        m_sample.Molecula(k).m_dConcentration = 1.0 / n;
    SetConditionCount(m);
    for (int i = 0; i < m; ++i)
        m_conditions[i] = m_conditionList[i];
    SetSampleCount(m);
    std::vector<double> energies;
    for (int i = 0; i < m; ++i) {
        CSample& sample = m_samples[i];
        sample = m_sample;
        sample.BuildElementList();
        SetupSource(sample, m_conditions[i]);
        sample.CalcLines(true);
        // The scatter that lies under every window, on the condition's channels.
        SetupChannels(m_conditions[i], energies);
        sample.SetEnergyGrid(energies);
    }
}

std::vector<CChannelWindow> CDevice::MeasuredWindows(const CSample& sample, int nCondition)
{
    const CMeasureCondition& condition = m_conditions[nCondition];
    const bool measured = nCondition < m_spectrum.GetModeCount() && !m_spectrum.Item(nCondition).m_channels.empty();
    const int last = m_nModelChannels - 1;
    std::vector<CChannelWindow> windows(sample.GetElementCount());
    for (int k = 0; k < sample.GetMoleculaCount(); ++k) {
        const int d = sample.CompoundElement(k);
        if (d < 0)
            continue;
        const CElement& element = sample.Element(d);
        if (element.m_nMode != nCondition || element.m_nRegionKind == CElementItem::kContourArea)
            continue;
        if (measured) {
            windows[d] = m_spectrum.RegionWindow(element);
            continue;
        }
        // No spectrum behind the intensities: the window on the condition's channels, a fitted one
        // taken as the net area it falls back to.
        int l = std::clamp(CSpectrum::EnergyToChannel(element.m_dRangeLow, condition.m_dZero, condition.m_dGain,
                                                      condition.m_dQuad), 0, std::max(last, 0));
        const int r = std::clamp(CSpectrum::EnergyToChannel(element.m_dRangeHigh, condition.m_dZero, condition.m_dGain,
                                                            condition.m_dQuad), 0, std::max(last, 0));
        l = std::min(l, r);
        const bool net =
            element.m_nRegionKind == CElementItem::kNetArea || element.m_nRegionKind == CElementItem::kGaussArea;
        windows[d] = net ? CChannelWindow::Net(l, r) : CChannelWindow::Gross(l, r);
    }
    return windows;
}

void CDevice::ScaleConcentrations(int n, int m, FpState& state)
{
    std::vector<double> energies;
    for (int c = 0; c < m; ++c) {
        CSample& sample = m_samples[c];
        SetupChannels(m_conditions[c], energies);
        sample.CalcSecondary(true);
        sample.CalcIntensities();
        // The scatter grid was set on the condition's channels once (PrepareSamples) and stays.
        sample.PrepareSpectrum(false);
        sample.CalcOverlaps(m_detector, MeasuredWindows(sample, c));
    }
    // Each element's window, model and measurement belong to the sample of its own condition; the
    // overlap terms in one window take the other elements' ratios from theirs.
    const CSample& base = m_samples[0];
    std::vector<CSample*> ownSample(base.GetElementCount(), nullptr);
    for (int d = 0; d < base.GetElementCount(); ++d) {
        const int c = base.Element(d).m_nMode;
        ownSample[d] = c >= 0 && c < m ? &m_samples[c] : nullptr;
    }
    CSample::CorrectOverlaps(ownSample);
    const double scale = MeasuredPerModel(n, m, state);
    for (int k = 0; k < n; ++k) {
        CElement& first = *m_sample.Molecula(k).Element(0);
        const int c = first.m_nMode;
        // A compound measured under a condition that does not exist cannot be modelled.
        const bool known = c >= 0 && c < m;
        double measured = 0.0, model = 0.0;
        bool hidden = false;
        if (known) {
            CSample& own = m_samples[c];
            measured = own.Molecula(k).Element(0)->m_dCorrectedIntensity;
            const int d = own.CompoundElement(k);
            model = d >= 0 ? own.Element(d).m_dModelIntensity : 0.0;
            // A net window that measured nothing while the others' shares in it are negative (their
            // flanks under its edges): the element's own peak may be there and not show.
            if (d >= 0) {
                const CElement& e = own.Element(d);
                hidden = !(e.m_dIntensity2 > 0.0) && e.m_dTotalWindowIntensity - e.m_dModelIntensity < 0.0;
                state.peak[k] = HoldsPeak(e, CountingTime(c));
            }
        }
        first.m_dCorrectedIntensity = measured;
        const double ratio = measured / model;
        const WindowFault fault = known ? WindowFaultOf(first) : WindowFault::None;
        // Once out, it stays out: at 0 it has no line left to judge by.
        if (known && fault == WindowFault::None && !state.faint[k] && !state.endPoint[k]) {
            const CSample& own = m_samples[c];
            const int d = own.CompoundElement(k);
            state.faint[k] = d >= 0 && !ExcitedAboveNoise(own.Element(d), own.Molecula(k).Element(0)->Concentration(),
                                                         scale, CountingTime(c));
            state.endPoint[k] = d >= 0 && !state.faint[k] && ExcitedAtEndPoint(own, d, first);
        }
        state.uncounted[k] = fault == WindowFault::Uncounted;
        state.offScale[k] = fault == WindowFault::OffScale;
        state.narrow[k] = fault == WindowFault::Narrow;
        state.belowZero[k] = fault == WindowFault::BelowZero;
        state.noLine[k] = fault == WindowFault::NoLine;
        state.modelled[k] = known && fault == WindowFault::None && !state.faint[k] && !state.endPoint[k] &&
                            model > 0.0 && std::isfinite(ratio);
        // Nothing of the window is left to the element: it stands at 0 for this pass. It keeps a trace
        // share, far below any analysed level, so that the next pass still models its line and can
        // raise it again once the other elements' shares have settled; a compound at exactly 0 has no
        // line to scale and would stay there for good.
        state.zero[k] = state.modelled[k] && !(ratio > 0.0);
        state.hidden[k] = state.zero[k] && hidden;
        for (CSample& sample : m_samples) {
            double& conc = sample.Molecula(k).Element(0)->Concentration();
            conc = !state.modelled[k] ? 0.0 : state.zero[k] ? kTraceShare : conc * ratio;
        }
    }
}

void CDevice::NormalizeConcentrations(int m)
{
    for (int j = 0; j < m; ++j) {
        CSample& sample = m_samples[j];
        double sum = 0.0;
        for (int k = 0; k < sample.GetMoleculaCount(); ++k) {
            CMolecula& compound = sample.Molecula(k);
            compound.ConcElementToMolecula(0);
            compound.m_dConcentration = Finite(compound.m_dConcentration);
            sum += compound.m_dConcentration;
        }
        if (!(sum > 0.0))
            sum = 1.0;
        sample.SetGeometryScale(sum);
        for (int k = 0; k < sample.GetMoleculaCount(); ++k) {
            CMolecula& compound = sample.Molecula(k);
            compound.m_dConcentration /= sum;
            compound.ConcMoleculaToElement();
        }
        sample.UpdateTotals();
    }
}

CDevice::FpResult CDevice::CalcConcFP()
{
    FpResult result;
    const int n = m_sample.GetMoleculaCount();
    const int m = static_cast<int>(m_conditionList.size());
    if (n <= 0 || m <= 0)
        return result;
    result.bRan = true;
    PrepareSamples(n, m);
    const std::vector<bool> none(n, false);
    FpState state{none, none, none, none, none, none, none, none, none, none, none};
    for (int pass = 0; pass < kFpPasses; ++pass) {
        ScaleConcentrations(n, m, state);
        NormalizeConcentrations(m);
    }
    for (int k = 0; k < n; ++k) {
        CMolecula& compound = m_sample.Molecula(k);
        compound.m_dConcentration = state.zero[k] ? 0.0 : m_samples[0].Molecula(k).m_dConcentration;
        compound.ConcMoleculaToElement();
        for (int e = 0; e < compound.GetElementCount(); ++e)
            compound.Element(e)->Concentration() *= 100.0;
        // At 0 while its window holds counts: they are there, but the solve gave them all to the
        // overlapping elements and the background, so the element's own share is not known; likewise
        // when the window could not show it, and when the scale does not hold it whole. Only an empty
        // window makes a plain 0.
        const bool unresolved = !state.modelled[k] || (state.zero[k] && (state.peak[k] || state.hidden[k]));
        // The element list carries the mark to the shell, which shows it in place of the 0.
        compound.Element(0)->m_bUnresolved = unresolved;
        if (unresolved)
            result.unresolved.push_back(k);
        if (state.offScale[k])
            result.offScale.push_back(k);
        if (state.noLine[k])
            result.noLine.push_back(k);
        if (state.faint[k])
            result.faint.push_back(k);
        if (state.endPoint[k])
            result.endPoint.push_back(k);
        if (state.uncounted[k])
            result.uncounted.push_back(k);
        if (state.narrow[k])
            result.narrow.push_back(k);
        if (state.belowZero[k])
            result.belowZero.push_back(k);
        if (unresolved && CSpectrum::IsReversedWindow(*compound.Element(0)))
            result.reversed.push_back(k);
    }
    return result;
}

CDevice::WindowFault CDevice::WindowFaultOf(const CElement& first) const
{
    // A reversed window measures nothing, wherever it lies: that is its only reason.
    if (CSpectrum::IsReversedWindow(first))
        return WindowFault::Reversed;
    // A mode that counted nothing was not measured (nor has it a scale to place the window on): its
    // empty window is no measured absence.
    const int c = first.m_nMode;
    if (!m_spectrum.Counted(c))
        return WindowFault::Uncounted;
    if (!WindowOnScale(first))
        return WindowFault::OffScale;
    if (m_spectrum.IsNarrowWindow(first))
        return WindowFault::Narrow;
    // A window that measured less than nothing gives its element no share, not a share of 0.
    if (m_spectrum.IsBelowZeroWindow(first))
        return WindowFault::BelowZero;
    // A window beside every line of its element still gets a model from the line's far flank, and the
    // ratio of a count to that flank would push the element over all the others.
    if (!WindowHoldsLine(first, m_conditions[c].m_dVoltage))
        return WindowFault::NoLine;
    return WindowFault::None;
}

// Beyond three standard deviations of the detector's peak a line leaves a window less than a thousandth
// of its counts.
double CDevice::LineReach(double dEnergy) const
{
    return 3.0 * m_detector.Resolution(dEnergy) / XrayPhysics::kFwhmPerSigma;
}

bool CDevice::WindowHoldsLine(const CElement& element, double dVoltage) const
{
    if (element.m_nRegionKind == CElementItem::kContourArea)
        return true;  // measured by the reference contour, not by a window
    for (int n = 0; n < element.LineCount(); ++n) {
        const CLine* line = element.Line(n);
        // No photon of the tube has more energy than its voltage gives: a shell whose edge lies above
        // it is not ionised, neither by the tube nor by the other elements' fluorescence.
        if (!line || !(line->Energy() > 0.0) || !(line->RelIntensity() > 0.0) || !(line->EdgeEnergy() < dVoltage))
            continue;
        const double reach = LineReach(line->Energy());
        if (line->Energy() > element.m_dRangeLow - reach && line->Energy() < element.m_dRangeHigh + reach)
            return true;
    }
    return false;
}

bool CDevice::WindowOnScale(const CElement& element) const
{
    const int c = element.m_nMode;
    if (c < m_spectrum.GetModeCount() && !m_spectrum.Item(c).m_channels.empty())
        return m_spectrum.HoldsWindow(element);
    if (element.m_nRegionKind == CElementItem::kContourArea)
        return true;
    const CMeasureCondition& condition = m_conditions[c];
    const CEnergyScale scale{condition.m_dZero, condition.m_dGain, condition.m_dQuad};
    return scale.HoldsWindow(element.m_dRangeLow, element.m_dRangeHigh, std::clamp(condition.m_nChannelCount, 1, 2048));
}

double CDevice::WindowCounts(const CElement& element, double dSeconds)
{
    // The spectrum's gross counts in the window; the measured area where they are not given.
    return element.m_dGrossArea > 0.0 ? element.m_dGrossArea : element.m_dIntensity2 * dSeconds;
}

bool CDevice::HoldsPeak(const CElement& element, double dSeconds)
{
    // The window's measured area against the counting noise of all its counts.
    const double gross = WindowCounts(element, dSeconds);
    return gross > 0.0 && element.m_dIntensity2 * dSeconds > kUnresolvedSigmas * std::sqrt(gross);
}

double CDevice::MeasuredPerModel(int n, int m, const FpState& state) const
{
    // Summed over the windows that measure their element and hold counts, the strong lines set it and a
    // line the model barely has moves it by no more than its own small share of the counts. Windows
    // within their noise (a spectrum whose peaks were subtracted) set no scale.
    double measured = 0.0, model = 0.0;
    for (int k = 0; k < n; ++k) {
        const CElement& first = *m_sample.Molecula(k).Element(0);
        const int c = first.m_nMode;
        if (c < 0 || c >= m || state.faint[k] || state.endPoint[k] || WindowFaultOf(first) != WindowFault::None)
            continue;
        const CSample& own = m_samples[c];
        const int d = own.CompoundElement(k);
        const double line = d >= 0 ? Finite(own.Element(d).m_dModelIntensity) : 0.0;
        if (!(line > 0.0) || !HoldsPeak(own.Element(d), CountingTime(c)))
            continue;
        measured += Finite(own.Molecula(k).Element(0)->m_dCorrectedIntensity);
        model += line;
    }
    return model > 0.0 && measured > 0.0 ? measured / model : 0.0;
}

bool CDevice::ExcitedAboveNoise(const CElement& element, double dShare, double dScale, double dSeconds)
{
    if (element.m_nRegionKind == CElementItem::kContourArea || !(element.m_dModelIntensity > 0.0) ||
        !(dShare > 0.0) || !(dScale > 0.0) || !(dSeconds > 0.0))
        return true;  // nothing to judge by: the other rules decide
    // Counts per unit mass fraction in this matrix, in the measured units: the counting noise of the
    // window over it is the standard deviation of the element's share. Where three of them exceed the
    // whole sample, no share of the element can be told from none.
    const double perShare = element.m_dModelIntensity / dShare * dScale * dSeconds;
    return perShare > kUnresolvedSigmas * std::sqrt(WindowCounts(element, dSeconds));
}

bool CDevice::ExcitedAtEndPoint(const CSample& sample, int nElement, const CElement& first) const
{
    if (first.m_nRegionKind == CElementItem::kContourArea)
        return false;  // measured by the reference contour, not by a window
    // The lines the window holds, as WindowHoldsLine reaches for them.
    const double reach = LineReach(first.m_dRangeHigh);
    const double top = (1.0 - kEndPointBand) * sample.GetAnodeVoltage();
    return sample.ContinuumShareAbove(nElement, first.m_dRangeLow - reach, first.m_dRangeHigh + reach, top) >
           kEndPointShare;
}

double CDevice::CountingTime(int nCondition) const
{
    // The intensities are per second of the mode's real time, as the spectrum divides them.
    if (nCondition < m_spectrum.GetModeCount() && m_spectrum.Item(nCondition).m_dRealTime > 0.0)
        return m_spectrum.Item(nCondition).m_dRealTime;
    return m_conditions[nCondition].m_dTime;
}

// ---- model spectra -----------------------------------------------------------------------------

void CDevice::SetupModelCondition(const CMeasureCondition& condition, std::vector<double>& energies)
{
    SetupChannels(condition, energies);
    m_sample.SetEnergyGrid(energies);
    SetupSource(m_sample, condition);
}

void CDevice::SetupChannels(const CMeasureCondition& condition, std::vector<double>& energies)
{
    m_detector.m_dGain = condition.m_dGain;
    m_detector.m_dZero = condition.m_dZero;
    m_detector.m_dQuad = condition.m_dQuad;
    m_nModelChannels = std::clamp(condition.m_nChannelCount, 1, 2048);
    m_detector.SetKernels1(m_nModelChannels);
    m_detector.SetKernels2(m_nModelChannels);
    m_detector.SetChannelEnergies(m_nModelChannels);
    energies.resize(m_nModelChannels);
    for (int j = 0; j < m_nModelChannels; ++j)
        energies[j] = m_detector.Energy(j);
}

double CDevice::CalcModelSpectrum(std::span<double> out, double dRateShare)
{
    const int n = static_cast<int>(out.size());
    const CEnergyScale energyScale = m_detector.Scale();
    std::vector<double> first(n, 0.0), second(n, 0.0);
    m_sample.GetCohContIntens(first);
    m_sample.GetNoCohContIntens(second);
    // Continuum densities per keV become counts of a channel as wide as the scale makes it there.
    for (int j = 0; j < n; ++j) {
        first[j] *= energyScale.Width(j);
        second[j] *= energyScale.Width(j);
    }
    double lineSum = 0.0;
    for (const auto& line : m_sample.GetLineList()) {
        m_detector.PlaceLine(line.dEnergy, line.dIntensity, first);
        lineSum += line.dIntensity;
    }
    const int nTube = m_sample.GetTubeLineCount();
    std::vector<double> cohE(nTube), cohI(nTube), incE(nTube), incI(nTube);
    m_sample.GetCohLineEnergy(cohE);
    m_sample.GetCohLineIntens(cohI);
    m_sample.GetNoCohLineEnergy(incE);
    m_sample.GetNoCohLineIntens(incI);
    for (int l = 0; l < nTube; ++l) {
        m_detector.PlaceLine(cohE[l], cohI[l], first);
        m_detector.PlaceLine(incE[l], incI[l], second);
    }

    const double c0 = m_sample.GetAnodeCurrent();
    double u = 1.0, scale = 1.0, current = c0;
    double total = lineSum;
    for (int j = 0; j < n; ++j)
        total += first[j] + second[j];
    if (dRateShare > 0.0 && total > 0.0 && c0 > 0.0) {
        u = dRateShare * m_detector.m_dDetectorThroughput / total;
        scale = u;
        const double up = m_nMaxCurrent / c0;
        const double down = m_nMinCurrent / c0;
        if (u <= 0.0) {
            current = c0;
        } else if (u > 1.0 && u <= up) {
            current = c0 * u;
        } else if (u > up) {
            u = up;
            scale = u;
            current = c0 * u;
        } else if (u < 1.0 && u >= down) {
            current = c0 * u;
        } else if (u < down) {
            u = down;
            current = c0 * u;
        }
    }
    m_detector.m_dTimeScale = Finite(scale);
    m_detector.CalcSumPeaks(m_sample.GetLineList(), first, Finite(u));
    m_detector.Record(first, second, out);
    for (double& v : out)
        v = Finite(v);
    return Finite(current);
}

void CDevice::CalcSpectrumModel()
{
    if (m_sample.GetMoleculaCount() <= 0)
        return;
    m_sample.BuildElementList();
    m_spectrum.SetMeasureConditions(m_conditionList, m_filterList);
    std::vector<double> energies;
    for (size_t i = 0; i < m_conditionList.size(); ++i) {
        const CMeasureCondition& condition = m_conditionList[i];
        SetupModelCondition(condition, energies);
        m_sample.CalcLines(true);
        m_sample.CalcIntensities();
        m_sample.PrepareSpectrum(true);
        std::vector<double> out(m_nModelChannels, 0.0);
        CalcModelSpectrum(out, 0.2);
        for (double& v : out)
            v = Finite(v * condition.m_dTime);
        m_spectrum.SetChannelData(static_cast<int>(i), out);
    }
}

int CDevice::CalcPrimarySpectrum()
{
    m_spectrum.SetMeasureConditions(m_conditionList, m_filterList);
    std::vector<double> energies;
    for (size_t i = 0; i < m_conditionList.size(); ++i) {
        const CMeasureCondition& condition = m_conditionList[i];
        SetupModelCondition(condition, energies);
        CXraySource& source = m_sample.Source(1);
        source.SetContEnergy(energies);
        std::vector<double> out(m_nModelChannels, 0.0);
        source.GetContIntens(out);
        for (int j = 0; j < m_nModelChannels; ++j)
            out[j] *= m_detector.Scale().Width(j);
        m_detector.ApplyEfficiency(out);
        const int nLines = std::max(source.GetLineCount(), 0);
        std::vector<double> lineE(nLines), lineI(nLines);
        source.GetLineEnergy(lineE);
        source.GetLineIntens(lineI);
        m_detector.ApplyLineEfficiency(lineE, lineI);
        for (int l = 0; l < nLines; ++l) {
            out[ModelChannel(m_detector.Scale(), lineE[l], m_nModelChannels)] += lineI[l];
        }
        for (double& v : out)
            v = Finite(v * 0.001);
        m_spectrum.SetChannelData(static_cast<int>(i), out);
    }
    return static_cast<int>(m_conditionList.size());
}

IoStatus CDevice::FindPeaks(std::string* pNotice)
{
    std::vector<int> candidates;
    for (int z = 11; z <= 92; ++z)
        candidates.push_back(z);
    return m_detector.FindPeaksAndIdentify(m_spectrum, candidates, CIdentificationSetup::Of(m_params), pNotice);
}

// ---- optimal measurement conditions --------------------------------------------------------------

namespace {

constexpr double kOptimalRateShare = 0.2;

// One analytical line of a model spectrum: its window and what it collects.
struct WindowLine {
    const CLine* pLine = nullptr;
    double dWeight = 0.0;
    double dWidth = 0.0, dLow = 0.0, dHigh = 0.0, dNet = 0.0;
};

}  // namespace

void CDevice::ProcessModelResult(CDefineConditions& conditions, int nSlot, bool bPrepare)
{
    if (bPrepare)
        m_sample.CalcLines(true);
    m_sample.CalcIntensities();
    m_sample.PrepareSpectrum(bPrepare);
    std::vector<double> out(m_nModelChannels, 0.0);
    {
        // The model raises the current towards the rate it wants only as far as the tube runs at this
        // voltage, and counts the lines at that current.
        const int tubeMaximum = std::exchange(m_nMaxCurrent, OptimalCurrentCeiling(conditions.Conditions(nSlot).m_dVoltage));
        conditions.Conditions(nSlot).m_dCurrent = CalcModelSpectrum(out, kOptimalRateShare);
        m_nMaxCurrent = tubeMaximum;
    }

    const std::vector<CLine*>& lines = m_sample.GetElemLines();
    const auto& values = m_sample.GetLineList();
    const size_t count = std::min(lines.size(), values.size());
    std::vector<double> energies(count), weighted(count);
    for (size_t i = 0; i < count; ++i) {
        energies[i] = values[i].dEnergy;
        weighted[i] = values[i].dIntensity;
    }
    m_detector.ApplyLineEfficiency(energies, weighted);

    std::vector<bool> merged(count, false);
    const CEnergyScale scale = m_detector.Scale();
    const double t = m_detector.m_dTimeScale;
    for (size_t i = 0; i < count; ++i) {
        const CLine* line = lines[i];
        if (merged[i] || energies[i] == 0.0 || line->Weight() == 0.0)
            continue;
        WindowLine w{line, line->Weight(), m_detector.Resolution(energies[i]), 0.0, 0.0, weighted[i]};
        w.dLow = energies[i] - w.dWidth;
        w.dHigh = energies[i] + w.dWidth;
        for (size_t r = i + 1; r < count; ++r) {
            const double e = energies[r];
            if (merged[r] || lines[r]->Number() != line->Number())
                continue;
            if (std::fabs(e - w.dLow) > w.dWidth && std::fabs(e - w.dHigh) > w.dWidth)
                continue;
            w.dLow = std::min(w.dLow, e - w.dWidth);
            w.dHigh = std::max(w.dHigh, e + w.dWidth);
            w.dNet += weighted[r];
            if (lines[r]->Weight() > w.dWeight) {
                w.pLine = lines[r];
                w.dWeight = lines[r]->Weight();
            }
            merged[r] = true;
        }
        if (!(scale.dGain > 0.0))
            return;
        // Windows take the channels of the energy scale the model placed the lines on.
        const auto channel = [&](double e) { return ModelChannel(scale, e, m_nModelChannels); };
        double total = 0.0;
        for (int c = channel(w.dLow); c <= channel(w.dHigh); ++c)
            total += out[c];
        double net = w.dNet;
        if (t >= 1.0) {
            net *= t;
            total *= t;
        } else {
            net = 0.0;
            total = 0.0;
        }
        conditions.SetLineInfo(nSlot, w.pLine, w.dWidth, w.dLow, w.dHigh, Finite(net),
                               std::max(0.0, Finite(total - net)));
    }
}

int CDevice::OptimalModelChannels(int nMaxVoltage) const
{
    // The model reaches the highest candidate voltage and a window beyond it, so that every line that
    // voltage excites, its window and the whole count rate lie inside.
    const double top = m_detector.Scale().ChannelOf(nMaxVoltage + m_detector.Resolution(nMaxVoltage));
    const double needed = m_detector.m_dGain > 0.0 ? Finite(std::ceil(top)) + 1.0 : 0.0;
    return static_cast<int>(std::clamp(std::max(needed, double(m_nOptimalChannels)), 1.0,
                                       double(kMaxOptimalChannels)));
}

int CDevice::OptimalCurrentCeiling(double dVoltage) const
{
    // The highest current (µA) a proposed mode may ask of the tube at a voltage (kV): its maximum
    // current, its maximum power (W, so kV x µA / 1000; a record without one bounds nothing) and the
    // 20 µA per kV beyond which the conditions grid marks the current as too much for the tube.
    double ceiling = std::min(double(m_nMaxCurrent), kMaxMicroAmpPerKv * dVoltage);
    const double power = m_params.tube.dMaxPower;
    if (std::isfinite(power) && power > 0.0 && dVoltage > 0.0)
        ceiling = std::min(ceiling, 1000.0 * power / dVoltage);
    return static_cast<int>(std::clamp(std::floor(Finite(ceiling)), 0.0, 1e9));
}

double CDevice::RunnableCurrent(double dVoltage, double dCurrent) const
{
    // The proposal's current is rounded to tens for the operator; rounded past the ceiling or below the
    // tube's minimum it is a mode the device refuses, so it goes to the tens inside, or to the limit
    // itself where no tens lie between them.
    const double ceiling = OptimalCurrentCeiling(dVoltage);
    const double floor = LeastCurrent();
    if (dCurrent > ceiling)
        dCurrent = std::floor(ceiling / 10.0) * 10.0 >= floor ? std::floor(ceiling / 10.0) * 10.0 : ceiling;
    if (dCurrent < floor)
        dCurrent = std::ceil(floor / 10.0) * 10.0 <= ceiling ? std::ceil(floor / 10.0) * 10.0 : floor;
    return dCurrent;
}

std::string CDevice::OptimalConditionsRefusal() const
{
    const int maxVoltage = std::clamp(m_nMaxVoltage, 1, 100);
    const int minVoltage = std::clamp(m_nMinVoltage, 1, 100);
    for (int v = maxVoltage; v >= minVoltage; --v)
        if (OptimalCurrentCeiling(v) >= LeastCurrent())
            return {};
    if (minVoltage > maxVoltage)
        return {};   // no voltage to search: the search evaluates nothing and changes nothing
    char text[200];
    std::snprintf(text, sizeof text,
                  "Трубка ни при одном напряжении от %d до %d кВ не дает наименьшего тока, %d µA, в пределах мощности "
                  "%g Вт.",
                  minVoltage, maxVoltage, LeastCurrent(), m_params.tube.dMaxPower);
    return text;
}

void CDevice::CalcOptimalConditions()
{
    if (m_sample.GetMoleculaCount() <= 0)
        return;
    m_sample.SetConditionIndex(0);
    m_sample.BuildElementList();
    // Tube limits from the device files bound every loop: kept within 1..100 kV.
    const int maxVoltage = std::clamp(m_nMaxVoltage, 1, 100);
    const int minVoltage = std::clamp(m_nMinVoltage, 1, 100);
    // The model reaches beyond the measured channels; a quadratic term that turns the scale back
    // there (or never reaches the voltage) would fold energies over, so such a model runs linear.
    const CEnergyScale measured = m_detector.Scale();
    m_nModelChannels = OptimalModelChannels(maxVoltage);
    if (measured.dQuad != 0.0 &&
        (!(measured.Width(m_nModelChannels) > 0.0) ||
         measured.Energy(m_nModelChannels) < maxVoltage + m_detector.Resolution(maxVoltage))) {
        m_detector.m_dQuad = 0.0;
        m_nModelChannels = OptimalModelChannels(maxVoltage);
    }
    m_detector.SetKernels1(m_nModelChannels);
    m_detector.SetKernels2(m_nModelChannels);
    m_detector.SetChannelEnergies(m_nModelChannels);
    std::vector<double> energies(m_nModelChannels);
    for (int j = 0; j < m_nModelChannels; ++j)
        energies[j] = m_detector.Energy(j);
    m_sample.SetEnergyGrid(energies);

    const int voltages = std::max(0, maxVoltage - minVoltage + 1);
    const int filters = static_cast<int>(m_filterList.size());
    const int targets = static_cast<int>(m_targetList.size());
    CDefineConditions define(m_ranges);
    define.SetConditionsCount(voltages * (filters + targets));
    const int evaluated = voltages * filters;
    if (evaluated == 0)
        return;   // nothing to choose from: the condition list stays
    m_dProgress = 0.0;
    m_nModelTotal = evaluated;
    m_nModelCount = 0;

    CMeasureCondition candidate(1, 5.0, 100.0, 1, 100.0);
    m_sample.SetSelectSource(1);
    m_sample.SetAtmosphere(m_nAtmosphere);
    // The model scales the current from its start, which a record's minimum of 0 µA would hold at 0.
    m_sample.SetAnodeCurrent(LeastCurrent());
    int slot = 0;
    candidate.m_nAtmosphere = m_nAtmosphere;
    for (int v = maxVoltage; v >= minVoltage && !m_bBreak; --v) {
        candidate.m_dVoltage = v;
        m_sample.SetAnodeVoltage(v);
        // A voltage at which the tube cannot give even its least current offers no mode: its slots
        // stay without lines, so nothing is chosen there.
        const bool runnable = OptimalCurrentCeiling(v) >= LeastCurrent();
        // Tested per filter as well, so that a cancel takes effect within one model evaluation.
        for (int f = 0; f < filters && !m_bBreak; ++f) {
            m_sample.SelectFilter(f);
            candidate.m_nFilter = f;
            define.Conditions(slot) = candidate;
            if (runnable)
                ProcessModelResult(define, slot, f == 0);
            ++slot;
            ++m_nModelCount;
            // Counted, not summed, so that rounding never carries the value past 100.
            m_dProgress = std::min(100.0, 100.0 * m_nModelCount / evaluated);
        }
    }
    if (m_bBreak)
        return;
    define.Calculate(m_dFixedTime, m_bFixedTime);
    const int k = define.GetOptimalConditionsCount();
    SetConditionCount(k);
    m_conditionList.clear();
    for (int i = 0; i < k; ++i) {
        CMeasureCondition chosen = define.GetOptimalConditions(i);
        chosen.m_dCurrent = RunnableCurrent(chosen.m_dVoltage, chosen.m_dCurrent);
        m_conditions[i] = chosen;
        m_conditionList.push_back(chosen);
    }
    m_dProgress = 100.0;
}
