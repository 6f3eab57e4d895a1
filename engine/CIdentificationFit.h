#pragma once

#include "engine/CSpectrumFit.h"
#include "physics/CElement.h"
#include "physics/CEnergyScale.h"

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CEdge;

// Decides which candidate elements a measured spectrum holds by fitting it: a weighted, non-negative
// linear least-squares fit of the candidates' line series (each subshell's lines at their table
// energies and relative intensities, Gaussian by the detector's resolution law, on the spectrum's
// energy scale), a smooth background and the anode's lines scattered by the sample (Rayleigh and
// Compton). An element is reported when its fitted counts stand at least three standard deviations
// above zero, the deviation taken from the counting noise and widened by any misfit of the model where
// its lines lie, and the fit explains the spectrum better with it than without it by that margin.
class CIdentificationFit {
public:
    using Scale = CEnergyScale;
    struct Reported {
        int nZ = 0;
        double dCounts = 0.0;        // fitted counts of its lines in the fitted range
        double dSignificance = 0.0;  // counts over their standard deviation
        double dOwnPeak = 0.0;       // significance of its own peak (see OwnPeakSignificance)
        double dEnergy = 0.0;        // keV, the strongest line of its principal series
    };

    // fwhm: the detector's FWHM (keV) at an energy (keV).
    CIdentificationFit(const Scale& scale, std::function<double(double)> fwhm, double dVoltage);
    // The anode whose lines the sample scatters (Z 0: none known), the scattering angle and the angle
    // at which the tube's rays leave the anode face (degrees).
    void SetAnode(int nAnodeZ, double dScatterAngle, double dTubeTakeOff = kTubeTakeOff);
    static constexpr double kTubeTakeOff = 30.0;   // degrees, a side-window tube's
    // The foil in the tube's beam (element Z, thickness mm; Z 0 or no thickness: none).
    void SetFilter(int nFilterZ, double dThicknessMm);

