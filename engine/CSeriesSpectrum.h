#pragma once

#include "engine/CSeriesMatch.h"
#include "engine/CSeriesModelPeak.h"
#include "engine/CSeriesPeak.h"

#include <vector>

class CMaterialSpectrum;

// The model of one line series (K, L or M) of one trial element on the 2048-channel scale: the sum of
// the Gaussian peaks of its lines, cut into channel regions, its peaks tested against the measured
// spectrum of the material spectrum and the whole series scored by correlation.
class CSeriesSpectrum {
public:
    static constexpr int kChannels = 2048;
    // A profile never spans more than the model.
    static constexpr int kMaxProfile = kChannels;

    CSeriesSpectrum() = default;
    virtual ~CSeriesSpectrum() = default;

    void SetMaterialSpectrum(CMaterialSpectrum* pModel) { m_pModel = pModel; }
    void Reset();
    // Refused for a count outside 1..2048 or when the model exists; channels beyond count start at 0.
    bool Allocate(int nCount, double dValue);
    // Profile length in channels; 0 for a resolution outside its range, a gain <= 0 or a non-finite value.
    int CalcSigma(double dEnergy, bool bForce);
    bool Gaussian(double* pOut, int nCount, double dEnergy, double dArea) const;
    // The third value has no effect on any result.
    bool GenerationSpectrumSeries(double dEnergy, double dIntensity, double dAmplitude);
    struct Maximum {
        int nChannel = -1;
        double dValue = 0.0;
    };
    static Maximum FindMaximum(const double* pValues, int nFirst, int nCount);
    bool FindRegions();
    // MatchPeaks, then the series scored (GetScore and the values it is made of).
    bool SearchPeaks();
    // The model's peaks, each matched to a local maximum near it and correlated with it there: all a
    // search of trial elements reads (FindByLocalMax, GetStrongestPeak). False when there are none.
    bool MatchPeaks();
    bool CorrelationCopySeries();
    void CorrelationSeries();
    static double GradientSpectr(const double* pValues, int nLeft, int nRight);
    static double GaussSlope(double dArea, double dWidth);
    CSeriesMatch FindByLocalMax(int nLocalMax) const;
    // The model peak of the strongest line within the searched range (up to 0.9 of the tube voltage and
    // inside the resolution's range); -1 for none.
    int GetStrongestPeak() const { return m_nStrongest; }
    // Net height that model peak nPeak should have in the processed spectrum, scaled from the series'
    // strongest matched line by their model ratio: -1 for the strongest line itself, 0 when no other
    // matched line predicts it.
    double ExpectedHeight(int nPeak) const;
    bool HasSeries() const { return !m_model.empty(); }
    bool SetSeriesKind(int nKind);
    int GetSeriesKind() const { return m_nSeriesKind; }
    bool SetElementIndex(int nIndex);
    int GetElementIndex() const { return m_nElementIndex; }

    double GetScore() const { return m_dScore; }
    double GetBonus() const { return m_dBonus; }
    double GetPenaltyFactor() const { return m_dPenalty; }
    double GetSeriesCorrelation() const { return m_dSeriesCorrelation; }
    bool IsAllRejected() const { return m_bAllRejected; }
    double GetFwhm() const { return m_dFwhm; }
    double GetSigma() const { return m_dSigma; }
    int GetPeakCount() const { return m_nPeakCount; }
    const std::vector<double>& Model() const { return m_model; }
    const std::vector<CSeriesModelPeak>& Peaks() const { return m_peaks; }
    std::vector<CSeriesModelPeak>& Peaks() { return m_peaks; }
    const std::vector<CSeriesPeak>& Regions() const { return m_regions; }

private:
    void CollectPeaks();
    void MarkSumPeaks();
    void CheckAgainstReference();
    void FindStrongestPeak();
    // The channel range [left, right) the peak is judged over.
    void PeakRange(const CSeriesModelPeak& peak, int& nLeft, int& nRight) const;

    bool m_bAllRejected = false;
    double m_dBonus = 0.0;
    double m_dScore = -1.0;
    double m_dSeriesCorrelation = -1.0;
    double m_dPenalty = 0.0;
    std::vector<double> m_model;            // empty until the first line (2048 values after)
    // The channels the lines were drawn into: the model is +0 outside them (all channels once smoothed).
    int m_nDrawnFirst = kChannels, m_nDrawnLast = -1;
    std::vector<CSeriesModelPeak> m_peaks;
    double m_dFwhm = -1.0;                  // keV; -1 = not yet computed
    double m_dSigma = 0.0;                  // channels
    int m_nPeakCount = 0;
    int m_nStrongest = -1;                  // strongest model peak in the searched range
    int m_nSeriesKind = 0;
    int m_nElementIndex = 0;
    std::vector<CSeriesPeak> m_regions;
    CMaterialSpectrum* m_pModel = nullptr;
};
