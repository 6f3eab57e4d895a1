#pragma once

#include "engine/CFoundElement.h"
#include "engine/CIdentificationFit.h"
#include "engine/CIdentificationSetup.h"
#include "physics/CElement.h"
#include "physics/CSpectrumItem.h"

#include <functional>
#include <optional>
#include <vector>

class CMaterialSpectrum;

// The trial sample of the element identification: a composition (elements with concentrations as
// fractions), the tube voltage of the spectrum under identification, a cursor (element, line) that the
// model spectrum reads while it is built, and the four identification limits.
class CMaterial {
public:
    static constexpr double kDefaultCopyCorrelationLimit = 0.8;
    static constexpr double kDefaultCandidateLimit = 0.8;
    static constexpr double kDefaultSeriesWeight = 4.0;
    static constexpr double kDefaultSeriesCorrelationLimit = 0.5;
    // The model series' widths as the detector's resolution gives them, and their lines' amplitude.
    static constexpr double kDefaultWidthFactor = 1.0;
    static constexpr double kDefaultLineAmplitude = 100.0;

    CMaterial() = default;
    virtual ~CMaterial() = default;
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Neither side owns the other; the owner links both ways.
    void SetModel(CMaterialSpectrum* pModel) { m_pModel = pModel; }
    CMaterialSpectrum* GetModel() const { return m_pModel; }

    // Empties the composition, restores cursor and limits (the voltage stays) and resets the model.
    CMaterialSpectrum* Reset();
    // Refused silently for Z outside 1..92, a concentration below -1 or a sum that would pass 1.0
    // (hydrogen is taken whatever the sum).
    void AddElement(int nZ, double dConcentration);
    double GetSumConcentration() const;
    int GetElementCount() const { return static_cast<int>(m_composition.size()); }
    const CElement& Element(int nIndex) const;
    CElement& Element(int nIndex);

    // The highest tube voltage (kV) the trial material takes, and the highest energy (keV) the model
    // spectrum tabulates the detector's resolution to.
    static constexpr double kVoltageLimit = 51.0;

    // kV; refused outside 0 < U < kVoltageLimit.
    bool SetVoltage(double dVoltage);
    double GetVoltage() const { return m_dVoltage; }
    bool SetElementIndex(int nIndex);
    int GetElementIndex() const { return m_nElementIndex; }
    // Stored only when below the line count of every element of the composition.
    bool SetLineIndex(int nIndex);
    int GetLineIndex() const { return m_nLineIndex; }
    // 1.0 when the edge of the current line lies more than 1 eV below the voltage, else 0.0.
    double IsLineExcited() const;

    void SetCopyCorrelationLimit(double d) { m_dCopyCorrelationLimit = d; }
    double GetCopyCorrelationLimit() const { return m_dCopyCorrelationLimit; }
    void SetCandidateLimit(double d) { m_dCandidateLimit = d; }
    double GetCandidateLimit() const { return m_dCandidateLimit; }
    void SetSeriesWeight(double d) { m_dSeriesWeight = d; }
    double GetSeriesWeight() const { return m_dSeriesWeight; }
    void SetSeriesCorrelationLimit(double d) { m_dSeriesCorrelationLimit = d; }
    double GetSeriesCorrelationLimit() const { return m_dSeriesCorrelationLimit; }
    void SetSearchParameters(double dCopyCorrelationLimit, double dSeriesCorrelationLimit, double dCandidateLimit,
                             double dSeriesWeight, double dWidthFactor, double dLineAmplitude);

    // The tube's anode and the scattering angle at the sample (tube incidence + detector take-off,
    // degrees). Z 0 (the default) knows no anode. Kept by Reset, as the voltage is.
    void SetScatterSource(int nAnodeZ, double dScatterAngle, double dTubeTakeOff = CIdentificationFit::kTubeTakeOff);
    // The detector's FWHM (keV) at a reference energy (keV); kept by Reset. A width that is not a
    // positive number keeps the one before.
    void SetResolution(double dReferenceEnergy, double dFwhm);

