#pragma once

#include "physics/CElement.h"

#include <span>
#include <string_view>
#include <vector>

// An X-ray tube as seen from the sample: the anode's bremsstrahlung continuum and characteristic
// lines, attenuated by the anode itself, the Be window, one primary filter, the air path and an
// optional polycapillary lens, and scaled by the beam's solid angle and the tube current.
class CXrayTube {
public:
    CXrayTube();
    CXrayTube(const CXrayTube& other);
    // Copies the configuration; grids and line lists are rebuilt by the caller.
    CXrayTube& operator=(const CXrayTube& other);
    virtual ~CXrayTube() = default;

    void SetAnode(int nZ);
    const CElement& GetAnode() const { return m_anode; }
    void SetTakeOffAngle(double dDegrees);
    void SetVoltage(double dKv) { m_dVoltage = dKv; }
    double GetVoltage() const { return m_dVoltage; }
    void SetCurrent(double dMicroAmp) { m_dCurrent = dMicroAmp; }
    double GetCurrent() const { return m_dCurrent; }
    void SetAtmosphere(int nKind) { m_nAtmosphere = nKind; }

    void SetFilterCount(int n);
    int GetFilterCount() const { return static_cast<int>(m_filters.size()); }
    void SetFilter(int nIndex, int nZ, double dThicknessMm);
    void SetFilter(int nIndex, std::string_view symbol, double dThicknessMm);
    bool SelectFilter(int nIndex);
    int GetSelectedFilter() const { return m_nSelectedFilter; }
    const CElement& Filter(int nIndex) const;

    // The anode and every filter element, for the sample's break energies.
    std::vector<const CElement*> GetElements() const;

    void SetContEnergy(std::span<const double> energies);
    int GetContIntens(std::span<double> out) const;
    int GetLineCount();
    void GetLineEnergy(std::span<double> out) const;
    void GetLineIntens(std::span<double> out) const;

    double CalcLensTransmission(double dEnergy) const;
    double CalcLensTransmissionRough(double dEnergy) const;

    // Single physical terms, public for the server's lens request and for checks.
    double CalcBackscatterFactor(double dEnergy) const;
    double CalcAbsorptionFactor(double dEnergy, double dS) const;
    double CalcPrimaryXrayCont(double dEnergy) const;
    double CalcPrimaryXrayLine(int nLine) const;
    double SolidAngle() const;
    double CurrentScale() const { return m_dCurrent * 1e-6 / 1.6e-19; }

    int m_nTargetKind = 0;           // 1 solid anode, 2 transmission anode
    double m_dAnodeThickness = 0.0;  // mm
    double m_dWindowThickness = 0.0; // Be, mm
    double m_dDistance = 0.0;        // tube to sample, mm
    int m_bLens = 0;
    double m_dLensInput = 4.0;       // mm
    double m_dLensOutput = 2.0;      // mm
    double m_dLensLength = 40.0;     // mm
    double m_dChannelDiameter = 0.03;// mm
    double m_dRoughness = 1e-6;      // mm
    double m_dGlassDensity = 2.4;    // g/cm³
    double m_dLensDistance = 10.0;   // lens output to sample, mm
    double m_dCollimator = 1.0;      // mm

private:
    struct FilterEntry {
        CElement element;
        double dThickness = 0.0;     // mm
    };
    double ChannelTransmission(double dEnergy, double dSagitta) const;
    double ChannelTransmissionRough(double dEnergy, double dSagitta) const;
    double LensIntegral(double dEnergy, bool bRough) const;
    double LensFactor(double dEnergy) const;
    double Attenuation(double dEnergy) const;
    void Attenuate();

    double m_dVoltage = 0.0;         // kV
    double m_dCurrent = 0.0;         // µA
    int m_nAtmosphere = 1;
    CElement m_anode;
    CElement m_window;
    std::vector<FilterEntry> m_filters;
    int m_nSelectedFilter = 0;
    CElement m_fallbackFilter;
    CElement m_nitrogen;
    CElement m_oxygen;
    double m_dTakeOffAngle = 0.0;    // degrees
    double m_dEta = 0.0;             // backscatter coefficient
    double m_dCosec = 1.0;

    std::vector<double> m_contEnergy, m_contRaw, m_contAtt, m_contLens;
    std::vector<double> m_lineEnergy, m_lineRaw, m_lineAtt, m_lineLens;
};
