#pragma once

#include "engine/CChannelWindow.h"
#include "engine/CDetector.h"
#include "engine/CXraySource.h"
#include "exchange/IoStatus.h"
#include "physics/CElement.h"
#include "physics/CMolecula.h"

#include <span>
#include <string>
#include <vector>

class CXrayTube;

// The fundamental-parameters model of one sample under one measurement condition: its compounds, the
// distinct elements drawn from them, the lines the excitation can raise, the energy grids on which the
// excitation is integrated, the beam geometry, and the absorption and scattering sums of the sample.
// It can also stand as a secondary target, answering the source questions with what it emits.
class CSample {
public:
    // Absorption of the four elements on the path to the detector at one energy (cm²/g).
    struct PathMu {
        double dN = 0.0, dO = 0.0, dBe = 0.0, dSi = 0.0;
    };

    CSample();
    CSample(const CSample& other);
    CSample& operator=(const CSample& other);
    virtual ~CSample() = default;

    // Composition.
    void SetMoleculaCount(int n);
    int GetMoleculaCount() const { return static_cast<int>(m_compounds.size()); }
    CMolecula& Molecula(int nIndex);
    const CMolecula& Molecula(int nIndex) const;
    bool BuildElementList();
    int GetElementCount() const { return static_cast<int>(m_elements.size()); }
    CElement& Element(int nIndex) const { return *m_elements[nIndex]; }
    // Index into the distinct elements of compound k's first element, -1 for a compound without one.
    int CompoundElement(int nCompound) const;
    void SetConditionIndex(int nIndex);

    // Excitation, forwarded to all three sources.
    void SetSelectSource(int nKind);
    int GetSelectSource() const { return m_sources[0].m_nSelectSource; }
    void SetTube(const CXrayTube& tube);
    void SetTarget(const CSample& target);
    void SelectFilter(int nIndex);
    void SelectTarget(int nIndex);
    void SetAnodeVoltage(double dKv);
    void SetAnodeCurrent(double dMicroAmp);
    void SetAtmosphere(int nKind);
    double GetAnodeVoltage() const { return m_sources[0].GetAnodeVoltage(); }
    double GetAnodeCurrent() const { return m_sources[0].GetAnodeCurrent(); }
    const CElement& GetSourceElement() const { return m_sources[0].GetSourceElement(); }
    CXraySource& Source(int nIndex) { return m_sources[nIndex < 0 || nIndex > 2 ? 0 : nIndex]; }

    // Geometry.
    void CalcCosecs();
    void SetGeometryScale(double dFactor) { m_dGeometryScale *= dFactor; }
    double GetGeometryScale() const { return m_dGeometryScale; }
    double GetOmega() const { return m_dOmega; }

    std::vector<const CElement*> GetElements() const;
    // The source element this sample gives as a secondary target.
    const CElement& GetTargetElement() const;

    // Calculation (fundamental parameters).
    int CalcLines(bool bSecondary);
    void CalcIntensities();
    void CalcSecondary(bool bNoReuse);
    void SelectSecondaryTarget(int nTarget);
    void UpdateTotals();
    void CalcOverlaps(const CDetector& detector);
    // The same with each element's window measured as its spectrum is: windows[i] (on the detector's
    // channel grid) applied to what the detector records of element i's lines and of every other
    // element's, and to the recorded scatter (the window's background). The sample's scatter grid
    // should be the detector's channel energies (SetEnergyGrid, PrepareSpectrum); without it only the
    // scattered tube lines make the background.
    void CalcOverlaps(const CDetector& detector, std::span<const CChannelWindow> windows);
    // What the detector records of distinct element i's lines / of the scattered tube lines and
    // continuum, on n channels.
    std::vector<double> LineRecord(const CDetector& detector, int nElement, int nChannels) const;
    std::vector<double> ScatterRecord(const CDetector& detector, int nChannels) const;
    // The model's background in distinct element i's window from the last CalcOverlaps (0 for the
    // line-area windows).
    double WindowBackground(int nElement) const;
    // Corrected intensity of every distinct element: its share of its own measured window, with the
    // overlapping elements' shares taken at their own measured-to-model ratios.
    void CorrectOverlaps();
    // The same over samples of several conditions: samples[d] is the sample of element d's own
    // condition (null when it has none), whose window, model and measured value stand for d; each
    // corrected intensity is written into that sample. The samples share one composition.
    static void CorrectOverlaps(std::span<CSample* const> samples);
    // Of distinct element i's lines between dLow and dHigh (keV), the share of their modelled intensity
    // that the tube's continuum gives from dEnergy up to the voltage, after CalcIntensities.
    double ContinuumShareAbove(int nElement, double dLow, double dHigh, double dEnergy) const;

    // As a secondary target, and the model spectrum's continuum grid.
    void SetScatterArrays(std::span<const double> energies);
    void SetEnergyGrid(std::span<const double> energies) { SetScatterArrays(energies); }
    int GetContIntens(std::span<double> out, bool bResetGrid);
    int GetCohContIntens(std::span<double> out) const;
    int GetNoCohContIntens(std::span<double> out) const;
    int GetLineEnergy(std::span<double> out) const;
    int GetLineIntens(std::span<double> out);
    int GetTubeLineCount() const { return static_cast<int>(m_tubeLineEnergy.size()); }
    int GetCohLineEnergy(std::span<double> out) const;
    int GetNoCohLineEnergy(std::span<double> out) const;
    int GetCohLineIntens(std::span<double> out) const;
    int GetNoCohLineIntens(std::span<double> out) const;
    // Scattered continuum on the scatter grid and the list of element lines with their intensities.
    void PrepareSpectrum(bool bResetGrid);
    const std::vector<CDetector::LineValue>& GetLineList() const { return m_lineList; }
    // The element lines of distinct element i with their current intensities.
    std::vector<CDetector::LineValue> ElementLines(int nElement) const;
    int GetElemLineCount() const { return static_cast<int>(m_lines.size()); }
    // The element lines in the order of GetLineList.
    const std::vector<CLine*>& GetElemLines() const { return m_lines; }
    const std::vector<double>& GetEdgeList() const { return m_edges; }
    int GetTubeContCount() const { return static_cast<int>(m_contEnergy.size()); }

