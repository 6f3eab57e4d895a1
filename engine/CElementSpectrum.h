#pragma once

#include "physics/CElement.h"

#include <span>
#include <vector>

class CDetector;

// The model spectrum of one element on the channel scale of a measured spectrum: for each group of its
// lines (K, L1, L2, L3, M, all L) a line histogram shaped by the detector, the channels above 1 % of
// the group's maximum and the local maxima among them. Matches a shell against the detector's peaks.
class CElementSpectrum : public CElement {
public:
    struct ChannelValue {
        int nChannel = 0;
        float fValue = 0.0f;
    };
    static constexpr int kGroups = 6;   // 0 K, 1 L1, 2 L2, 3 L3, 4 M, 5 all L
    static constexpr int kShells = 3;   // 0 K, 1 L, 2 M

    bool Initialize(int nZ, int nSpectrumSize, double dZeroShift, double dChannelScale, const CDetector* pDetector);
    double MatchPeaks(int nShell, std::span<const double> spectrum, double dTolerance, bool bUsePeakPosition);
    bool ShellRange(int nShell, int& nFirst, int& nLast) const;
    double& PeakEnergy(int nShell);
    double& PeakIntens(int nShell);
    double GetPeakEnergy(int nShell) const { return nShell >= 0 && nShell < kShells ? m_dPeakEnergy[nShell] : 0.0; }
    double GetPeakIntens(int nShell) const { return nShell >= 0 && nShell < kShells ? m_dPeakIntens[nShell] : 0.0; }
    static double ShellWeight(int nShell);
    void ResetShells();

    const std::vector<ChannelValue>& List(int nList) const { return m_lists[nList]; }
    int FirstChannel(int nGroup) const { return m_nFirst[nGroup]; }
    int LastChannel(int nGroup) const { return m_nLast[nGroup]; }
    // The channel list (0 K, 5 L, 4 M) and representative line (Ka1, La1, Ma) of a shell.
    static int ShellList(int nShell);
    static int ShellLine(int nShell);

    double m_dEnergyOffset = 0.0;
    double m_dEnergyScale = 1.0;

private:
    bool BuildModel(int nSpectrumSize, double dZeroShift, double dChannelScale, const CDetector* pDetector,
                    bool bReset);
    void BuildLists(int nGroup, const std::vector<double>& values);

    std::vector<ChannelValue> m_lists[2 * kGroups];
    int m_nFirst[kGroups] = {};
    int m_nLast[kGroups] = {};
    int m_nSpectrumSize = 0;
    double m_dZeroShift = 0.0;
    double m_dChannelScale = 0.0;
    bool m_bReset = true;
    double m_dLineEnergy[kShells] = {};
    double m_dPeakEnergy[kShells] = {};
    double m_dCorrelation[kShells] = {};
    int m_nShift[kShells] = {};
    double m_dPeakIntens[kShells] = {};
    double m_dSpare = 0.0;             // answered for a bad shell index
    const CDetector* m_pDetector = nullptr;
};
