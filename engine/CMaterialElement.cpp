/*
 * Builds and judges one trial element's K, L and M model series inside the material spectrum. Bind
 * links each series to the model, its kind and the element index. DrawLines walks the element's
 * lines through the material's cursor and draws each excited line into its series, scaled to that
 * series' reference line. BuildModel runs AddLines, PrepareSeries, SearchSeries and SumScores in
 * that order over every entry, while MatchModel runs only MatchPrincipal. PrincipalSeries and
 * IsReportable then judge the element by one series: the first of K, L, M with peaks in reach,
 * with L ahead of K where SeriesExcitation says so.
 */
#include "engine/CMaterialElement.h"

#include "engine/CMaterial.h"
#include "engine/CMaterialSpectrum.h"
#include "engine/SeriesExcitation.h"

#include <algorithm>

namespace {

// Ka1, La1 and Ma: the lines the others of their series are scaled to.
bool IsReferenceLine(int nLine) { return nLine == 0 || nLine == 5 || nLine == 16; }

// Edge 0 maps to series 0 (K), edges 1..3 to series 1 (L), and any other edge to series 2 (M).
int SeriesOfEdge(int nEdge) { return nEdge == 0 ? 0 : nEdge <= 3 ? 1 : 2; }

}  // namespace

void CMaterialElement::Bind(CMaterialSpectrum* pModel)
{
    m_pModel = pModel;
    for (int i = 0; i < 3; ++i) {
        m_series[i].SetMaterialSpectrum(pModel);
        m_series[i].SetSeriesKind(i);
        m_series[i].SetElementIndex(m_nElementIndex);
    }
}

void CMaterialElement::Clear()
{
    for (CSeriesSpectrum& s : m_series)
        s.Reset();
    m_dScore = 0.0;
}

void CMaterialElement::AddLines()
{
    Clear();
    DrawLines({true, true, true});
}

void CMaterialElement::DrawLines(const std::array<bool, 3>& drawn)
{
    // Without a model linked to a material, or where the material refuses the element index,
    // nothing is drawn.
    if (!m_pModel || !m_pModel->GetMaterial())
        return;
    CMaterial& material = *m_pModel->GetMaterial();
    if (!material.SetElementIndex(m_nElementIndex))
        return;
    const CElement& element = material.Element(m_nElementIndex);
    // Holds the weight of the last reference line met, so each following line is scaled to it. For
    // example, with Ka1 at 1.0 excited, a K line of relative intensity 0.5 is drawn at 0.5.
    double reference = 0.0;
    for (int i = 0; i < element.LineCount(); ++i) {
        const CLine* line = element.Line(i);
        if (line->Energy() <= 1.0 || line->RelIntensity() <= 0.001)
            continue;
        // IsLineExcited reads the cursor, so the line index must be set before it.
        material.SetLineIndex(i);
        const double excited = material.IsLineExcited();
        const double w = line->RelIntensity() * excited;
        if (IsReferenceLine(i))
            reference = w;
        if (excited == 0.0)
            continue;
        const double intensity = reference > 0.0 ? w / reference : 0.0;
        const int series = SeriesOfEdge(line->EdgeIndex());
        if (drawn[series])
            m_series[series].GenerationSpectrumSeries(line->Energy(), intensity, m_pModel->GetLineAmplitude());
    }
}

void CMaterialElement::PrepareSeries()
{
    for (CSeriesSpectrum& s : m_series)
        s.FindRegions();
}

void CMaterialElement::SearchSeries()
{
    for (CSeriesSpectrum& s : m_series)
        s.SearchPeaks();
}

void CMaterialElement::MatchPrincipal()
{
    Clear();
    DrawLines({true, true, false});
    for (int i : {0, 1}) {
        m_series[i].FindRegions();
        m_series[i].MatchPeaks();
    }
    // The M series is the principal one only where neither the K nor the L series has a peak in reach.
    if (HasPeaks(0) || HasPeaks(1))
        return;
    DrawLines({false, false, true});
    m_series[2].FindRegions();
    m_series[2].MatchPeaks();
}

void CMaterialElement::SumScores()
{
    m_dScore = 0.0;
    for (const CSeriesSpectrum& s : m_series)
        if (s.HasSeries())
            m_dScore += s.GetScore();
}

CSeriesMatch CMaterialElement::FindLocalMax(int nLocalMax) const
{
    for (const CSeriesSpectrum& s : m_series) {
        const CSeriesMatch match = s.FindByLocalMax(nLocalMax);
        // The first series with a match wins, in the order K, L, M.
        if (match.nPeak >= 0)
            return match;
    }
    return {};
}

CSeriesSpectrum& CMaterialElement::Series(int nIndex) { return m_series[std::clamp(nIndex, 0, 2)]; }

const CSeriesSpectrum& CMaterialElement::Series(int nIndex) const { return m_series[std::clamp(nIndex, 0, 2)]; }

bool CMaterialElement::HasPeaks(int nIndex) const
{
    const CSeriesSpectrum& s = Series(nIndex);
    // For M, or without a material, a strongest peak is enough.
    if (!s.HasSeries() || s.GetStrongestPeak() < 0)
        return false;
    const CMaterial* material = m_pModel ? m_pModel->GetMaterial() : nullptr;
    // A K or L series whose strongest line (Ka1, La1) lies beyond the last channel recorded shows only
    // its weaker lines there (Ka2 at the end of a 20 keV scale, Pb Ll below Pb La1 at the end of a 10 keV
    // one): the peaks it would be judged by are out of reach.
    if (nIndex == 2 || !material)
        return true;
    const CElement& element = material->Element(m_nElementIndex);
    const CLine* strongest = nullptr;
    for (int i = 0; i < element.LineCount(); ++i) {
        const CLine* line = element.Line(i);
        const int edge = line->EdgeIndex();
        if ((nIndex == 0 ? edge == 0 : edge >= 1 && edge <= 3) &&
            (!strongest || line->RelIntensity() > strongest->RelIntensity()))
            strongest = line;
    }
    // ChannelOfEnergy gives -1 for energies far off the scale, which counts as out of reach.
    const int c = strongest ? m_pModel->ChannelOfEnergy(strongest->Energy()) : -1;
    return c >= 0 && c < m_pModel->RecordedChannels();
}

int CMaterialElement::PrincipalSeries() const
{
    const CMaterial* material = m_pModel ? m_pModel->GetMaterial() : nullptr;
    const auto has = [this](int i) { return HasPeaks(i); };
    if (has(0) && has(1) && material) {
        if (!SeriesExcitation::KBeforeL(material->Element(m_nElementIndex), material->GetVoltage()))
            return 1;
    }
    for (int i = 0; i < 3; ++i)
        if (has(i))
            return i;
    return -1;
}

bool CMaterialElement::IsReportable() const
{
    const int i = PrincipalSeries();
    if (i < 0)
        return false;
    // The index is valid here, because PrincipalSeries returns i only where HasPeaks(i) found a
    // strongest peak.
    const CSeriesModelPeak& p = m_series[i].Peaks()[m_series[i].GetStrongestPeak()];
    return p.bMatched && !p.bSumPeak;
}