    // Identification of one spectrum as measured (its escape and pile-up peaks in it), Z 11..92; found
    // elements are appended to found. Always true.
    bool SearchPeaksRealSpectr(CSpectrumItem spectrum, std::vector<CFoundElement>& found);

    // The one identification of a spectrum record as measured: a material and its model built, linked
    // and set up with the default limits and the setup's anode and resolution, then searched and
    // fitted. What the fit reports, in the order it reports it. Where the scale the spectrum states has
    // drifted off its peaks (see CScaleRefinement), the spectrum is identified again on the refined scale;
    // where the drift left no peak clear of the first identification's false elements, on a coarse scale
    // that explains the counts with fewer elements, then on that scale refined again.
    static std::vector<CIdentificationFit::Reported> Identify(const CSpectrumItem& spectrum,
                                                              const CIdentificationSetup& setup);
    // The reported elements as found-element records (score: the significance), each element once.
    static std::vector<CFoundElement> Found(const std::vector<CIdentificationFit::Reported>& reported);
    // An element reported in one mode of a spectrum.
    struct ModeElement {
        CIdentificationFit::Reported reported;
        int nMode = 0;
    };
    // The identification of every mode of a spectrum that the peaks-search request and FindPeaks
    // report: each element once, from the mode where it is the most significant (the first of equals).
    static std::vector<ModeElement> IdentifyModes(const std::vector<CSpectrumItem>& modes,
                                                  const CIdentificationSetup& setup);

private:
    static std::vector<CIdentificationFit::Reported> IdentifyOnStatedScale(const CSpectrumItem& spectrum,
                                                                           const CIdentificationSetup& setup);
    // The scale refined on the reported elements' peaks; none where the stated one places them. Where no
    // peak stands clear of the other reported elements' lines, coarsely (bCoarse) on the peaks that stand
    // clear of the lines stronger than a drift's flank.
    static std::optional<CEnergyScale> RefinedScale(const CSpectrumItem& spectrum, const CIdentificationSetup& setup,
                                                    const std::vector<CIdentificationFit::Reported>& reported,
                                                    bool& bCoarse);
    // Links the model and sets the identification up for the spectrum and the setup.
    void Configure(CMaterialSpectrum& model, const CSpectrumItem& spectrum, const CIdentificationSetup& setup);
    struct Settings {
        double dCopyCorrelationLimit, dCandidateLimit, dSeriesWeight, dSeriesCorrelationLimit;
        double dWidthFactor, dLineAmplitude;
        double dZero, dGain, dQuad, dVoltage;
    };
    void Apply(const Settings& settings);
    std::vector<CIdentificationFit::Reported> Search(CSpectrumItem spectrum);
    // The detector's FWHM (keV) at an energy (keV) as the model's width factor and resolution give it,
    // at any energy the fit reaches.
    static std::function<double(double)> DetectorFwhm(const CMaterialSpectrum& model);
    // The background's clipping width in channels: two FWHM of the detector at the reference energy.
    int BackgroundWidth(const CSpectrumItem& spectrum) const;

    std::vector<CElement> m_composition;
    CElement m_fallbackElement;
    double m_dVoltage = 20.0;
    int m_nAnodeZ = 0;
    double m_dScatterAngle = 0.0;
    double m_dTubeTakeOff = CIdentificationFit::kTubeTakeOff;
    double m_dFwhm = CIdentificationSetup::kNominalFwhm;
    double m_dReferenceEnergy = CIdentificationSetup::kNominalReference;
    int m_nElementIndex = 0;
    int m_nLineIndex = 0;
    double m_dCopyCorrelationLimit = kDefaultCopyCorrelationLimit;
    double m_dCandidateLimit = kDefaultCandidateLimit;
    double m_dSeriesWeight = kDefaultSeriesWeight;
    double m_dSeriesCorrelationLimit = kDefaultSeriesCorrelationLimit;
    CMaterialSpectrum* m_pModel = nullptr;
};
