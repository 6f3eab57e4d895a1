#pragma once

#include "engine/CFoundElement.h"
#include "engine/CLocalMaxList.h"
#include "engine/CMaterialElement.h"

#include <vector>

class CMaterial;

// The working model of one measured 2048-channel spectrum during the element identification: the
// measured, background-processed and sum-peak-corrected copies, the local maxima of the processed one
// with their candidate elements, one entry per element of the linked material, the energy scale and
// the detector resolution.
class CMaterialSpectrum {
public:
    static constexpr int kChannels = 2048;

    CMaterialSpectrum();
    virtual ~CMaterialSpectrum() = default;
    CMaterialSpectrum(const CMaterialSpectrum&) = delete;
    CMaterialSpectrum& operator=(const CMaterialSpectrum&) = delete;

    void AttachMaterial(CMaterial* pMaterial) { m_pMaterial = pMaterial; }
    CMaterial* GetMaterial() const { return m_pMaterial; }
    // Drops the element entries and restores the scale, resolution, width factor and line amplitude;
    // the spectra and the local maxima with their candidates stay.
    CMaterialSpectrum* Reset();
    void AddElementEntry(int nIndex);
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    // Index out of range: an empty spare entry.
    CMaterialElement& Entry(int nIndex);

    void SetGain(double d) { m_dGain = d; }
    double GetGain() const { return m_dGain; }
    void SetQuadratic(double d) { m_dQuad = d; }
    double GetQuadratic() const { return m_dQuad; }
    void SetZero(double d) { m_dZero = d; }
    double GetZero() const { return m_dZero; }
    // The detector's FWHM (keV) at a reference energy (keV), from which Resolution follows its energy.
    bool SetResolution(double dReferenceEnergy, double dFwhm);
    bool SetWidthFactor(double d);
    double GetWidthFactor() const { return m_dWidthFactor; }
    void SetLineAmplitude(double d) { m_dLineAmplitude = d; }
    double GetLineAmplitude() const { return m_dLineAmplitude; }

    // The n channels the record holds; those above it read nothing, and no line there is looked for.
    bool SetMeasured(const double* pValues, int n);
    int RecordedChannels() const { return m_nRecorded; }
    bool SetCorrected(const double* pValues, int n);
    bool FindLocalMaxima(const double* pValues, int n);
    const double* GetMeasured() const { return m_measured.data(); }
    const double* GetProcessed() const { return m_processed.data(); }
    const double* GetCorrected() const { return m_corrected.data(); }
    CLocalMaxList& LocalMaxima() { return m_localMax; }
    const CLocalMaxList& LocalMaxima() const { return m_localMax; }

    // Drops the local maxima that do not rise above their valleys by the counting-statistics margin of
    // the measured counts; returns how many.
    int RemoveInsignificantMaxima();
    // Drops the local maxima that are escape peaks or pile-up (sum) peaks of stronger maxima and no
    // larger than those can make them; a live time <= 0 skips the pile-up test. Returns how many.
    int RemoveArtefactMaxima(double dLiveTime);
    // Standard deviation of the processed (smoothed, background-free) spectrum at a channel from the
    // Poisson noise of the measured counts there.
    double ProcessedNoise(int nChannel) const;
    // Standard deviation (channels) of the Gaussian the search smooths with at a channel: that of five
    // three-channel means, at most a fixed share of the detector's there (its resolution times the width
    // factor); 0 where the scale has no width.
    double SmoothingSigma(int nChannel) const;
    // Smooths counts in place with the kernel of SmoothingSigma at each channel.
    bool SmoothForSearch(double* pValues, int n) const;
    // FWHM in channels at a channel of the scale; 0 outside the resolution's range.
    double FwhmChannels(int nChannel) const;
    int FindLocalMaxNear(int nChannel, double dWidth) const;

    double EnergyOfChannel(double x) const;
    // 0 for a zero gain or a negative discriminant; -1 (no channel) for a non-finite result.
    int ChannelOfEnergy(double dEnergy) const;
    // Detector FWHM in keV; -1 outside 1..51 keV.
    double Resolution(double dEnergy) const;
    static bool MovingAverage(int nWindow, double* pValues, int n);
    // The same for values known to be +0 outside [nFrom, nTo): only that range is searched for values
    // that are not.
    static bool MovingAverage(int nWindow, double* pValues, int n, int nFrom, int nTo);
    static double Mean(const double* p, int n);
    // -2 when either array is constant.
    static double Correlation(const double* a, const double* b, int n);
    static double RangeCorrelation(const double* pModel, const double* pMeasured, int nFrom, int nTo);

    // Builds and searches the series of every element entry against the local maxima, and scores them
    // (see CSeriesSpectrum::SearchPeaks).
    void BuildModel();
    // Builds the series of every element entry that its principal series and that series' matches need
    // and matches their peaks to the local maxima, leaving the scores unset: what CMaterial::Search reads
    // of each trial element (see CMaterialElement::MatchPrincipal).
    void MatchModel();

private:
    // The longest pulse-pair resolution time (s) that the sum peak of the strongest maximum (at a
    // channel, with its net counts) with itself allows, at most the processors' longest.
    double PileUpTimeBound(int nChannel, double dArea, double dLiveTime) const;

    std::vector<double> m_measured;
    int m_nRecorded = kChannels;
    std::vector<double> m_processed;
    std::vector<double> m_corrected;
    CLocalMaxList m_localMax;
    std::vector<CMaterialElement> m_entries;
    CMaterialElement m_spareEntry;
    CMaterial* m_pMaterial = nullptr;
    double m_dGain = 0.02;
    double m_dQuad = 0.0;
    double m_dZero = -0.96;
    double m_dRefFwhm = 135.0;      // eV
    double m_dRefEnergy = 5900.0;   // eV
    double m_dFano = 0.1;
    double m_dPairEnergy = 3.81;    // eV
    double m_dWidthFactor = 1.0;
    double m_dLineAmplitude = 1.0;
};