    // counts: the spectrum with its escape peaks already taken away. Candidates outside
    // Z 11..92 are not tried; the anode's element is reported where its lines carry significantly more
    // than the tube's scattered lines (see AnodeInSample). rivals: elements (Z) that stay out of the fits
    // until the candidates are judged, then are tried in the place of a candidate (its Z) the fit kept, and
    // kept where the fit explains more so.
    std::vector<Reported> Identify(const std::vector<double>& counts, const std::vector<int>& candidates,
                                   const std::vector<std::pair<int, int>>& rivals = {});
    // The pile-up counts the last identification fitted, channel by channel from nFirst (none: empty).
    CSpectrumFit::Component PileUp() const;
    // The detector's FWHM (keV) at an energy (keV), by the law the last identification found for it.
    double FittedFwhm(double dEnergy) const { return Fwhm(dEnergy); }

private:
    static constexpr int kGroups = 5;   // K, L1, L2, L3, M
    struct Line {
        double dEnergy = 0.0;   // keV
        double dWeight = 0.0;   // relative intensity
        double dError = 0.0;    // relative uncertainty of its modelled height
        double dEdge = 0.0;     // keV, the edge of its initial vacancy
        double dFwhm = 0.0;     // keV; 0: the detector's at its energy
    };
    struct Element {
        int nZ = 0;
        std::vector<int> components;   // one per excited subshell with a line in range
        std::vector<double> counts;    // counts of each component at amount 1 within the fitted range
        std::vector<char> principal;   // the component belongs to the principal series
        std::vector<int> escapes;      // its escape peaks: on with it, never counted for it
        std::vector<int> freedoms;     // its peaks' uncertain heights (AddModelFreedoms): on with it
        std::vector<int> weakFreedoms;   // those of its weak peaks whose lines err in their heights alone
        std::vector<double> strongLines;   // keV, the principal series' strong lines
        std::vector<double> nextLines;     // keV, its other lines that are not weak (Kb beside Ka)
        double dPrincipalEnergy = 0.0;     // keV, the strongest of them
        // Per shell (K, L, M): energy span of the series (lowest line to highest edge, keV), its
        // components and their counts.
        std::array<std::pair<double, double>, 3> spans{};
        std::array<std::vector<std::pair<int, double>>, 3> shellComponents;
        std::vector<double> kLines;   // keV
        std::vector<std::pair<double, int>> freeLines;   // keV and shell: the lines (not weak) of its other series
        // keV: where the lines of its L subshells to the N and O shells lie (empty: not known).
        std::vector<std::pair<double, double>> outerBands;
        std::pair<double, double> mLineGap{};   // keV, where none of its M lines lies (see MLineGap)
        std::vector<double> deepMLines;   // keV, its M2-N4 and M3-N5 lines the table lacks (see DeepMLines)
        bool bOn = true;
        bool bShoulder = false;   // a candidate of the residual: a minor line beside a stronger one
        bool bTried = false;      // the forward selection brought it into the fit
        bool bExplained = false;   // ExplainedByStronger took it out of the fit
        // Passed over by the forward selection while an explained element held its next line: it comes
        // in at the first look's margin (see PassOverExplainedPeaks).
        bool bPassedOver = false;
        // Never back into the fit: its peaks were found another element's (ExplainedByStronger), or it was
        // judged before such an element left.
        bool bSettled = false;
        std::vector<int> hosts;   // Z: a rival only, tried in the place of one of these (empty: a candidate)
        int nPrincipalShell = 0;  // K, L or M
    };
    double Fwhm(double dEnergy) const;
    // The detector's FWHM (keV) a line is drawn with, also below the energies the given law covers.
    double LineFwhm(double dEnergy) const;
    // The detector's width law in its form FWHM² = noise² + c E, drawn through its widths at 1 and 10 keV,
    // where every detector's law holds: FWHM² (keV²) at an energy, and the two widths it is drawn through.
    struct TwoPointWidth {
        double dSquare = 0.0;
        double dAt1 = 0.0, dAt10 = 0.0;   // keV
    };
    TwoPointWidth TwoPointLaw(double dEnergy) const;
    void EstimateWidth(const std::vector<double>& data, const std::vector<int>& candidates);
    // A peak's width as found, over the nominal law's there.
    struct PeakWidth {
        double dEnergy = 0.0;    // keV, its top
        double dNominal = 0.0;   // keV, the nominal law's FWHM there
        double dFactor = 1.0;    // on the steps sought
        double dRefined = 1.0;   // between them
        bool bFound = false;
        bool bAtEnd = false;     // the width sought ran to an end of its range
        // keV²: how far the detector's FWHM² departs from the nominal law's there.
        double Shift() const { return (dRefined * dRefined - 1.0) * dNominal * dNominal; }
    };
    PeakWidth MeasureWidth(const std::vector<double>& data, int nTop, const std::vector<int>& candidates,
                           bool bIsolated) const;
    // The highest maximum, at least kSlopeEnergyRatio away in energy from dFirst, that one clean series makes.
    PeakWidth SecondWidth(const std::vector<double>& data, double dFirst, const std::vector<int>& candidates) const;
    bool ShowsPeak(const std::vector<double>& data, double dEnergy) const;
    // The width factor at which the lines, over a straight background, fit the channels [nFrom, nTo] best
    // (on the steps sought and between them), that fit's chi-square and the counts of its lines.
    struct WidthFit {
        double dFactor = 1.0;
        double dRefined = 1.0;
        double dChi = std::numeric_limits<double>::infinity();
        double dCounts = 0.0;
        double dPlacement = 0.0;   // the peak's move off its lines' places, in units of kLinePlacement
    };
    WidthFit BestWidth(const std::vector<double>& data, int nFrom, int nTo, const std::vector<Line>& lines) const;
    double EnergyOfChannel(double x) const;
    double ChannelOfEnergy(double dEnergy) const;
    // The lines of an element in range and excited, by subshell group; the strongest table weight of each
    // shell (K, L, M) into pStrongest.
    // pOutside: the excited lines outside the fitted range, by group.
    std::array<std::vector<Line>, kGroups> LineGroups(int nZ, double* pStrongest = nullptr,
                                                      std::array<std::vector<Line>, kGroups>* pOutside = nullptr) const;
    // Whether a line at an energy (keV) puts counts into the fitted range: in it, or above it by less than
    // kProfileSigmas of its width (keV FWHM; 0: the detector's).
    bool ReachesRange(double dEnergy, double dFwhm = 0.0) const;
    // First and last channel the lines reach, their widths widened by dExtraFwhm (keV).
    std::pair<int, int> LinesReach(const std::vector<Line>& lines, double dExtraFwhm) const;
    // Adds one component: Gaussians of the lines with widths widened by dExtraFwhm (keV), and its
    // model-error shape; pCounts: the counts of its first nCounted lines within the fitted range at amount 1.
    // A line's Gaussian as AddLines draws it: exp(-d²/2), d the distance from channel x in sigmas, at the
    // channels from..to, whose values start at start in a list of them.
    struct DrawnLine {
        double x, sigma;
        int from, to;
        size_t start;
    };
    // Appends the line's Gaussian to gaussians: the last AddLines' where it drew the same, the tilted
    // shape of a series taking the plain one's drawn just before.
    void AppendGaussian(const DrawnLine& line, std::vector<double>& gaussians) const;
    int AddLines(const std::vector<Line>& lines, double dExtraFwhm, double* pCounts = nullptr,
                 size_t nCounted = std::numeric_limits<size_t>::max());
    void AddBackground();
    void AddScatter();
    // The anode's lines outside the fitted range as scattered, where they reach into it (outside: by
    // group, as the foil passes them).
    void AddScatterBeyond(const std::array<std::vector<Line>, kGroups>& outside);
    // The momentum transfer (keV/c) of a photon of an energy (keV) scattered at the scattering angle.
    double MomentumTransfer(double dEnergy) const;
    // A group's lines as the sample scatters them: unshifted (Rayleigh), and Compton shifted with the
    // narrow and the wide profile.
    static constexpr int kScatterKinds = 3;
    std::array<std::vector<Line>, kScatterKinds> ScatteredKinds(const std::vector<Line>& lines) const;
    // One component of scattered lines (per subshell group, its lines as scattered, unshifted or not),
    // counted for the groups of m_scatter at index (-1: none) in each group's share of its weight.
    void AddScatteredShape(const std::array<std::vector<Line>, kGroups>& shape, const std::array<bool, kGroups>& rayleigh,
                           const std::array<double, kGroups>& factor, const std::array<int, kGroups>& index);
    // The tube's lines of one subshell group over its continuum at each line's energy (keV): the
    // sample scatters both alike, so the scattered continuum under a line predicts its scattered counts.
    std::vector<std::pair<double, double>> TubeLineToContinuum(int nGroup) const;
    // The scattered continuum (counts per keV) beside channels [nFirst, nLast], linear between its sides.
    struct Continuum {
        double dLow = -1.0, dLowEnergy = 0.0, dHigh = -1.0, dHighEnergy = 0.0;
        // No side read the continuum: both lie on strong lines' flanks, and the reading of one or both is
        // within its line's model error of none.
        bool bUnread = false;
        // A side on a strong line's flank read within that line's model error of none: no reading.
        bool bSideUnread = false;
        // Neither side lies on a strong line's flank: both read the continuum itself.
        bool bClean = false;
        double At(double dEnergy) const;
    };
    Continuum ContinuumBeside(const std::vector<double>& data, int nFirst, int nLast, bool bNarrow) const;
    // The scattered continuum's counts per keV at an energy as a sum over the fit's background pieces:
    // component and weight.
    std::vector<std::pair<int, double>> ContinuumWeights(double dEnergy) const;
    // The anode's element in the sample: its peaks' fitted counts beyond what the scattered continuum
    // predicts for the tube's lines, if significant.
    bool AnodeInSample(const std::vector<double>& data, Reported& out) const;
    // The same judged by the anode's M series, shallower than its deepest (nDeepest), against the most
    // the tube's M lines scattered may make; not where those are bounded already.
    bool ShallowSeriesInSample(const std::vector<double>& data, int nDeepest, Reported& out) const;
    // Caps the scattered lines of the anode's M series, below its deepest, by what the tube emits,
    // when the sample does not hold the anode's element; false when none was capped.
    bool BoundShallowScatter(const std::vector<double>& data);
    // Whether an element in the fit may hold an excess (counts) over the anode's scatter in a run of its
    // peaks (keV).
    bool RunCrowded(double dLow, double dHigh, double dExcess) const;
    // AnodeInSample judged on a fit in which the left-out candidates' edges step nothing down; the fit
    // is restored after.
    bool AnodeWithoutLeftEdges(const std::vector<double>& data, Reported& out);
    // Fitted counts of the anode's peaks of one shell, the scatter predicted for them (counts) and the
    // variance of their difference from the fit.
    struct ScatterExcess {
        double dObserved = 0.0, dPredicted = 0.0, dVariance = 0.0;
        // Relative uncertainty of the continuum the prediction rests on, beyond the tube model's.
        double dReadingError = 0.0;
    };
    ScatterExcess ExcessOverBackground(int nShell) const;
    // bUnparted: the Compton shift lies within half the detector's width; where the fit leaves the unshifted
    // counts undetermined, the shifted ones count as well.
    ScatterExcess ExcessBeside(const std::vector<double>& data, int nShell, bool bUnparted) const;
    // Whether an absorption edge of an element in the fit lies between two energies (keV).
    bool SampleEdgeBetween(double dLow, double dHigh) const;
    void AddEdges();
    // The largest step the continuum can take at an edge of the anode, the detector or a candidate's K
    // shell (counts per channel): smooth, the background fitted without steps at each fitted channel; dRise
    // (keV), the step's rise below the step at dStep (keV): the edge, or its Compton energy.
    double StepBound(const std::vector<double>& smooth, const CEdge& edge, double dStep, double dRise) const;
    void AddStep(double dStep, double dFwhm, double dRise);
    // The steps of a primary filter's edge in the Compton scatter.
    void AddComptonSteps(const std::vector<double>& smooth, const CEdge& edge, int nZ);
    // Share of the continuum the primary filter takes in addition above one of its edges (0 without one).
    double FilterFall(const CEdge& edge) const;
    // Share of the tube's rays of an energy (keV) the primary filter passes (1 without one).
    double FilterTransmission(double dEnergy) const;
    void AddPileUp(const std::vector<double>& counts);
    // The line model's uncertainties as signed components within their priors, about the lines as
    // fitted now: each peak's height, and the scale's placement and the detector's width of all lines
    // (from the index returned on).
    int AddModelFreedoms();
    void AddHeightFreedoms(Element& e);
    void AddCalibrationFreedoms();
    struct FittedLine {
        double dEnergy = 0.0;   // keV
        double dCounts = 0.0;   // fitted counts
        double dFwhm = 0.0;     // keV
    };
    // The lines the components put in the fit now, those at one energy and width merged, by energy.
    std::vector<FittedLine> FittedLines(const std::vector<int>& components) const;
    // The height freedoms of the fitted lines of one or more series, weak below kWeakLineShare of dTop.
    // mLines: the M lines among them (keV), whose weak peaks stand for lines the table lacks as well.
    void AddSeriesHeightFreedoms(Element& e, const std::vector<FittedLine>& lines, double dTop,
                                 const std::vector<FittedLine>& mLines);
    // A freedom's shape: each line's Gaussian times form(d, sigma, slope, line) at d of its standard
    // deviations sigma (channels) from its centre, slope being keV per channel there, line its index;
    // reaches: per line, whether the form may be other than 0 there (empty: at every line).
    // Freedoms over the same lines are drawn together, each line's Gaussian taken once for all.
    struct FreedomShape {
        std::function<double(double, double, double, size_t)> form;
        std::vector<char> reaches;
    };
    std::vector<CSpectrumFit::Component> DrawFreedoms(const std::vector<FittedLine>& lines,
                                                      const std::vector<FreedomShape>& shapes) const;
    // Replaces the pile-up component by the sums of the fitted model's deposits (counts: the measured
    // spectrum, which gives those below the fitted range); false when there is none.
    bool ModelPileUp(const std::vector<double>& counts);
    // The fitted background's counts at each fitted channel held to the smooth continuum beneath any bump
    // narrower than two of its pieces (see ModelPileUp).
    std::vector<double> WithoutBumps(std::vector<double> continuum) const;
    // Adds a component always fitted, with the line model's error; its index.
    int AddDetectorShape(CSpectrumFit::Component shape);
    // The same with its model error at amount 1.
    int AddDetectorShape(CSpectrumFit::Component shape, CSpectrumFit::Component error);
    // The model error at amount 1 of a tail of one slope: the spread of the counts that the shortest and
    // the longest slope's tails, of its counts, put at each channel.
    static CSpectrumFit::Component SlopeError(const CSpectrumFit::Component& tail, const CSpectrumFit::Component& shortest,
                                              const CSpectrumFit::Component& longest);
    // Takes the detector's shelf, as the counts below the fitted range show it, off the counts; false
    // when there is none to take.
    bool TakeOffShelf(std::vector<double>& data) const;
    // The counts less the Si escape peaks of the counts above them (a line from 1.84 to 2.6 keV puts its
    // escape below the fitted range, where the shelf is read), right between two energies (keV).
    std::vector<double> WithoutEscapes(const std::vector<double>& data, double dFrom, double dTo) const;
    // Adds the detector's incomplete charge collection under the fitted lines
    // of every candidate: their low-energy tail and shelf; false when there are no lines to draw it from.
    bool ModelDetectorTail();
    // Fits the tails' amounts under the strong peaks alone, and caps them there; the components from
    // nFirstAside on step aside as well.
    void MeasureDetectorTail(int nFirstAside = std::numeric_limits<int>::max());
    // The tails under lines whose model at each fitted channel is given: an exponential tail of each
    // slope of kTailSlopesSigmas, then the flat shelf; each at unit amount normalised to its top.
    std::vector<CSpectrumFit::Component> DrawDetectorTails(const std::vector<double>& lines) const;
    // Sums of the energies deposited in pairs, drawn into the channels with the detector's width at each
    // sum: the pile-up shape at unit amount, normalised to its highest channel. lines: deposits on cells of
    // dStep keV; smooth: deposits on cells nCoarse times wider.
    CSpectrumFit::Component DrawSums(const std::vector<double>& lines, const std::vector<double>& smooth, int nCoarse,
                                     double dStep) const;
    // The Si K escape peaks of the lines within the fitted range, each in its modelled share, with a
    // model error dError; as wide as the detector makes a line at the parent's energy (bWide) or at its own.
    std::vector<Line> EscapeLines(const std::vector<Line>& lines, bool bWide, double dError) const;
    // The lines and their escape peaks, tied to them.
    std::vector<Line> WithEscapes(std::vector<Line> lines) const;
    // The shell (K 0, L 1, M 2) of the element's principal series.
    int PrincipalShell(int nZ, const std::array<std::vector<Line>, kGroups>& groups) const;
    // The lines of a shell's series of at least kPrincipalLineShare of its strongest (dStrongest, a table
    // weight); the energy of the strongest into pStrongestEnergy.
    static std::vector<double> StrongLines(const std::array<std::vector<Line>, kGroups>& groups, int nShell,
                                           double dStrongest, double* pStrongestEnergy = nullptr);
    // The element's M series with those of its M2-N4 and M3-N5 lines that may stand above kDeepMLineShare.
    std::vector<std::vector<Line>> DeepMCorners(int nZ, const std::vector<Line>& mLines,
                                                const std::vector<double>& deep) const;
    void AddElement(int nZ);
    std::vector<char> Enabled() const;
    struct EdgeStep;
    // Whether a free edge step is off: an L step below the strongest line of an element that has left the
    // fit, where no line the table lacks of an element in it may lie over the step's rise.
    bool FreeStepGone(const EdgeStep& s) const;
    // The components enabled with the element taken out of the sample: its lines, escape peaks, freedoms
    // and the step at its K edge.
    std::vector<char> EnabledWithout(int nElement);
    // Fitted counts (or model errors) of the listed components at each fitted channel; within the windows
    // only (first and last fitted channel, disjoint), 0 elsewhere, when there are any.
    std::vector<double> ModelOf(const std::vector<int>& components, bool bErrors,
                                const std::vector<std::pair<int, int>>& windows = {}) const;
    void WidenByModelError(const std::vector<double>& poisson);
    // Significance of each element still on (0 for the others).
    std::vector<double> Significances() const;
    // Significance of the element's own peak at each of its strong lines, and the best of them; at a line
    // that stands on stronger peaks, the element's significance in the fit (dFitSignificance, unless < 0).
    std::vector<double> OwnPeaks(int nElement, double dFitSignificance) const;
    // The same at the lines given (keV).
    std::vector<double> OwnPeaksAt(int nElement, const std::vector<double>& lines, double dFitSignificance) const;
    double OwnPeakSignificance(int nElement, double dFitSignificance) const;
    double ChiSquareWithout(int nElement);
    // Per element on: a lower bound of ChiSquareWithout that needs no solve (-infinity: none).
    std::vector<double> ChiSquareBoundsWithout();
    // The fitted counts of an element's series of one shell (all shells for -1).
    double CountsOf(const Element& e, int nShell) const;
    // The fitted counts of the components within half a FWHM of a line (keV).
    double CountsNear(const std::vector<int>& components, double dEnergy) const;
    // Whether the counts measured about an energy (keV) could hold a line of so many counts there: an
    // escape peak's parent must stand in the spectrum with its counts over the detector's escape share.
    bool ParentCouldHold(const std::vector<double>& data, double dEnergy, double dCounts) const;
    // An element each of whose shown strong lines lies where a much stronger reported element's series
    // has untabulated lines that could make it is that series' peak.
    // dFitSignificance: the element's significance in the fit; data: the counts fitted.
    bool ExplainedByStronger(int nElement, double dFitSignificance, const std::vector<double>& data) const;
    // Takes the elements ExplainedByStronger finds out of the fit, the weakest first; whether any left.
    bool RemoveExplained(const std::vector<double>& data);
    // Settles the candidates the fit judged before, those left out whose strong lines lie on an explained
    // element's, and those whose strong lines lie on a line of an element in the fit unless an explained
    // element held their next line.
    void PassOverExplainedPeaks();
    // Whether a line of the series of shell nShell of e that neither the table nor the list of untabulated
    // lines holds may lie at an energy (keV): anywhere in the series' span, or (bWhereLinesEnd) only where
    // its lines to the N and O shells lie (outerBands) when those are known.
    bool UntabulatedMayLie(const Element& e, int nShell, double dEnergy, bool bWhereLinesEnd) const;
    // The significance of a peak at an energy (keV) in the counts less the fitted lines of the other
    // elements, the tube and the pile-up: a line of the detector's width there over a straight level.
    double PeakBeside(const std::vector<double>& data, int nElement, double dEnergy) const;
    // Whether an energy (keV) lies in the span of a stronger element's L series where none of the lines the
    // table lacks end (UntabulatedMayLie), that series holding the element's counts by its untabulated share.
    bool InStrongerLGap(int nElement, double dEnergy) const;
    // The greatest significance (PeakBeside) of a next line of the element that lies in a stronger L
    // series' gap and stands as its own peak in the fit; 0 where none does.
    double NextLineInGapSignificance(const std::vector<double>& data, int nElement) const;
    // The same with the other components fitted without the element.
    double NextLineInGapSignificanceWithout(const std::vector<double>& data, int nElement);
    // The greatest PeakBeside of the element at the energies (keV); 0 for none.
    double BestPeakBeside(const std::vector<double>& data, int nElement, const std::vector<double>& energies) const;
    // The element's next lines in a stronger L series' gap that stand as its own peaks in the fit (keV).
    std::vector<double> StandingLinesInGap(int nElement) const;
    // Energies (keV) of the peaks the current fit leaves unexplained: local maxima of the residual's
    // significance (a line of the detector's width fitted to it) of at least kSignificance.
    std::vector<double> ResidualPeaks(const std::vector<double>& data, const std::vector<double>& poisson) const;
    // The detector's line profile at a channel, from its centre out to kProfileSigmas (empty where the
    // width law gives none): the same for every residual scan of an identification, so drawn once.
    const std::vector<double>& ChannelProfile(int nChannel) const;
    // Whether any of the lines (keV) lies within half a FWHM of a line (not weak) of an element in the fit.
    bool OnLineInFit(const std::vector<double>& lines) const;
    // Adds, held out of the fit, the elements not yet tried (tried grows by them) with a strong line of
    // their principal series at a residual peak; false when there is none.
    // held: keeps only the residual peaks it is true for (all when empty); with it, the candidates the
    // forward selection never brought in are taken again as well, where no line of the fit's stands on theirs.
    bool AddResidualCandidates(const std::vector<double>& data, const std::vector<double>& poisson,
                               std::vector<int>& tried, const std::function<bool(double)>& held = {});
    // Brings candidates into the fit, the most explaining first, while one explains significantly more.
    void SelectForward();
    // Tries each candidate passed over in its place for the one chosen (element indices) that shared its
    // channels, and keeps it where the fit explains more with it; whether any was kept.
    bool SwapRivals(const std::vector<std::pair<int, int>>& rivals);
    // Whether a swap that takes the chosen one out (the flags set for it) is sure to leave more than dWith.
    bool SwapCannotGain(const Element& in, double dWith) const;
    // Tries each rival in the place of its candidate that the fit kept (see Identify); whether any was kept.
    bool SwapHostedRivals();
    // The components used with the rivals' lines and escape peaks: their products stay in the normal
    // equations until they are tried.
    std::vector<char> WithRivals(std::vector<char> used) const;
    // The table's data of an element, read once per fit; null where the table lacks it.
    const CElement* ElementOf(int nZ) const;
    // The chi-square a candidate must take off to come into the fit.
    static double EntryGain(const Element& e);
    // Whether SelectForward would bring a candidate in now, asked without the candidates' products.
    bool AnyWouldEnter() const;
    // First and last channel any component of the element reaches.
    std::pair<int, int> Reach(const Element& e) const;
    // Takes elements out of the fit, the least significant first, until all left are significant.
    // bScanMargin: a candidate of the residual must stand at kShoulderSignificance (else at kSignificance
    // as the others).
    void Eliminate(const std::function<std::vector<double>()>& significances, bool bScanMargin = true);
    // Of the elements below the margin (z) that share channels with the weakest, the one whose leaving the
    // fit needs least: where they share their counts, their significances do not tell whose they are.
    int LeastNeeded(int nWeakest, const std::vector<double>& z, double dMargin);
    // Eliminates by the significance in the fit, then by that of each element's own peak; a next line
    // standing in a stronger L series' gap (NextLineInGapSignificanceWithout) counts as a peak of its own in both.
    // data: the counts fitted.
    void EliminateInsignificant(const std::vector<double>& data);
    // Counts of a component at amount 1 within half a FWHM of the energies (keV), and the sum of perChannel
    // there into pNoise.
    double WindowCounts(const CSpectrumFit::Component& c, const std::vector<double>& energies,
                        const std::vector<double>& perChannel, double* pNoise = nullptr) const;
    // Whether the principal series of e, at least as strong as the amount its series nShell held in the
    // first solution calls for, stands significantly above what that solution gave it: then the peaks
    // the series held are not its.
    bool PrincipalWouldShow(const Element& e, int nShell, const CSpectrumFit::Solution& first,
                            const std::vector<double>& poisson) const;
    // The series (element index, shell) of the candidates left out of the fit that held counts in the
    // first solution (components firstOn) that their principal series contradicts.
    std::vector<std::pair<int, int>> ContradictedSeries(const CSpectrumFit::Solution& first,
                                                        const std::vector<char>& firstOn,
                                                        const std::vector<double>& poisson) const;
    // The counts those series held in the first solution within half a FWHM of an energy (keV), over
    // their counting noise (poisson, per channel).
    double HeldByContradicted(double dEnergy, const std::vector<std::pair<int, int>>& series,
                              const CSpectrumFit::Solution& first, const std::vector<char>& firstOn,
                              const std::vector<double>& poisson) const;
    // The M edge steps of the candidates left out of the fit that hold counts now (components).
    std::vector<int> LeftMSteps() const;
    // The counts the components hold in a solution within half a FWHM of an energy (keV), over their
    // counting noise (poisson, per channel).
    double HeldBy(double dEnergy, const std::vector<int>& components, const CSpectrumFit::Solution& solution,
                  const std::vector<double>& poisson) const;
    // Whether an M line of an element in the fit, the table's or one it lacks, may lie at an energy (keV).
    bool OuterMLinesMayLie(double dEnergy) const;
    // A shoulder that the first residual scan saw held by a candidate that has left the fit since, shown
    // absent by its principal series (a heavy element's M lines over Al Ka beside Mg Ka, its L lines
    // showing nothing where those M lines call for them), is left in the residual once that candidate and
    // its edges are gone: the candidates of such peaks come in as the first scan's did, and the fit keeps
    // the left candidates' edges off. So is a peak that a left candidate's M step held (a free Lu M step
    // rose over Al Ka in a Mg alloy): an absent element's edge steps nothing down. Not where the M lines
    // the table lacks of an element in the fit may lie (Au and Ta Mz over Si and Mg Ka): the steps held
    // those too. False, the fit as it was, when none came in.
    bool AddLeftPeakCandidates(const std::vector<double>& data, const std::vector<double>& poisson,
                               std::vector<int>& tried, const CSpectrumFit::Solution& first,
                               const std::vector<char>& firstOn);

