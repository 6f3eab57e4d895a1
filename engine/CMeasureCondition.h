#pragma once

// One measurement condition of the spectrometer model: how the sample is excited (tube or secondary
// target, voltage, current, filter), how long it is counted and on which energy scale it is recorded.
class CMeasureCondition {
public:
    CMeasureCondition() = default;
    CMeasureCondition(int nSourceKind, double dVoltage, double dCurrent, int nFilter, double dTime);

    // Energy (keV) of a channel on this condition's scale.
    double ChannelEnergy(int nChannel) const;

    int m_nNumber = 1;          // 1-based
    int m_nTube = 1;
    int m_nSourceKind = 1;      // 1 tube through a filter, 2 secondary target
    double m_dVoltage = 0.0;    // kV
    double m_dCurrent = 0.0;    // µA
    int m_nFilter = 1;          // filter or target index, from 0
    double m_dTime = 0.0;       // counting time, s
    int m_nAtmosphere = 0;      // from 0
    int m_nOptimal = 0;         // optimal-result mark
    int m_nRange = 0;           // spectrum range index
    double m_dFurther = 4.0;
    int m_nChannelCount = 2048;
    double m_dZero = 0.0;       // keV
    double m_dGain = 0.01;      // keV per channel
    double m_dQuad = 0.0;       // keV per channel²
};