    // Element list exchange.
    // pFailure, when given, receives the file and the cause of a failure.
    IoStatus LoadElementList(const std::string& name, std::string* pFailure = nullptr);
    IoStatus SaveElementList(const std::string& name, int nErrorMode, std::string* pFailure = nullptr);
    void SetMoleculesFromElementList();
    void UpdateElementList();

    std::vector<CElement> m_entries;  // the element list as loaded

    // Geometry, in member order.
    double m_dFurther1 = 0.0;
    double m_dDetectorDistance = 0.0;  // mm
    double m_dFurther2 = 0.0;
    double m_dWindowThickness = 0.0;   // Be, mm
    double m_dDetectorArea = 0.0;      // mm²
    int m_nAtmosphere = 1;
    double m_dAirPath = 0.0;           // mm
    double m_dLayerThickness = 0.0;    // Si dead layer, mm
    double m_dSampleIncidenceAngle = 0.0;  // degrees
    double m_dSampleEmergenceAngle = 0.0;  // degrees

private:
    void CopyGeometry(const CSample& other);
    // LineRecord and ScatterRecord into out, with first and second (as long as out) as working arrays.
    void RecordLines(const CDetector& detector, int nElement, std::span<double> first, std::span<double> second,
                     std::span<double> out) const;
    void RecordScatter(const CDetector& detector, std::span<double> first, std::span<double> second,
                       std::span<double> out) const;
    void SetEdgeList(double dVoltage);
    void SetLineList(double dVoltage);
    void SetElemLineArrays();
    void SetTubeContArrays(int nSteps);
    void SetTubeLineArrays();
    void UpdateGeometry();
    void CalcPrimary();
    // Line n's intensity (before the solid angle and the path to the detector) from the continuum at
    // grid point k, times dWeight (keV), and from tube line l; 0 where it lies below the line's edge.
    double ContinuumTerm(size_t nLine, int k, double dWeight) const;
    double TubeLineTerm(size_t nLine, int l) const;
    void CalcScatterSpectrum();
    void CalcScatterCont();
    double EmergentPath(const PathMu& mu) const;
    PathMu PathAt(double dEnergy) const;
    double ScatterAngle() const { return m_dSampleIncidenceAngle + m_dSampleEmergenceAngle; }

    CXraySource m_sources[3];  // main, coherent, incoherent
    std::vector<CMolecula> m_compounds;
    CMolecula m_emptyCompound;
    std::vector<CElement*> m_elements;   // distinct elements, owned by the compounds
    std::vector<int> m_compoundElement;  // compound -> distinct index of its first element
    std::vector<double> m_edges;         // break energies, descending
    std::vector<CLine*> m_lines;         // lines below the voltage, highest energy first
    std::vector<int> m_lineElement;      // line -> distinct index of its element

    // Grids of the previous secondary-fluorescence calculation.
    std::vector<double> m_prevContEnergy;
    std::vector<double> m_prevTubeLineEnergy;

    // Integration grid.
    std::vector<double> m_contEnergy, m_contSource, m_contMu, m_contWeight;
    // Tube lines.
    std::vector<double> m_tubeLineEnergy, m_tubeLineShifted, m_tubeLineSource;
    std::vector<double> m_tubeLineCoh, m_tubeLineNoCoh;
    std::vector<double> m_tubeLineMu, m_tubeLineMuShifted, m_tubeLineSigmaCoh, m_tubeLineSigmaNoCoh;
    std::vector<PathMu> m_tubeLinePath, m_tubeLinePathShifted;
    // Element lines.
    std::vector<double> m_elemLineEnergy, m_elemLineMu;
    std::vector<PathMu> m_elemLinePath;
    // Scatter grid.
    std::vector<double> m_scatEnergy, m_scatCohSource, m_scatMu, m_scatSigmaCoh;
    std::vector<double> m_scatPreEnergy, m_scatNoCohSource, m_scatRatio, m_scatPreMu, m_scatSigmaNoCoh;
    std::vector<double> m_scatCoh, m_scatNoCoh;
    std::vector<double> m_windowBackground;  // per distinct element, from CalcOverlaps
    std::vector<PathMu> m_scatPath;

    std::vector<CDetector::LineValue> m_lineList;

    // CalcSecondary's terms of each line at every continuum energy (lines by energies), kept from call
    // to call: made anew, megabytes were cleared (and taken from the system) each time. Each line's
    // terms are read only where that call wrote them. A copied sample makes its own.
    struct SecondaryTerms {
        std::vector<double> l1, mu, excite;
        SecondaryTerms() = default;
        SecondaryTerms(const SecondaryTerms&) {}
        SecondaryTerms& operator=(const SecondaryTerms&) { return *this; }
    };
    SecondaryTerms m_secondaryTerms;

    double m_dCosecIncidence = 0.0;
    double m_dCosecEmergence = 0.0;
    double m_dOmega = 1.0;
    double m_dGeometryScale = 1.0;
    bool m_bSecondary = false;
    CElement m_window, m_nitrogen, m_oxygen, m_layer;
};
