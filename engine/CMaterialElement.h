#pragma once

#include "engine/CSeriesMatch.h"
#include "engine/CSeriesSpectrum.h"

#include <array>

class CMaterialSpectrum;

// One element of the trial material in the material spectrum: its K, L and M series and the element
// score summed from them.
class CMaterialElement {
public:
    CMaterialElement() = default;
    virtual ~CMaterialElement() = default;
    // The series point back at the material spectrum: an entry is re-bound, not copied.
    CMaterialElement(const CMaterialElement&) = delete;
    CMaterialElement& operator=(const CMaterialElement&) = delete;
    CMaterialElement(CMaterialElement&&) = default;
    CMaterialElement& operator=(CMaterialElement&&) = default;

    void SetElementIndex(int nIndex) { m_nElementIndex = nIndex; }
    int GetElementIndex() const { return m_nElementIndex; }
    void Bind(CMaterialSpectrum* pModel);
    void Clear();
    void AddLines();
    void PrepareSeries();
    void SearchSeries();
    // Builds and matches what PrincipalSeries and the matches of the principal series need: the K and L
    // series, and the M series only where neither of those has a peak in reach (see CSeriesSpectrum::MatchPeaks).
    void MatchPrincipal();
    void SumScores();
    CSeriesMatch FindLocalMax(int nLocalMax) const;
    // 0 K, 1 L, 2 M; other indexes clamp into that range.
    CSeriesSpectrum& Series(int nIndex);
    const CSeriesSpectrum& Series(int nIndex) const;
    double GetScore() const { return m_dScore; }
    // The strongest line in range of the element's principal series has a peak that is no sum peak. The
    // principal series is the deepest excited shell's with a line in range (K before L before M): its
    // fluorescence yield and the share of absorption its shell takes make it the strongest.
    bool IsReportable() const;
    // Index of the principal series (see IsReportable); -1 for none.
    int PrincipalSeries() const;

private:
    // Draws the lines of the series marked (0 K, 1 L, 2 M) into them.
    void DrawLines(const std::array<bool, 3>& drawn);
    // Series nIndex has a strongest peak, and its strongest line lies on the scale.
    bool HasPeaks(int nIndex) const;

    int m_nElementIndex = 0;
    double m_dScore = 0.0;
    std::array<CSeriesSpectrum, 3> m_series;
    CMaterialSpectrum* m_pModel = nullptr;
};
