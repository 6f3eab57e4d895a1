#include "engine/CElementSpectrum.h"

#include "engine/CDetector.h"

#include <algorithm>
#include <cmath>

bool CElementSpectrum::Initialize(int nZ, int nSpectrumSize, double dZeroShift, double dChannelScale,
                                  const CDetector* pDetector)
{
    if (!CElement::Initialize(nZ))
        return false;
    return BuildModel(nSpectrumSize, dZeroShift, dChannelScale, pDetector, true);
}

int CElementSpectrum::ShellList(int nShell) { return nShell == 0 ? 0 : (nShell == 1 ? 5 : 4); }

int CElementSpectrum::ShellLine(int nShell) { return nShell == 0 ? 0 : (nShell == 1 ? 5 : 16); }

double CElementSpectrum::ShellWeight(int nShell)
{
    static constexpr double kWeights[kShells] = {1.0, 0.5, 0.25};
    return nShell >= 0 && nShell < kShells ? kWeights[nShell] : 0.0;
}

double& CElementSpectrum::PeakEnergy(int nShell)
{
    if (nShell < 0 || nShell >= kShells) {
        m_dSpare = 0.0;
        return m_dSpare;
    }
    return m_dPeakEnergy[nShell];
}

double& CElementSpectrum::PeakIntens(int nShell)
{
    if (nShell < 0 || nShell >= kShells) {
        m_dSpare = 0.0;
        return m_dSpare;
    }
    return m_dPeakIntens[nShell];
}

void CElementSpectrum::ResetShells()
{
    for (int t = 0; t < kShells; ++t) {
        m_dPeakEnergy[t] = m_dCorrelation[t] = m_dPeakIntens[t] = 0.0;
        m_nShift[t] = 0;
    }
}

bool CElementSpectrum::ShellRange(int nShell, int& nFirst, int& nLast) const
{
    if (nShell < 0 || nShell >= kShells)
        return false;
    nFirst = m_nFirst[ShellList(nShell)];
    nLast = m_nLast[ShellList(nShell)];
    return nFirst != 0 || nLast != 0;
}

void CElementSpectrum::BuildLists(int nGroup, const std::vector<double>& values)
{
    auto& list = m_lists[nGroup];
    list.clear();
    const double m = values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    for (size_t j = 0; j < values.size(); ++j)
        if (values[j] > 0.01 * m)
            list.push_back({static_cast<int>(j), static_cast<float>(values[j])});
    m_nFirst[nGroup] = list.empty() ? 0 : list.front().nChannel;
    m_nLast[nGroup] = list.empty() ? 0 : list.back().nChannel;
    auto& maxima = m_lists[nGroup + kGroups];
    maxima.clear();
    for (size_t k = 1; k + 1 < list.size(); ++k)
        if (list[k].fValue > list[k - 1].fValue && list[k].fValue > list[k + 1].fValue)
            maxima.push_back(list[k]);
}

bool CElementSpectrum::BuildModel(int nSpectrumSize, double dZeroShift, double dChannelScale,
                                  const CDetector* pDetector, bool bReset)
{
    if (nSpectrumSize < 1 || std::fabs(dZeroShift) > 1.0 || !(dChannelScale > 0.0) || !pDetector)
        return false;
    if (nSpectrumSize == m_nSpectrumSize && dZeroShift == m_dZeroShift && dChannelScale == m_dChannelScale &&
        bReset == m_bReset && m_pDetector == pDetector)
        return true;
    m_nSpectrumSize = nSpectrumSize;
    m_dZeroShift = dZeroShift;
    m_dChannelScale = dChannelScale;
    m_bReset = bReset;
    m_pDetector = pDetector;
    if (bReset) {
        m_dEnergyOffset = 0.0;
        m_dEnergyScale = 1.0;
    }
    const int n = nSpectrumSize;
    const CEnergyScale scale{dZeroShift, dChannelScale, pDetector->m_dQuad};
    std::vector<double> sumL(n, 0.0);
    for (int g = 0; g < 5; ++g) {
        std::vector<double> h(n, 0.0);
        bool added = false;
        for (int i = 0; i < LineCount(); ++i) {
            const CLine& line = *Line(i);
            const int edge = line.EdgeIndex();
            const int group = edge >= 4 ? 4 : edge;
            if (group != g || line.Energy() <= 0.0 || line.RelIntensity() <= 0.0)
                continue;
            const double c = scale.ChannelOf((line.Energy() - m_dEnergyOffset) / m_dEnergyScale);
            if (c > 0.0 && c < n - 1) {
                const int ch = static_cast<int>(c);
                if (ch > 0 && ch < n - 1) {
                    h[ch] += line.RelIntensity();
                    added = true;
                }
            }
        }
        if (added)
            pDetector->Convolve1(h);
        BuildLists(g, h);
        if (g >= 1 && g <= 3)
            for (int j = 0; j < n; ++j)
                sumL[j] += h[j];
    }
    BuildLists(5, sumL);
    return true;
}

double CElementSpectrum::MatchPeaks(int nShell, std::span<const double> spectrum, double dTolerance,
                                    bool bUsePeakPosition)
{
    if (nShell < 0 || nShell >= kShells)
        return 0.0;
    const auto& list = m_lists[ShellList(nShell)];
    const double e = Line(ShellLine(nShell))->Energy();
    m_dLineEnergy[nShell] = (e - m_dEnergyOffset) / m_dEnergyScale;
    if (!m_pDetector || e < 1.0 || list.empty() || !(m_dChannelScale > 0.0))
        return 0.0;
    const int length = static_cast<int>(spectrum.size());
    const double w = m_pDetector->Resolution(e) / m_dChannelScale;
    double best = 0.0;
    std::vector<double> model(list.size()), measured(list.size());
    for (const auto& peak : m_pDetector->Peaks()) {
        if (peak.m_dEnergy < 1.0 || !(peak.m_dArea > 0.0) ||
            !(std::fabs(peak.m_dEnergy - m_dLineEnergy[nShell]) < std::fabs(dTolerance)))
            continue;
        const double from = bUsePeakPosition ? peak.m_dEnergy : m_dLineEnergy[nShell];
        const int shift = static_cast<int>(std::clamp((from - e) / m_dChannelScale, -1e9, 1e9));
        for (size_t q = 0; q < list.size(); ++q) {
            model[q] = list[q].fValue;
            const long long at = static_cast<long long>(list[q].nChannel) + shift;
            measured[q] = (at >= 0 && at < length) ? std::max(spectrum[at], 0.0) : 0.0;
        }
        const double low = *std::min_element(measured.begin(), measured.end());
        for (double& v : measured)
            v -= low;
        const double r = CDetector::Correlation(model, measured);
        const double scored = (static_cast<double>(list.size()) / w) * r;
        if (scored > best) {
            best = scored;
            m_dCorrelation[nShell] = scored;
            m_dPeakEnergy[nShell] = peak.m_dEnergy;
            m_dPeakIntens[nShell] = peak.m_dArea;
            m_nShift[nShell] = shift;
        }
    }
    return ShellWeight(nShell) * best;
}
