#pragma once

#include <ctime>
#include <string>
#include <vector>

// One measurement mode of the engine's spectrum: its conditions, energy scale and channel data as
// doubles. Filter, environment, count-rate setting and further setting are kept 0-based here (the
// shared spectrum record keeps them 1-based).
class CSpectrumModeItem {
public:
    void Reset() { *this = CSpectrumModeItem{}; }
    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    // Replaces the channel data and sets the display range from it.
    void SetChannels(std::vector<double> values);

    std::time_t m_time = 0;
    int m_nNumber = 1;               // 1-based
    int m_nTube = 1;
    double m_dVoltage[3] = {};       // kV; the first is used
    double m_dCurrent[3] = {};       // µA; the first is used
    int m_nFilter = 0;               // from 0
    int m_nFilterElement = 1;        // Z of the filter material
    double m_dFilterThickness = 0.0;
    int m_nEnvironment = 0;          // from 0
    double m_dValues[2] = {};
    int m_nCountRate = 0;            // from 0
    double m_dRealTime = 0.0;        // s
    double m_dLiveTime = 0.0;        // s
    int m_nStatus = 0;
    int m_nFurther = 0;              // from 0
    double m_dValuesItoM[5] = {};    // the record's further measurement values, kept unchanged
    double m_dValuesOtoT[6] = {};
    double m_dLowEnergy = 0.0;       // display range, keV
    double m_dHighEnergy = 0.0;
    double m_dHighCount = 0.0;
    std::string m_strName;
    std::vector<double> m_channels;
    double m_dZero = 0.0;            // keV
    double m_dGain = 0.01;           // keV per channel
    double m_dQuad = 0.0;            // keV per channel²
};