    Scale m_scale;
    std::function<double(double)> m_fwhm;
    double m_dVoltage;
    double m_dWidthFactor = 1.0;          // this detector's FWHM over the nominal law at the strongest peak
    bool m_bWidthAtEnd = false;           // the width sought ran to an end of its range: the nominal law's taken
    // With two peaks: FWHM² = the nominal law's + m_dNoiseShift + m_dSlopeShift * E (keV², keV²/keV).
    bool m_bTwoPeakLaw = false;
    double m_dNoiseShift = 0.0, m_dSlopeShift = 0.0;
    int m_nAnodeZ = 0;
    // ElementOf's elements: the same few are asked for again and again in an identification.
    mutable std::map<int, std::unique_ptr<CElement>> m_tabled;
    // ChannelProfile's profiles by channel, drawn when first asked for; the width law sets them.
    mutable std::vector<std::pair<bool, std::vector<double>>> m_profiles;
    // The lines the last AddLines drew and their Gaussians (see AppendGaussian); the room it draws in.
    std::vector<DrawnLine> m_drawnLines, m_drawingLines;
    std::vector<double> m_drawnGaussians, m_drawingGaussians;
    double m_dScatterAngle = 0.0;
    double m_dTubeTakeOff = kTubeTakeOff;
    int m_nFilterZ = 0;
    double m_dFilterMm = 0.0;
    double m_dLow = 0.0, m_dHigh = 0.0;   // fitted energy range, keV
    CSpectrumFit m_fit;
    std::vector<Element> m_elements;
    // One subshell group of the anode's lines scattered by the sample: its line energies, and its
    // components (Rayleigh, Compton) with their counts within the fitted range at amount 1.
    struct ScatterGroup {
        int nShell = 0;   // K, L, M
        std::vector<double> energies;
        std::vector<double> strongEnergies;   // its lines not weak (kWeakLineShare)
        std::vector<std::pair<int, double>> components;
        std::vector<std::pair<int, double>> rayleigh;       // those of its unshifted lines
        std::vector<std::pair<double, double>> tubeLines;   // keV and line over continuum (keV)
        std::pair<int, int> reach{0, -1};   // channels its lines reach, their escape peaks aside
        double dHighestEdge = 0.0;   // keV, of its lines' initial vacancies
        bool bTied = false;          // fitted against another group's amount (L1, L2 beside L3), not in its own
        bool bBounded = false;       // held to what the tube's lines predict (BoundShallowScatter)
    };
    std::vector<ScatterGroup> m_scatter;
    // How far the sample may move a scattered tube line's counts off the fit's, as a share of them: an L1 or
    // L2 line with its group's freedom against L3; a line of a group fitted in its own amount by the tilt the
    // absorption can give it against the group's strong lines, and the tube's own line shares.
    double ScatteredLineFreedom(const ScatterGroup& group, double dLine) const;
    bool m_bAnodeInSample = false;        // the sample holds the anode's element (AnodeInSample)
    std::vector<int> m_fixed;             // scatter and pile-up components
    std::vector<int> m_background;
    // The background's pieces that step down at an absorption edge: component, element, edge (keV) and the
    // rise below it (keV).
    struct EdgeStep {
        int nComponent = 0;
        int nZ = 0;
        double dEdge = 0.0;
        double dRise = 0.0;
        bool bAlways = false;   // the anode's or the detector's: there whatever the sample holds
        bool bMShell = false;   // an M edge
        bool bKShell = false;   // a K edge
        bool bFree = false;     // not bounded by its jump: free for the element's lines the table lacks
        // FreeStepGone's elements (indices) whose untabulated lines may lie over its rise, of the first
        // nCoverChecked elements.
        mutable std::vector<int> coveredBy;
        mutable size_t nCoverChecked = 0;
    };
    std::vector<EdgeStep> m_edges;
    std::vector<CSpectrumFit::Component> m_errors;   // per component: model uncertainty at amount 1
    // Per component: the photons its lines deposit in the detector at amount 1.
    struct Deposit {
        double dEnergy = 0.0;   // keV
        double dCounts = 0.0;
        double dSpread = 0.0;   // keV FWHM of the line itself, before the detector's
    };
    std::vector<std::vector<Deposit>> m_deposits;
    int m_nPileUp = -1;
    std::vector<int> m_tails;   // the detector's tail and shelf components
    std::vector<double> m_tailCaps;   // per tail: its amount at kTailMostShare of the lines it is drawn from
    bool m_bLeftEdgesOff = false;   // the edges of the elements left out of the fit step nothing down
};
