#pragma once

#include "physics/CElement.h"

#include <memory>
#include <span>
#include <vector>

class CSample;
class CXrayTube;

// What excites a sample: an X-ray tube, or a secondary target (itself a sample excited by its own
// source). Every question is answered in the same form for both kinds.
class CXraySource {
public:
    CXraySource();
    CXraySource(const CXraySource& other);
    CXraySource& operator=(const CXraySource& other);
    virtual ~CXraySource();

    void SetTube(const CXrayTube& tube);
    void SetTarget(const CSample& target);
    CXrayTube* Tube() const;    // the selected tube, or null
    CSample* Target() const;    // the selected target, or null

    std::vector<const CElement*> GetElements() const;
    const CElement& GetSourceElement() const;
    void SetContEnergy(std::span<const double> energies);
    int GetContIntens(std::span<double> out);
    int GetLineCount();
    void GetLineEnergy(std::span<double> out);
    void GetLineIntens(std::span<double> out);
    void SelectFilter(int nIndex);
    void SelectTarget(int nIndex);
    void SetAtmosphere(int nKind);
    void SetAnodeVoltage(double dKv);
    void SetAnodeCurrent(double dMicroAmp);
    double GetAnodeVoltage() const;
    double GetAnodeCurrent() const;

    int m_nSelectSource = 0;  // 1 tube, 2 secondary target, other: no source

private:
    std::unique_ptr<CXrayTube> m_pTube;
    std::unique_ptr<CSample> m_pTarget;
    CElement m_empty;
};
