#include "engine/CIdentificationFit.h"

#include "engine/CXrayTube.h"
#include "engine/SeriesExcitation.h"
#include "engine/UntabulatedLines.h"
#include "physics/CEdge.h"
#include "physics/CElement.h"
#include "physics/CMatrix.h"
#include "physics/CSpectrumItem.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>

namespace {

constexpr int kFirstZ = 11;
constexpr int kLastZ = 92;
constexpr int kChannels = 2048;

// See CMaterialSpectrum: a count difference is real beyond three of its standard deviations.
constexpr double kSignificance = 3.0;
// The pull (see CSpectrumFit::Solve) to which the solution is solved before a bound of the chi-square
// without an element is taken from it: a hundredth of the fit's own.
constexpr double kBoundPull = 0.01 * CSpectrumFit::kPull;

// Below 0.9 keV a detector behind beryllium and air sees nothing the identification looks for (Na Ka
// is at 1.04 keV): the fitted range starts there.
constexpr double kLowestEnergy = 0.9;  // keV

// Background pieces: triangles between knots three detector FWHM apart. A peak is one FWHM wide, so a
// piece of background cannot take the shape of a peak; the scattered continuum and the detector's
// own response change over several FWHM at the least.
constexpr double kKnotSpacingFwhm = 3.0;

// Counts of one channel beyond any detector's: a billion counts a second for ten thousand seconds.
constexpr double kMostCounts = 1e13;

// A Gaussian line is cut at this many standard deviations.
constexpr double kProfileSigmas = 4.0;

// Compton-scattered lines are widened by the momenta of the bound electrons that scatter them: along
// the scattering vector the outer electrons of the elements of a sample spread 1 to 2 atomic units
// (FWHM). Two components at both ends let the fit find the profile in between.
constexpr double kProfileNarrowAu = 1.0;
constexpr double kProfileWideAu = 2.0;
constexpr double kFineStructureInverse = 137.036;

// Relative uncertainty of a modelled line's height at each of its channels. The scale and the table
// place a line to some 10 eV and the resolution law gives its width to some 5 %: on the flanks of a
// peak 130 eV wide either changes the height of a channel by up to a fifth. Tabulated relative
// intensities add some 5 % more.
constexpr double kLineModelError = 0.2;
// The same causes over a whole peak: a line placed to within kLinePlacement, its width known to
// kWidthError, its tabulated intensity to kTableIntensityError.
constexpr double kLinePlacement = 0.01;   // keV
constexpr double kWidthError = 0.05;
constexpr double kTableIntensityError = 0.05;
// The low-energy tail of incomplete charge collection in a silicon detector runs some half to one of its
// standard deviations: two slopes at both ends let the fit find it in between.
constexpr double kTailSlopesSigmas[] = {0.5, 1.0};
// A tail holds a few per cent of its peak's counts: a candidate with less than this share of the strongest
// one's counts may be nothing but a strong peak's tail, and steps aside while the tails are measured.
constexpr double kTailSourceShare = 0.01;
// The shelf is read above the detector's electronic noise (its FWHM at zero energy) and two FWHM clear of
// the fitted range's first line.
constexpr double kShelfNoiseFwhm = 1.0;
constexpr double kShelfClearFwhm = 2.0;
// Hypermet fits of silicon detectors' peaks find a shelf of 1e-4 to 1e-3 of the peak's height: a reading
// below half the least of those is something else there (a heavy element's N lines, the window's O Ka),
// and no shelf is taken off.
constexpr double kLeastShelf = 5e-5;
// The share of the counts where the shelf is read that the escape peaks' estimate may make: beyond it the
// estimate's own error (see TakeOffShelf) may be as large as a shelf.
constexpr double kShelfEscapeShare = 0.1;
// No silicon detector loses more than this share of a line's counts to any one of the shapes.
constexpr double kTailMostShare = 0.1;

// Deep in a thick sample a line's intensity goes as 1 / (mu_in / sin psi_in + mu_out / sin psi_out),
// and photoabsorption falls as E^-2.7 between edges. The exciting radiation lies above the emitter's
// edge, where it is absorbed at least as strongly as the line itself, so the line's own absorption is
// at most half of that sum: a series' higher lines gain at most as E^(2.7 / 2) on the table.
constexpr double kAbsorptionTilt = 0.5 * XrayPhysics::kPhotoabsorptionExponent;

// Share of a series that its lines the table does not hold may carry, within the series' span: for K
// the Kb5 line and the satellites, a percent or two; for L the L3-N1, L3-O, L2-N1, L2-O, L1-M and
// L1-O lines, some 5 % together; for M the Mg, Mz and M2,3 lines, 10 % and more. Where the untabulated
// list fits the strongest of those L lines (L1-M4,5 and L1-O2,3 from Y up, L3-N1 from Pr up), what
// neither it nor the table holds is about 1 % of a subshell's lines, ending on the N and O shells: the
// L share and its reach over the whole span stand for the L model's misfit as well: in the generator's
// 23 000 spectra, held to 2 % they let some 140 false elements more through (Th and Br beside Pb and Au,
// Yb beside W), held to where those lines end some 600 (Bi and Pt beside Au, Rn and Bi
// beside Pb).
constexpr double kUntabulatedShare[3] = {0.02, 0.05, 0.1};
// The K satellites (KL and KM double-vacancy lines) and Kb5 lie some 10-30 eV above their diagram lines,
// each in its share of the line it stands beside: beside Kb, an eighth of the series, an eighth of that
// beside Ka.
constexpr double kSatelliteReach = 0.03;   // keV

// PeakBeside fits a line, a straight level and the other lines' model error.
constexpr int kPeakShapeTerms = 4;

// The width of the strongest peak is sought from 0.85 to 1.3 times the nominal law in steps of 2.5 %,
// over 1.5 nominal FWHM either side of its top.
constexpr double kWidthLow = 0.85, kWidthHigh = 1.3, kWidthStep = 0.025;
constexpr double kWidthWindowFwhm = 1.5;
// The law's two terms are told apart by a second peak at least kSlopeEnergyRatio away in energy, among
// the highest few maxima there. It must show its width to about 1 % (1/sqrt(2N) of its N counts), be
// matched by one series alone (another that matches it leaves kSingleSeriesChi times the chi-square, twice
// the residual), and no other candidate's line (not weak) may lie within kBlendFwhm of it. A candidate
// whose strongest line lies kOwnPeakFwhm away and shows no peak there is not in the spectrum.
constexpr double kSlopeEnergyRatio = 2.0;
constexpr size_t kSlopePeakTries = 4;
constexpr double kWidthPeakCounts = 5000.0;
constexpr double kSingleSeriesChi = 4.0;
constexpr double kBlendFwhm = 1.0;
constexpr double kOwnPeakFwhm = 2.0;
// The nominal law's terms are known as a detector's record is: its FWHM at Mn Ka to 5 % (kNoiseSpread
// of its square), silicon's slope (Fano factor times pair energy, 0.1-0.12 times 3.65-3.81 eV) to
// kSlopeSpread. A width found at a peak is known to kWidthMeasureError: its profile beyond a Gaussian.
constexpr double kMnKaKeV = 5.895;
constexpr double kNoiseSpread = 0.1, kSlopeSpread = 0.15;
constexpr double kWidthMeasureError = 0.02;
// A law found between two peaks is kept from narrowing a line far outside them below this share of the
// nominal width.
constexpr double kLeastWidthShare = 0.5;

double Square(double x) { return x * x; }

// A peak's counts moved into an exponential tail below each of its channels, dDecay channels long (the
// exponential integrated over the channels below, half of its own one).
std::vector<double> TailBelow(const std::vector<double>& peak, double dDecay)
{
    const double a = std::exp(-1.0 / dDecay), h = std::sqrt(a);
    std::vector<double> tail(peak.size(), 0.0);
    double run = 0.0, above = 0.0;
    for (size_t i = peak.size(); i-- > 0;) {
        run = a * run + (1.0 - a) * h * above;
        tail[i] = run + (1.0 - h) * peak[i];
        above = peak[i];
    }
    return tail;
}

// An element far below significance leaves the fit with the weakest: a fit with fewer candidates
// changes no significance by this much.
constexpr double kFarBelow = 1.0;
// Every vacancy of an element's deeper shell is filled from the shells above and leaves one there; the
// continuum between the two shells' edges and the tube's lines there ionise the outer shell alone. With
// Kramers' continuum over a tube's range the outer shell takes up to about this many times the deeper
// shell's vacancies.
constexpr double kOuterShellVacancies = 10.0;
// The element of the detector's crystal and of its dead layer.
constexpr int kDetectorZ = 14;

// Radiative L lines end on the M shell (the table holds all of those but the forbidden ones, far weaker
// than a minor element's line) or on the N and O shells, which lie within the binding of the deepest N
// level (N1) below each L subshell's edge. The L3-N1 line of the untabulated list, with La1 (L3-M5) and
// the M5 edge, gives that binding and the L3 edge (the table's runs high for heavy elements). Per
// subshell, the energies (keV) from its lines to N1 up to its edge; none where the list or the table
// lacks what they are taken from.
std::vector<std::pair<double, double>> OuterShellBands(const CElement& element, int nZ)
{
    constexpr int kLineLa1 = 5;
    constexpr int kEdgeL1 = 1, kEdgeL2 = 2, kEdgeM5 = 8;
    std::vector<std::pair<double, double>> bands;
    const double la1 = element.Line(kLineLa1)->Energy(), m5 = element.Edge(kEdgeM5)->GetEnergy();
    double l3n1 = 0.0;
    for (const UntabulatedLines::Line& extra : UntabulatedLines::kLines)
        if (extra.nZ == nZ && extra.nSubshell == 3 && extra.dEnergy > la1 && (l3n1 == 0.0 || extra.dEnergy < l3n1))
            l3n1 = extra.dEnergy;
    const double l3 = la1 + m5, n1 = l3 - l3n1;
    if (!(la1 > 0.0) || !(m5 > 0.0) || !(l3n1 > 0.0) || !(n1 > 0.0) || !(n1 < m5))
        return bands;
    for (double edge : {l3, element.Edge(kEdgeL2)->GetEnergy(), element.Edge(kEdgeL1)->GetEnergy()})
        if (edge > n1)
            bands.push_back({edge - n1, edge});
    return bands;
}

// The lowest M lines are those of M5 to the N shell (Mz, M5-N3): none lies lower than the M5 edge less the
// N1 binding (OuterShellBands gives it). Zero where that binding is not known.
double LowestMLine(const CElement& element, int nZ)
{
    constexpr int kEdgeM5 = 8;
    const std::vector<std::pair<double, double>> bands = OuterShellBands(element, nZ);
    if (bands.empty())
        return 0.0;
    const double n1 = bands.front().second - bands.front().first;   // L3's band: from L3 - N1 up to L3
    return element.Edge(kEdgeM5)->GetEnergy() - n1;
}

// Group of a line by its edge: K, L1, L2, L3, then the M shell as one.
constexpr int kGroupK = 0, kGroupL1 = 1, kGroupL2 = 2, kGroupL3 = 3, kGroupM = 4;
// The element table's edge index of M1 (M2, M3, M4 and M5 follow).
constexpr int kFirstMEdge = 4;
// Lu: from it up the M lines the table lacks stand beside the M edges (see AddEdges).
constexpr int kFirstHeavyMZ = 71;
// From Lu up the strongest M lines the table lacks are those of the M2 and M3 subshells to N4,5 (M2-N4,
// M3-N5 = Mg): the L1 and L2 holes a heavy element's excited L shell fills from M2 and M3 (Lb3, Lb4, Lb17)
// and its L Auger cascade leave their holes there, so beside an L series these two lines hold up to a
// fifth of Ma and Mb (Au M2-N4 at 2.80 keV, 40 eV below Pd La, at a tenth to a fifth of Au Ma).
constexpr double kDeepMLineShare = 0.2;

// keV: from Lu up, where no M line of the element lies: above the M2 edge only M1 lines can, and the M1
// lines end on the N2,3 levels (below the M2 edge) or on the O shell, within the O2,3 binding below the
// M1 edge (Pb M1-O2,3 at 3.75 keV, 0.2 % of Ma). The O2,3 binding is the L1 edge less the L1-O2,3 line, the
// highest L1 line of the untabulated list. None below Lu or where the table lacks what it is taken from.
std::pair<double, double> MLineGap(const CElement& element, int nZ)
{
    constexpr int kEdgeL1 = 1, kEdgeM1 = kFirstMEdge, kEdgeM2 = kFirstMEdge + 1;
    if (nZ < kFirstHeavyMZ)
        return {0.0, 0.0};
    double l1o = 0.0;
    for (const UntabulatedLines::Line& extra : UntabulatedLines::kLines)
        if (extra.nZ == nZ && extra.nSubshell == 1)
            l1o = std::max(l1o, extra.dEnergy);
    const double o = element.Edge(kEdgeL1)->GetEnergy() - l1o;
    const double m1 = element.Edge(kEdgeM1)->GetEnergy(), m2 = element.Edge(kEdgeM2)->GetEnergy();
    if (!(l1o > 0.0) || !(o > 0.0) || !(m1 - o > m2))
        return {0.0, 0.0};
    return {m2, m1 - o};
}

// keV: the M2-N4 and M3-N5 lines of a heavy element, at its M2 and M3 edges less the N4 binding, which is
// the L2 edge less Lg1 (L2-N4); N5 lies within 20 eV of N4, within any line's placement on a detector's
// FWHM. Empty below Lu or where the table lacks what they are taken from.
std::vector<double> DeepMLines(const CElement& element, int nZ)
{
    constexpr int kEdgeL2 = 2, kEdgeM2 = 5, kEdgeM3 = 6;
    constexpr int kLineLg1 = 11;
    if (nZ < kFirstHeavyMZ || !element.Line(kLineLg1))
        return {};
    const double n4 = element.Edge(kEdgeL2)->GetEnergy() - element.Line(kLineLg1)->Energy();
    const double m2 = element.Edge(kEdgeM2)->GetEnergy(), m3 = element.Edge(kEdgeM3)->GetEnergy();
    if (!(n4 > 0.0) || !(m3 > n4) || !(m2 > m3))
        return {};
    return {m2 - n4, m3 - n4};
}
int SubshellGroup(int nEdge) { return std::min(nEdge, kGroupM); }
int ShellOfGroup(int nGroup) { return nGroup == kGroupK ? 0 : nGroup == kGroupM ? 2 : 1; }

// A weak line (below XrayPhysics::kWeakLineShare) is tabulated to a factor two: half its modelled height.
constexpr double kWeakLineModelError = 0.5;
using XrayPhysics::kPrincipalLineShare;
using XrayPhysics::kWeakLineShare;

// Relative uncertainty of the tube's line-to-continuum ratio: the model's La and Lb1 of W and Au anodes
// lie within 25 % of Pella, Feng and Small's fit of measured thick-target spectra at 30-50 kV, its Rh
// Ka and La within 20 % (XrayTubeTest).
constexpr double kTubeLineError = 0.25;
// The tube's M lines are modelled with the L shell's ionisation factor, no fit of measured M lines being
// at hand: their ratio to the continuum is known to a factor of two, and held to twice the model's.
constexpr double kTubeMLineMost = 2.0;
constexpr int kMShell = 2;   // a scatter group's shell: 0 K, 1 L, 2 M
// Read beside a run of peaks, a few FWHM away and across the sample's edges and the tails of its strong
// lines, the continuum stands for that under the peaks less well still: in a gold matrix the reading
// beside Ag L predicts several times the scatter the fitted peaks hold. Its low side lies on Au Ma and Mb,
// whose misfit the free Au M4 step under them takes, and the free M2 step rises under Ag La and Lb1: the
// fitted continuum the reading is carried along holds those lines' counts (five to ten times the
// continuum at 2.2-3.2 keV).
constexpr double kBesideContinuumError = 0.45;
// The scattered continuum beside a scatter peak is read over this many FWHM.
constexpr double kContinuumWindowFwhm = 2.0;
// Below this share of the detector's FWHM the Compton shift leaves a scattered line's Compton profile on
// its Rayleigh peak, spread like the continuum under it.
constexpr double kSeparatedComptonFwhm = 0.5;

// The spectrum's scale, calibrated on its own peaks, places every line to within kScalePlacement; the
// width factor, sought in steps of kWidthStep, is known to half a step. Both errors change smoothly with
// energy: their freedoms have knots an octave apart.
constexpr double kScalePlacement = 0.003;   // keV
constexpr double kWidthFactorError = 0.5 * kWidthStep;
constexpr double kFreedomKnotRatio = 2.0;
// Lines closer than this many FWHM are one peak to the detector: their heights are one freedom.
constexpr double kOnePeakFwhm = 0.5;
// What the fitted freedoms leave of a line's model error at each channel, as a share of kLineModelError:
// its lines' own table energies, its profile beyond a Gaussian, and freedoms that are only linear about
// the first fit.
constexpr double kResidualLineError = 0.7;

// How far the L1 and L2 lines may depart from their table share of the L3 lines, either way.
constexpr double kSubshellFreedom = 2.0;
// A group of weak lines alone (L1: Lb3, Lb4, Lg2,3) is tabulated to a factor two less well besides.
constexpr double kWeakSubshellFreedom = 2.0 * kSubshellFreedom;

// A peak the fit leaves in its residual stands within this share of the detector's FWHM of its line: a
// Gaussian found at three standard deviations is placed to about a fifth of its FWHM.
constexpr double kResidualPlacementFwhm = 0.25;
// A candidate of the residual is the best of its scan over the whole fitted range, a hundred detector
// widths and more: for the counting noise to make one in a few hundred spectra it must stand four
// standard deviations above zero, not three.
constexpr double kShoulderSignificance = 4.0;
// From a scattered tube line's Compton peak to the line, each widened by this share of the detector's
// FWHM there, a residual peak is the scatter's.
constexpr double kScatterResidualFwhm = 0.5;

}  // namespace

CIdentificationFit::CIdentificationFit(const Scale& scale, std::function<double(double)> fwhm, double dVoltage)
    : m_scale(scale), m_fwhm(std::move(fwhm)), m_dVoltage(dVoltage)
{
}

void CIdentificationFit::SetAnode(int nAnodeZ, double dScatterAngle, double dTubeTakeOff)
{
    const bool valid = nAnodeZ >= 1 && nAnodeZ <= kLastZ && std::isfinite(dScatterAngle);
    m_nAnodeZ = valid ? nAnodeZ : 0;
    m_dScatterAngle = valid ? dScatterAngle : 0.0;
    m_dTubeTakeOff = std::isfinite(dTubeTakeOff) && dTubeTakeOff > 0.0 && dTubeTakeOff < 90.0 ? dTubeTakeOff : kTubeTakeOff;
}

void CIdentificationFit::SetFilter(int nFilterZ, double dThicknessMm)
{
    const bool valid = nFilterZ >= 1 && nFilterZ <= kLastZ && std::isfinite(dThicknessMm) && dThicknessMm > 0.0;
    m_nFilterZ = valid ? nFilterZ : 0;
    m_dFilterMm = valid ? dThicknessMm : 0.0;
}

double CIdentificationFit::Fwhm(double dEnergy) const
{
    const double nominal = m_fwhm(dEnergy);
    if (!(nominal > 0.0))
        return nominal;
    if (!m_bTwoPeakLaw)
        return m_dWidthFactor * nominal;
    const double square = Square(nominal) + m_dNoiseShift + m_dSlopeShift * dEnergy;
    return std::sqrt(std::max(square, Square(kLeastWidthShare * nominal)));
}

// A line is as narrow as the detector's law makes it wherever the fit takes it. The given law may end
// above the fit's lowest energy (Cu La lies under 1 keV); there its form FWHM^2 = noise^2 + c E, drawn
// through two energies where every detector's law holds, gives the width. Drawn with none, such a line
// spread over the whole low end, the background took its peak and bent down beside it.
double CIdentificationFit::LineFwhm(double dEnergy) const
{
    const double fwhm = Fwhm(dEnergy);
    if (fwhm > 0.0)
        return fwhm;
    const TwoPointWidth law = TwoPointLaw(dEnergy);
    return law.dAt1 > 0.0 && law.dAt10 > 0.0 && law.dSquare > 0.0 ? std::sqrt(law.dSquare) : fwhm;
}

CIdentificationFit::TwoPointWidth CIdentificationFit::TwoPointLaw(double dEnergy) const
{
    const double e1 = 1.0, e2 = 10.0;   // keV
    const double f1 = Fwhm(e1), f2 = Fwhm(e2);
    return {Square(f1) + (Square(f2) - Square(f1)) * (dEnergy - e1) / (e2 - e1), f1, f2};
}

// The detector's resolution law is a nominal one, FWHM² = noise² + slope * E: the widths of the
// spectrum's peaks say how far this detector departs from it. The strongest peak's width scales the
// nominal law. Where a second clean peak stands at least kSlopeEnergyRatio away in energy, the two widths
// give both terms: a detector departs from the nominal law in its noise (its shaping, its rate) and in
// the slope, silicon's Fano statistics, which one peak cannot tell apart; scaling the law by a factor
// found at Si Ka makes Fe Ka 7 % too narrow.
void CIdentificationFit::EstimateWidth(const std::vector<double>& data, const std::vector<int>& candidates)
{
    m_dWidthFactor = 1.0;
    m_bWidthAtEnd = false;
    m_bTwoPeakLaw = false;
    m_dNoiseShift = m_dSlopeShift = 0.0;
    m_profiles.clear();
    int top = -1;
    for (int ch = m_fit.FirstChannel(); ch <= m_fit.LastChannel(); ++ch)
        if (top < 0 || data[ch] > data[top])
            top = ch;
    if (top < 0)
        return;
    const PeakWidth first = MeasureWidth(data, top, candidates, false);
    m_bWidthAtEnd = first.bAtEnd;
    if (!first.bFound)
        return;
    m_dWidthFactor = first.dFactor;
    const PeakWidth second = SecondWidth(data, first.dEnergy, candidates);
    const double atReference = m_fwhm(kMnKaKeV);
    const double nominalSlope = (Square(m_fwhm(2.0 * kMnKaKeV)) - Square(atReference)) / kMnKaKeV;
    if (!second.bFound || !(atReference > 0.0) || !(nominalSlope > 0.0))
        return;
    // Least squares of the departures of both terms from the nominal ones, each known as the record is,
    // to the departures the two peaks show.
    double a[2][2] = {{1.0 / Square(kNoiseSpread * Square(atReference)), 0.0},
                      {0.0, 1.0 / Square(kSlopeSpread * nominalSlope)}};
    double b[2] = {0.0, 0.0};
    for (const PeakWidth* peak : {&first, &second}) {
        const double weight = 1.0 / Square(2.0 * kWidthMeasureError * Square(peak->dFactor * peak->dNominal));
        const double h[2] = {1.0, peak->dEnergy};
        for (int i = 0; i < 2; ++i) {
            b[i] += weight * h[i] * peak->Shift();
            for (int j = 0; j < 2; ++j)
                a[i][j] += weight * h[i] * h[j];
        }
    }
    const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    if (!(det > 0.0))
        return;
    m_dNoiseShift = (a[1][1] * b[0] - a[0][1] * b[1]) / det;
    m_dSlopeShift = (a[0][0] * b[1] - a[1][0] * b[0]) / det;
    m_bTwoPeakLaw = true;
}

// Whether the channels about an energy rise to a peak: their highest within half a FWHM of it stands
// above those a FWHM either side.
bool CIdentificationFit::ShowsPeak(const std::vector<double>& data, double dEnergy) const
{
    const double fwhm = m_fwhm(dEnergy);
    if (!(fwhm > 0.0) || !(ChannelOfEnergy(dEnergy) >= 0.0))
        return false;
    const auto channel = [&](double e) {
        const double x = ChannelOfEnergy(e);
        return x >= 0.0 ? std::clamp(static_cast<int>(std::lround(x)), m_fit.FirstChannel(), m_fit.LastChannel())
                        : m_fit.FirstChannel();
    };
    double top = -std::numeric_limits<double>::infinity();
    for (int ch = channel(dEnergy - 0.5 * fwhm); ch <= channel(dEnergy + 0.5 * fwhm); ++ch)
        top = std::max(top, data[ch]);
    return top > data[channel(dEnergy - fwhm)] && top > data[channel(dEnergy + fwhm)];
}

// The width of the peak whose top is channel nTop. That peak is matched by the candidates whose principal
// series has a strong line there; each such series, with a straight background (the scattered continuum,
// no less than nothing at either side), is fitted to the channels of the peak at widths around the
// nominal one, and the width of the closest fit is taken. A width at an end of the range sought was not
// found there: the peak is a blend that no one series makes (Ce La between the La and Lb1 of lanthanum
// seems wider than it is), and the nominal law stands, known as the line model's width is. With
// bIsolated the peak must be one clean series' besides (kSlopeEnergyRatio).
CIdentificationFit::PeakWidth CIdentificationFit::MeasureWidth(const std::vector<double>& data, int nTop,
                                                               const std::vector<int>& candidates,
                                                               bool bIsolated) const
{
    PeakWidth result;
    result.dEnergy = EnergyOfChannel(nTop);
    result.dNominal = m_fwhm(result.dEnergy);
    const double slope = m_scale.Width(nTop);
    if (!(result.dNominal > 0.0) || !(slope > 0.0))
        return result;
    const int half = static_cast<int>(std::ceil(kWidthWindowFwhm * result.dNominal / slope));
    const int from = std::max(m_fit.FirstChannel(), nTop - half), to = std::min(m_fit.LastChannel(), nTop + half);
    WidthFit best;
    double next = std::numeric_limits<double>::infinity();   // the chi-square of the next best series
    for (int z : candidates) {
        double strongest[3] = {};
        const auto groups = LineGroups(z, strongest);
        std::vector<Line> lines;
        Line principal;
        bool matched = false, blends = false;
        const int shell = !groups[kGroupK].empty() ? 0 : !groups[kGroupL3].empty() || !groups[kGroupL2].empty() ? 1 : 2;
        for (int g = 0; g < kGroups; ++g)
            for (const Line& line : groups[g]) {
                const double distance = std::abs(line.dEnergy - result.dEnergy);
                if (distance <= kBlendFwhm * result.dNominal && line.dWeight >= kWeakLineShare * strongest[ShellOfGroup(g)])
                    blends = true;
                if (ShellOfGroup(g) != shell)
                    continue;
                lines.push_back(line);
                if (line.dWeight > principal.dWeight)
                    principal = line;
                if (line.dWeight >= kPrincipalLineShare * strongest[shell] && distance <= 0.5 * result.dNominal)
                    matched = true;
            }
        if (bIsolated && std::abs(principal.dEnergy - result.dEnergy) > kOwnPeakFwhm * result.dNominal &&
            !ShowsPeak(data, principal.dEnergy))
            continue;
        // A scattered tube line is broadened by its Compton profile.
        if (bIsolated && (matched ? z == m_nAnodeZ : blends))
            return result;
        if (!matched)
            continue;
        const WidthFit fit = BestWidth(data, from, to, lines);
        // A series whose peak sits further off its lines than the scale and the table leave open does not
        // make this peak (one line drawn onto a blend of another series' lines): its width is the blend's.
        if (std::abs(fit.dPlacement) > 1.0)
            continue;
        next = std::min(next, std::max(fit.dChi, best.dChi));
        if (fit.dChi < best.dChi)
            best = fit;
    }
    if (!std::isfinite(best.dChi) || (bIsolated && !(next > kSingleSeriesChi * best.dChi)))
        return result;
    result.dFactor = best.dFactor;
    result.dRefined = best.dRefined;
    result.bAtEnd = best.dFactor <= kWidthLow + 0.5 * kWidthStep || best.dFactor >= kWidthHigh - 0.5 * kWidthStep;
    result.bFound = !result.bAtEnd && (!bIsolated || best.dCounts >= kWidthPeakCounts);
    return result;
}

CIdentificationFit::PeakWidth CIdentificationFit::SecondWidth(const std::vector<double>& data, double dFirst,
                                                              const std::vector<int>& candidates) const
{
    std::vector<int> tops;
    for (int ch = m_fit.FirstChannel(); ch <= m_fit.LastChannel(); ++ch) {
        const double e = EnergyOfChannel(ch);
        const double fwhm = m_fwhm(e);
        const double w = m_scale.Width(ch);
        if (!(e >= kSlopeEnergyRatio * dFirst || e <= dFirst / kSlopeEnergyRatio) || !(w > 0.0) || !(fwhm > 0.0))
            continue;
        // A local maximum over a FWHM either side.
        const int half = static_cast<int>(std::ceil(fwhm / w));
        bool highest = true;
        for (int k = std::max(m_fit.FirstChannel(), ch - half); k <= std::min(m_fit.LastChannel(), ch + half) && highest; ++k)
            highest = k == ch || data[k] < data[ch] || (data[k] == data[ch] && k > ch);
        if (highest)
            tops.push_back(ch);
    }
    std::sort(tops.begin(), tops.end(), [&data](int a, int b) { return data[a] > data[b]; });
    for (size_t i = 0; i < tops.size() && i < kSlopePeakTries; ++i) {
        const PeakWidth width = MeasureWidth(data, tops[i], candidates, true);
        if (width.bFound)
            return width;
    }
    return {};
}

CIdentificationFit::WidthFit CIdentificationFit::BestWidth(const std::vector<double>& data, int nFrom, int nTo,
                                                           const std::vector<Line>& lines) const
{
    std::vector<double> variance(data.size());
    for (size_t ch = 0; ch < data.size(); ++ch)
        variance[ch] = std::max(1.0, data[ch]);
    WidthFit best;
    std::vector<double> chis;
    for (double f = kWidthLow; f <= kWidthHigh + 1e-9; f += kWidthStep) {
        CSpectrumFit window;
        window.SetData(data, variance, nFrom, nTo);
        // The background: a straight line, as two ramps that give its value at either end.
        CSpectrumFit::Component rising, falling;
        rising.nFirst = falling.nFirst = nFrom;
        for (int ch = nFrom; ch <= nTo; ++ch) {
            const double t = nTo > nFrom ? double(ch - nFrom) / (nTo - nFrom) : 0.5;
            rising.values.push_back(t);
            falling.values.push_back(1.0 - t);
        }
        window.Add(std::move(rising));
        window.Add(std::move(falling));
        // The peak, and the peak moved by the placement the scale and the table leave open (kLinePlacement
        // at one unit of a signed freedom): a peak a few eV off its table place is not taken for a wider one.
        CSpectrumFit::Component peak, shift;
        peak.nFirst = shift.nFirst = nFrom;
        peak.values.assign(nTo - nFrom + 1, 0.0);
        shift.values.assign(nTo - nFrom + 1, 0.0);
        for (const Line& line : lines) {
            const double x = ChannelOfEnergy(line.dEnergy);
            if (!(x >= 0.0))
                continue;
            const double slope = m_scale.Width(x);
            const double sigma = f * m_fwhm(line.dEnergy) / slope / XrayPhysics::kFwhmPerSigma;
            if (!(sigma > 0.0))
                continue;
            for (int ch = nFrom; ch <= nTo; ++ch) {
                const double d = (ch - x) / sigma;
                const double g = line.dWeight / sigma * std::exp(-0.5 * d * d);
                peak.values[ch - nFrom] += g;
                shift.values[ch - nFrom] += g * d / sigma * kLinePlacement / slope;
            }
        }
        double shape = 0.0, counts = 0.0;
        for (double v : peak.values)
            shape += v;
        for (int ch = nFrom; ch <= nTo; ++ch)
            counts += std::max(0.0, data[ch]);
        const double amount = shape > 0.0 ? counts / shape : 0.0;
        for (double& v : shift.values)
            v *= amount;
        // Charge lost near the detector's entrance face moves a peak's counts down, never up: a tail beside
        // the Gaussian keeps its low flank from widening what the high flank measures. The longest tail only:
        // the shortest is too like a narrower Gaussian moved down to be told from it in one peak.
        const double middle = 0.5 * (nFrom + nTo);
        const double sigma = f * m_fwhm(EnergyOfChannel(middle)) / m_scale.Width(middle) / XrayPhysics::kFwhmPerSigma;
        CSpectrumFit::Component tail;
        if (sigma > 0.0)
            tail = {nFrom, TailBelow(peak.values, kTailSlopesSigmas[std::size(kTailSlopesSigmas) - 1] * sigma)};
        window.Add(std::move(peak));
        window.AddSigned(std::move(shift));
        if (!tail.values.empty())
            window.SetUpperBound(window.Add(std::move(tail)), kTailMostShare * amount);
        window.Prepare();
        window.Solve({});
        const double chi = window.ChiSquare();
        chis.push_back(chi);
        if (chi < best.dChi)
            best = {f, f, chi, window.Amount(2) * shape,
                    window.Amount(2) > 0.0 ? window.Amount(3) * amount / window.Amount(2) : 0.0};
    }
    // Between the steps: the least of the parabola through the best and its neighbours.
    const auto at = static_cast<size_t>(std::lround((best.dFactor - kWidthLow) / kWidthStep));
    if (at > 0 && at + 1 < chis.size()) {
        const double curvature = chis[at - 1] - 2.0 * chis[at] + chis[at + 1];
        if (curvature > 0.0)
            best.dRefined += 0.5 * kWidthStep * (chis[at - 1] - chis[at + 1]) / curvature;
    }
    return best;
}

double CIdentificationFit::EnergyOfChannel(double x) const
{
    return m_scale.Energy(x);
}

// -1, before every channel, for an energy the scale does not reach.
double CIdentificationFit::ChannelOfEnergy(double dEnergy) const
{
    return m_scale.Reaches(dEnergy) ? m_scale.ChannelOf(dEnergy) : -1.0;
}

std::pair<int, int> CIdentificationFit::LinesReach(const std::vector<Line>& lines, double dExtraFwhm) const
{
    int first = kChannels, last = -1;
    for (const Line& line : lines) {
        const double x = ChannelOfEnergy(line.dEnergy);
        const double fwhm = std::hypot(line.dFwhm > 0.0 ? line.dFwhm : Fwhm(line.dEnergy), dExtraFwhm);
        const double slope = m_scale.Width(x);
        if (!(x >= 0.0) || !(fwhm > 0.0) || !(slope > 0.0))
            continue;
        const double reach = kProfileSigmas * fwhm / slope / XrayPhysics::kFwhmPerSigma;
        first = std::min(first, static_cast<int>(std::floor(x - reach)));
        last = std::max(last, static_cast<int>(std::ceil(x + reach)));
    }
    return {first, last};
}

void CIdentificationFit::AppendGaussian(const DrawnLine& line, std::vector<double>& gaussians) const
{
    const int size = std::max(0, line.to - line.from + 1);
    gaussians.resize(line.start + static_cast<size_t>(size));
    double* out = gaussians.data() + line.start;
    for (const DrawnLine& d : m_drawnLines)
        if (d.x == line.x && d.sigma == line.sigma && d.from == line.from && d.to == line.to) {
            std::copy_n(m_drawnGaussians.begin() + static_cast<std::ptrdiff_t>(d.start), size, out);
            return;
        }
    for (int i = 0; i < size; ++i) {
        const double d = (line.from + i - line.x) / line.sigma;
        out[i] = std::exp(-0.5 * d * d);
    }
}

int CIdentificationFit::AddLines(const std::vector<Line>& lines, double dExtraFwhm, double* pCounts, size_t nCounted)
{
    CSpectrumFit::Component c, error;
    int first = kChannels, last = -1;
    struct Peak {
        double x, sigma, weight, error;
        bool counted;
    };
    std::vector<Peak> peaks;
    std::vector<Deposit> deposits;
    peaks.reserve(lines.size());
    deposits.reserve(lines.size());
    for (size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        const double x = ChannelOfEnergy(line.dEnergy);
        const double detector = LineFwhm(line.dEnergy);
        const double fwhm = std::hypot(line.dFwhm > 0.0 ? line.dFwhm : detector, dExtraFwhm);
        const double slope = m_scale.Width(x);   // keV per channel here
        if (!(x >= 0.0) || !(fwhm > 0.0) || !(slope > 0.0) || !(line.dWeight > 0.0))
            continue;
        const Peak p{x, fwhm / slope / XrayPhysics::kFwhmPerSigma, line.dWeight, line.dError, l < nCounted};
        peaks.push_back(p);
        deposits.push_back({line.dEnergy, line.dWeight, std::sqrt(std::max(0.0, fwhm * fwhm - detector * detector))});
        first = std::min(first, static_cast<int>(std::floor(p.x - kProfileSigmas * p.sigma)));
        last = std::max(last, static_cast<int>(std::ceil(p.x + kProfileSigmas * p.sigma)));
    }
    first = std::max(first, 0);
    last = std::min(last, kChannels - 1);
    c.nFirst = error.nFirst = first;
    if (last >= first) {
        c.values.assign(last - first + 1, 0.0);
        error.values.assign(last - first + 1, 0.0);
    }
    double inRange = 0.0;
    // Drawn into the room of the call before last, so that no call allocates anew.
    std::vector<DrawnLine>& drawn = m_drawingLines;
    std::vector<double>& gaussians = m_drawingGaussians;
    drawn.clear();
    gaussians.clear();
    for (const Peak& p : peaks) {
        const int from = std::max(first, static_cast<int>(std::floor(p.x - kProfileSigmas * p.sigma)));
        const int to = std::min(last, static_cast<int>(std::ceil(p.x + kProfileSigmas * p.sigma)));
        const double norm = p.weight / (XrayPhysics::kSqrt2Pi * p.sigma);
        drawn.push_back({p.x, p.sigma, from, to, gaussians.size()});
        AppendGaussian(drawn.back(), gaussians);
        const double* gaussian = gaussians.data() + drawn.back().start;
        for (int ch = from; ch <= to; ++ch) {
            const double v = norm * gaussian[ch - from];
            c.values[ch - first] += v;
            error.values[ch - first] += p.error * v;
            if (p.counted && ch >= m_fit.FirstChannel() && ch <= m_fit.LastChannel())
                inRange += v;
        }
    }
    if (pCounts)
        *pCounts = inRange;
    std::swap(m_drawnLines, m_drawingLines);
    std::swap(m_drawnGaussians, m_drawingGaussians);
    const int index = m_fit.Add(std::move(c));
    m_errors.resize(index + 1);
    m_errors[index] = std::move(error);
    m_deposits.resize(index + 1);
    m_deposits[index] = std::move(deposits);
    return index;
}

void CIdentificationFit::AddBackground()
{
    std::vector<double> knots;
    for (double e = m_dLow; e < m_dHigh;) {
        knots.push_back(e);
        const double f = Fwhm(e);
        e += kKnotSpacingFwhm * (f > 0.0 ? f : 0.15);
    }
    knots.push_back(m_dHigh);
    const int n = static_cast<int>(knots.size());
    for (int k = 0; k < n; ++k) {
        const double left = k > 0 ? knots[k - 1] : knots[0];
        const double right = k + 1 < n ? knots[k + 1] : knots[n - 1];
        const int from = std::max(0, static_cast<int>(std::floor(ChannelOfEnergy(left))));
        const int to = std::min(kChannels - 1, static_cast<int>(std::ceil(ChannelOfEnergy(right))));
        CSpectrumFit::Component c;
        c.nFirst = from;
        for (int ch = from; ch <= to; ++ch) {
            const double e = EnergyOfChannel(ch);
            double v = 0.0;
            if (e <= knots[k])
                v = k > 0 ? (e - left) / (knots[k] - left) : 1.0;
            else
                v = k + 1 < n ? (right - e) / (right - knots[k]) : 1.0;
            c.values.push_back(std::clamp(v, 0.0, 1.0));
        }
        m_background.push_back(m_fit.Add(std::move(c)));
        m_errors.resize(m_fit.GetCount());
    }
}

// Only lines above the range count: below it the window and the air leave next to nothing of them
// (kLowestEnergy).
bool CIdentificationFit::ReachesRange(double dEnergy, double dFwhm) const
{
    const double reach = kProfileSigmas * (dFwhm > 0.0 ? dFwhm : LineFwhm(dEnergy)) / XrayPhysics::kFwhmPerSigma;
    return reach > 0.0 && dEnergy > m_dLow && dEnergy < m_dHigh + reach;
}

std::array<std::vector<CIdentificationFit::Line>, CIdentificationFit::kGroups>
CIdentificationFit::LineGroups(int nZ, double* pStrongest, std::array<std::vector<Line>, kGroups>* pOutside) const
{
    std::array<std::vector<Line>, kGroups> groups;
    const CElement* tabled = ElementOf(nZ);
    if (!tabled)
        return groups;
    const CElement& element = *tabled;
    // Table weights are relative within a shell's series; the strongest line of each shell sets which
    // lines count as weak.
    double strongest[3] = {0.0, 0.0, 0.0};
    for (int l = 0; l < element.LineCount(); ++l) {
        const CLine* line = element.Line(l);
        const int shell = ShellOfGroup(SubshellGroup(line->EdgeIndex()));
        strongest[shell] = std::max(strongest[shell], line->RelIntensity());
    }
    for (int l = 0; l < element.LineCount(); ++l) {
        const CLine* line = element.Line(l);
        const double w = line->RelIntensity() * XrayPhysics::OuterSubshellFilling(nZ, line->Name());
        if (!(line->EdgeEnergy() < m_dVoltage && w > 0.0))
            continue;
        const bool inside = line->Energy() > m_dLow && line->Energy() < m_dHigh;
        if (!inside && !pOutside)
            continue;
        const int group = SubshellGroup(line->EdgeIndex());
        const bool weak = w < kWeakLineShare * strongest[ShellOfGroup(group)];
        (inside ? groups : *pOutside)[group].push_back(
            {line->Energy(), w, weak ? kWeakLineModelError : kLineModelError, line->EdgeEnergy(), 0.0});
    }
    // The weak L lines the table does not hold, in their share of their subshell's reference line.
    for (const UntabulatedLines::Line& extra : UntabulatedLines::kLines) {
        if (extra.nZ != nZ)
            continue;
        const CLine* reference = element.Line(UntabulatedLines::kReferenceLine[extra.nSubshell]);
        const double w = reference->RelIntensity() * extra.dRatio;
        if (extra.dEnergy > m_dLow && extra.dEnergy < m_dHigh && reference->EdgeEnergy() < m_dVoltage && w > 0.0)
            groups[SubshellGroup(reference->EdgeIndex())].push_back(
                {extra.dEnergy, w, kWeakLineModelError, reference->EdgeEnergy(), 0.0});
    }
    // Below As the L1 doublet the table lacks, in its share of La1.
    constexpr int kEdgeL1 = 1;
    for (const UntabulatedLines::LightL1Doublet& doublet : UntabulatedLines::kLightL1Doublets) {
        const CLine* la1 = element.Line(UntabulatedLines::kReferenceLine[3]);
        const double edge = element.Edge(kEdgeL1)->GetEnergy();
        const double w = la1->RelIntensity() * UntabulatedLines::kLightL1Share;
        if (doublet.nZ == nZ && doublet.dEnergy > m_dLow && doublet.dEnergy < m_dHigh && edge < m_dVoltage && w > 0.0)
            groups[kGroupL1].push_back({doublet.dEnergy, w, kWeakLineModelError, edge, 0.0});
    }
    if (pStrongest)
        std::copy(std::begin(strongest), std::end(strongest), pStrongest);
    return groups;
}

// The continuum the sample scatters falls by the jump of its absorption at each absorption edge of a
// main element, and the tube's continuum by its anode's at the anode's edges: a step sharper than the
// background pieces can follow. Each edge of the elements the
// fit has taken gets a piece that rises over the knot spacing below the edge and falls at it as
// sharply as the detector resolves.
void CIdentificationFit::AddEdges()
{
    // Each absorber, and whether its steps are there whatever the sample holds.
    std::vector<std::pair<int, bool>> absorbers;
    // The tube's continuum leaves its anode through the anode itself: it steps down at the anode's edges.
    if (m_nAnodeZ > 0)
        absorbers.push_back({m_nAnodeZ, true});
    // Every photon counted has passed the detector's silicon dead layer, which lets more through below the
    // Si K edge: the whole spectrum steps there, whether or not the sample holds silicon.
    absorbers.push_back({kDetectorZ, true});
    // A foil in the primary beam passes the continuum below its edges and takes it above them: the whole
    // scattered continuum steps there, the more the thicker the foil.
    const bool filter = m_nFilterZ > 0 && m_nFilterZ != m_nAnodeZ && m_nFilterZ != kDetectorZ;
    if (filter)
        absorbers.push_back({m_nFilterZ, true});
    for (const Element& e : m_elements)
        if (e.bOn && e.nZ != kDetectorZ && !(filter && e.nZ == m_nFilterZ))
            absorbers.push_back({e.nZ, false});
    const std::vector<double> smooth = ModelOf(m_background, false);
    constexpr int kEdgeK = SeriesExcitation::kSeriesEdge[0];
    for (const auto& [nZ, always] : absorbers) {
        const CElement* tabled = ElementOf(nZ);
        if (!tabled)
            continue;
        const CElement& element = *tabled;
        for (int k = 0; k < element.EdgeCount(); ++k) {
            const double edge = element.Edge(k)->GetEnergy();
            if (!(edge > m_dLow && edge < m_dHigh))
                continue;
            const double width = kKnotSpacingFwhm * Fwhm(edge);
            AddStep(edge, Fwhm(edge), width);
            // A candidate's K step is bounded by its jump as well: the K lines the table lacks (satellites,
            // Kb5) lie within kSatelliteReach of its own, so the bound leaves no missing line to another
            // element, and a free Al K step rose below its edge over Mg Ka. So are the M steps of the
            // elements below Lu, whose M edges lie at 1-2 keV among the light elements' K lines (a free Tm M5
            // step took Si Ka in an Al-Si alloy). The other steps stay free: from Lu up an element's M lines
            // the table lacks (Mz, M3-N5, M2-N4) lie at 1.2-3.8 keV over its M steps' rise and hold up to a
            // fifth of Ma, and bounded steps left those and the L lines the table lacks in heavy matrices
            // (Au M2-N4 beside Ag La, Pb M3-N5) to other elements. Not so the M1 step: the M1 lines end on
            // the N2,3 levels, below the M2 edge, or on the O shell (M1-O2,3, 0.2 % of Ma), and the M2 lines
            // below its rise are as weak (M2-O4, 1-2 %). Free, it rose over them as a peak would and fell at
            // the edge by many times its jump: the continuum fitted above it sagged for a few FWHM, and the
            // sag read as a line there (Sc Ka, 0.23 keV above Pb M1, in a lead matrix under a W tube).
            const bool freeMStep = k > kFirstMEdge && nZ >= kFirstHeavyMZ;
            const bool bounded = always || k == kEdgeK || (k >= kFirstMEdge && !freeMStep);
            if (bounded)
                m_fit.SetUpperBound(m_background.back(), StepBound(smooth, *element.Edge(k), edge, width));
            m_edges.push_back({m_background.back(), nZ, edge, width, always, k >= kFirstMEdge, k == kEdgeK, !bounded, {}, 0});
            m_errors.resize(m_fit.GetCount());
            if (filter && nZ == m_nFilterZ)
                AddComptonSteps(smooth, *element.Edge(k), nZ);
        }
    }
}

// A piece of background that rises over dRise (keV) below dStep and falls there as a step smeared by a
// Gaussian of the given FWHM (keV).
void CIdentificationFit::AddStep(double dStep, double dFwhm, double dRise)
{
    const double sigma = dFwhm / XrayPhysics::kFwhmPerSigma;
    const int from = std::max(0, static_cast<int>(std::floor(ChannelOfEnergy(dStep - dRise))));
    const int to = std::min(kChannels - 1, static_cast<int>(std::ceil(ChannelOfEnergy(dStep + 3.0 * sigma))));
    CSpectrumFit::Component c;
    c.nFirst = from;
    for (int ch = from; ch <= to; ++ch) {
        const double energy = EnergyOfChannel(ch);
        const double ramp = std::clamp((energy - (dStep - dRise)) / dRise, 0.0, 1.0);
        c.values.push_back(ramp * 0.5 * std::erfc((energy - dStep) / (std::sqrt(2.0) * sigma)));
    }
    m_background.push_back(m_fit.Add(std::move(c)));
}

// A primary filter's step reaches the detector twice: at the edge in the Rayleigh scatter and at the
// edge's Compton energy in the Compton scatter, which is most of what a light sample scatters. The Compton step lies E^2 / 511 keV (1 - cos angle) lower, 0.17 keV at
// the Ni K edge, and is smeared by the bound electrons' momenta as a scattered line's profile is: steps of
// the narrow and the wide profile (as the scattered lines, AddScatter) let the fit find the profile
// between them. Without them the fall through a Ni filter's edge stood under Cu Ka and Ta La as a peak
// would. Each is bounded as the Rayleigh step, by the edge's fall of the continuum there. The anode's own
// edges lie just above its lines, whose scattered Compton profiles already span where such steps fall:
// steps there traded counts with those profiles, and a W anode was then reported in the sample.
void CIdentificationFit::AddComptonSteps(const std::vector<double>& smooth, const CEdge& edge, int nZ)
{
    if (!(m_dScatterAngle > 0.0))
        return;
    const double e = edge.GetEnergy();
    const double ec = XrayPhysics::ComptonEnergy(e, m_dScatterAngle);
    if (!(ec > m_dLow && ec < m_dHigh) || !(e - ec > 0.0))
        return;
    const double q = MomentumTransfer(e);
    for (double au : {kProfileNarrowAu, kProfileWideAu}) {
        const double fwhm = std::hypot(Fwhm(ec), au * q / kFineStructureInverse);
        const double rise = kKnotSpacingFwhm * fwhm;
        AddStep(ec, fwhm, rise);
        m_fit.SetUpperBound(m_background.back(), StepBound(smooth, edge, ec, rise));
        m_edges.push_back({m_background.back(), nZ, ec, rise, true, false, false, false, {}, 0});
        m_errors.resize(m_fit.GetCount());
    }
}

// Above an edge its absorber takes more of the continuum, by at most its jump: the continuum a thick
// sample scatters goes as one over its absorption, so a pure absorber's falls by the jump factor
// (S - 1) / S and a diluted or thin one's (the detector's dead layer) by less. The tube's continuum comes
// out of the anode through the anode, whose absorption correction falls as the square of the absorption
// where it absorbs strongly: its fall is at most 1 - 1 / S^2. The continuum on either side is read from
// the smooth background fitted before the steps, at its highest over the step's rise: below the edge
// that background passes the step at its middle (the continuum there stands at most 1 / (1 - fall / 2)
// times higher), above it it stands no lower than the continuum after the fall. Where peaks crowd one
// side and the pieces traded counts with them, the other side still bounds the step; a free step rose
// below the edge as a peak would (the W M5 edge took Si Ka and Al Ka under a 200 eV detector).
double CIdentificationFit::StepBound(const std::vector<double>& smooth, const CEdge& edge, double dStep,
                                     double dRise) const
{
    const double jump = std::clamp(edge.Jump(), 0.0, 1.0);
    const double own = edge.Number() == m_nAnodeZ ? 1.0 - (1.0 - jump) * (1.0 - jump) : jump;
    const double fall = std::max(own, FilterFall(edge));
    const auto highest = [&](double dFrom, double dTo) {
        const int from = std::max(m_fit.FirstChannel(), static_cast<int>(std::ceil(ChannelOfEnergy(dFrom))));
        const int to = std::min(m_fit.LastChannel(), static_cast<int>(std::floor(ChannelOfEnergy(dTo))));
        double c = 0.0;
        for (int ch = from; ch <= to; ++ch)
            c = std::max(c, smooth[ch - m_fit.FirstChannel()]);
        return c;
    };
    const double e = dStep;
    if (!(fall < 1.0))
        return std::numeric_limits<double>::infinity();
    return std::max(fall * highest(e - dRise, e) / (1.0 - 0.5 * fall), fall / (1.0 - fall) * highest(e, e + dRise));
}

double CIdentificationFit::FilterTransmission(double dEnergy) const
{
    const CElement* foil = m_nFilterZ > 0 ? ElementOf(m_nFilterZ) : nullptr;
    if (!foil)
        return 1.0;
    return std::exp(-foil->MassAbsorb(dEnergy) * foil->Density() * m_dFilterMm * 0.1);
}

// The foil's transmission falls across its edge by exp(-(mu above - mu below) rho t).
double CIdentificationFit::FilterFall(const CEdge& edge) const
{
    const CElement* foil = edge.Number() == m_nFilterZ ? ElementOf(m_nFilterZ) : nullptr;
    if (!foil)
        return 0.0;
    constexpr double kAside = 1e-3;   // keV either side of the edge
    const double e = edge.GetEnergy();
    const double rise = foil->MassAbsorb(e + kAside) - foil->MassAbsorb(e - kAside);
    const double areal = foil->Density() * m_dFilterMm * 0.1;   // g/cm²
    return rise > 0.0 && areal > 0.0 ? 1.0 - std::exp(-rise * areal) : 0.0;
}

// A scattered line loses its Si K photon in the detector as any other: its escape peak goes with it, in
// the modelled share, as uncertain as a weak line's (the crystal and the geometry change that share).
std::vector<CIdentificationFit::Line> CIdentificationFit::WithEscapes(std::vector<Line> lines) const
{
    const std::vector<Line> escapes = EscapeLines(lines, false, kWeakLineModelError);
    lines.insert(lines.end(), escapes.begin(), escapes.end());
    return lines;
}

// The anode's lines scattered by the sample, each subshell's group as Rayleigh lines and as Compton
// profiles of two widths. The tube's electrons ionise the L subshells in shares that differ from the
// table's no more than photons do, so an L1 or L2 group with a line that is not weak (Lb1) is fitted
// within kSubshellFreedom of its table share of the L3 lines, as a sample element's is: a free L2 group
// would take any line that lies on its Lb1 (Pd La on Rh Lb1, Cd La on Ag Lb1). A group of weak lines alone
// (L1: Lb3, Lb4, Lg2,3), tabulated to a factor two less well, is tied within twice that freedom: a free
// one took the L3 group's Lb2 beside its Lb3 and left La to whatever line lies on it.
void CIdentificationFit::AddScatter()
{
    if (m_nAnodeZ == 0)
        return;
    double strongest[3] = {};
    std::array<std::vector<Line>, kGroups> outside;
    const auto table = LineGroups(m_nAnodeZ, strongest, &outside);
    // A foil in the beam passes each tube line by its own transmission: under 0.1 mm of Cu, Cr Kb reaches
    // the sample some 40 times stronger against Cr Ka than the tube makes it, and a series scattered in the
    // table's shares left the Kb that stood over them to Mn and Ka's lack to Pm.
    auto groups = table;
    for (auto* lines : {&groups, &outside})
        for (std::vector<Line>& group : *lines)
            for (Line& line : group)
                line.dWeight *= FilterTransmission(line.dEnergy);
    AddScatterBeyond(outside);
    std::array<int, kGroups> index{};
    // Per group, its lines as each kind of scatter: Rayleigh, narrow and wide Compton.
    std::array<std::array<std::vector<Line>, kScatterKinds>, kGroups> kinds;
    for (int g = 0; g < kGroups; ++g) {
        index[g] = -1;
        if (groups[g].empty())
            continue;
        ScatterGroup scattered;
        scattered.nShell = ShellOfGroup(g);
        scattered.tubeLines = TubeLineToContinuum(g);
        double top = 0.0;
        for (const Line& line : groups[g])
            top = std::max(top, line.dWeight);
        scattered.bTied = (g == kGroupL1 || g == kGroupL2) && !groups[kGroupL3].empty();
        for (const Line& line : groups[g]) {
            scattered.dHighestEdge = std::max(scattered.dHighestEdge, line.dEdge);
            scattered.energies.push_back(line.dEnergy);
            if (line.dWeight >= kWeakLineShare * top)
                scattered.strongEnergies.push_back(line.dEnergy);
        }
        index[g] = static_cast<int>(m_scatter.size());
        m_scatter.push_back(std::move(scattered));
        kinds[g] = ScatteredKinds(groups[g]);
    }
    const auto tied = [&](int g) { return (g == kGroupL1 || g == kGroupL2) && !groups[kGroupL3].empty(); };
    const auto freedom = [&](int g) {
        const bool strong = std::any_of(groups[g].begin(), groups[g].end(),
                                        [&](const Line& line) { return line.dWeight >= kWeakLineShare * strongest[1]; });
        return strong ? kSubshellFreedom : kWeakSubshellFreedom;
    };
    // Shapes: per subshell group, its lines as scattered in the shape, and whether they are unshifted.
    struct Shape {
        std::array<std::vector<Line>, kGroups> lines;
        std::array<bool, kGroups> rayleigh{};
        std::array<double, kGroups> factor{1.0, 1.0, 1.0, 1.0, 1.0};
    };
    std::vector<Shape> shapes;
    for (int g = 0; g < kGroups; ++g)
        if (!groups[g].empty() && g != kGroupL3 && !tied(g))
            for (int k = 0; k < kScatterKinds; ++k) {
                shapes.emplace_back();
                shapes.back().lines[g] = kinds[g][k];
                shapes.back().rayleigh[g] = k == 0;
            }
    // The sample scatters lines so near each other alike: in a shape, all its groups as one kind.
    if (!groups[kGroupL3].empty())
        for (int k = 0; k < kScatterKinds; ++k) {
            std::vector<Shape> corners(1);
            corners.front().lines[kGroupL3] = kinds[kGroupL3][k];
            corners.front().rayleigh[kGroupL3] = k == 0;
            for (int g : {kGroupL1, kGroupL2}) {
                if (!tied(g))
                    continue;
                std::vector<Shape> next;
                for (const Shape& corner : corners)
                    for (double f : {1.0 / freedom(g), freedom(g)}) {
                        Shape shape = corner;
                        shape.lines[g] = kinds[g][k];
                        shape.rayleigh[g] = k == 0;
                        for (Line& line : shape.lines[g])
                            line.dWeight *= f;
                        shape.factor[g] = f;
                        next.push_back(std::move(shape));
                    }
                corners = std::move(next);
            }
            shapes.insert(shapes.end(), corners.begin(), corners.end());
        }
    // The sample's own lines of the anode's element add to the unshifted scatter (AnodeInSample), in the
    // table's shares whatever the foil passes.
    if (m_nFilterZ > 0) {
        shapes.emplace_back();
        shapes.back().lines = table;
        shapes.back().rayleigh.fill(true);
    }
    for (const Shape& shape : shapes)
        AddScatteredShape(shape.lines, shape.rayleigh, shape.factor, index);
}

// The sample scatters the tube's lines beyond the range as those in it, and their Compton profiles lie
// E^2 / 511 keV (1 - cos angle) lower and wide: Pd Ka at 21.2 keV reaches 20.2 keV, inside a 20.5 keV
// scale, where Rh Ka took it. Each kind is one free amount of its own, apart from the groups in range,
// whose amounts judge the anode's element in the sample (AnodeInSample).
void CIdentificationFit::AddScatterBeyond(const std::array<std::vector<Line>, kGroups>& outside)
{
    std::array<std::array<std::vector<Line>, kScatterKinds>, kGroups> kinds;
    for (int g = 0; g < kGroups; ++g)
        if (!outside[g].empty())
            kinds[g] = ScatteredKinds(outside[g]);
    std::array<int, kGroups> none;
    none.fill(-1);
    std::array<double, kGroups> table;
    table.fill(1.0);
    for (int k = 0; k < kScatterKinds; ++k) {
        std::array<std::vector<Line>, kGroups> shape;
        for (int g = 0; g < kGroups; ++g)
            for (const Line& line : kinds[g][k])
                if (ReachesRange(line.dEnergy, line.dFwhm))
                    shape[g].push_back(line);
        std::array<bool, kGroups> rayleigh;
        rayleigh.fill(k == 0);
        AddScatteredShape(shape, rayleigh, table, none);
    }
}

double CIdentificationFit::MomentumTransfer(double dEnergy) const
{
    const double ec = XrayPhysics::ComptonEnergy(dEnergy, m_dScatterAngle);
    const double cosTheta = std::cos(XrayPhysics::Radians(m_dScatterAngle));
    return std::sqrt(std::max(0.0, dEnergy * dEnergy + ec * ec - 2.0 * dEnergy * ec * cosTheta));
}

std::array<std::vector<CIdentificationFit::Line>, CIdentificationFit::kScatterKinds>
CIdentificationFit::ScatteredKinds(const std::vector<Line>& lines) const
{
    std::array<std::vector<Line>, kScatterKinds> kinds;
    kinds[0] = lines;
    // Momentum transfer of the group's first line stands for the group.
    const double q = lines.empty() ? 0.0 : MomentumTransfer(lines.front().dEnergy);
    const double profiles[] = {kProfileNarrowAu, kProfileWideAu};
    for (int k = 1; k < kScatterKinds; ++k)
        for (const Line& line : lines) {
            const double ec = XrayPhysics::ComptonEnergy(line.dEnergy, m_dScatterAngle);
            // The Compton profile's shape is known less well than a line's.
            kinds[k].push_back({ec, line.dWeight, kWeakLineModelError, 0.0,
                                std::hypot(Fwhm(ec), profiles[k - 1] * q / kFineStructureInverse)});
        }
    return kinds;
}

void CIdentificationFit::AddScatteredShape(const std::array<std::vector<Line>, kGroups>& shape,
                                           const std::array<bool, kGroups>& rayleigh,
                                           const std::array<double, kGroups>& factor,
                                           const std::array<int, kGroups>& index)
{
    std::vector<Line> lines, table;
    std::array<double, kGroups> weight{};
    double total = 0.0, tableTotal = 0.0;
    for (int g = 0; g < kGroups; ++g)
        for (const Line& line : shape[g]) {
            lines.push_back(line);
            weight[g] += line.dWeight;
            total += line.dWeight;
            table.push_back(line);
            table.back().dWeight /= factor[g];
            tableTotal += table.back().dWeight;
        }
    if (!(total > 0.0) || !(tableTotal > 0.0))
        return;
    // The escape peaks go with the lines, in the table's subshell shares: far below the lines, where the
    // continuum and the window are least known, they must not choose the shares. The counts are those at
    // the lines' own energies.
    for (Line& line : table)
        line.dWeight *= total / tableTotal;
    std::vector<Line> all = lines;
    const std::vector<Line> escapes = EscapeLines(table, false, kWeakLineModelError);
    all.insert(all.end(), escapes.begin(), escapes.end());
    double counts = 0.0;
    const int j = AddLines(all, 0.0, &counts, lines.size());
    m_fixed.push_back(j);
    // Each subshell's group takes its weight's share of the shape's counts.
    for (int g = 0; g < kGroups; ++g) {
        if (!(weight[g] > 0.0) || index[g] < 0)
            continue;
        ScatterGroup& group = m_scatter[index[g]];
        const std::pair<int, int> reach = LinesReach(shape[g], 0.0);
        group.reach = group.reach.second < group.reach.first
                          ? reach
                          : std::pair{std::min(group.reach.first, reach.first), std::max(group.reach.second, reach.second)};
        group.components.push_back({j, counts * weight[g] / total});
        if (rayleigh[g])
            group.rayleigh.push_back(group.components.back());
    }
}

std::vector<std::pair<double, double>> CIdentificationFit::TubeLineToContinuum(int nGroup) const
{
    std::vector<std::pair<double, double>> lines;
    CXrayTube tube;
    tube.m_nTargetKind = 1;
    tube.SetAnode(m_nAnodeZ);
    tube.SetVoltage(m_dVoltage);
    tube.SetTakeOffAngle(m_dTubeTakeOff);
    const CElement& anode = tube.GetAnode();
    for (int l = 0; l < anode.LineCount(); ++l) {
        const CLine* line = anode.Line(l);
        const double e = line->Energy();
        if (!(e > m_dLow && e < m_dHigh && line->EdgeEnergy() < m_dVoltage) || SubshellGroup(line->EdgeIndex()) != nGroup)
            continue;
        const double continuum = tube.CalcPrimaryXrayCont(e);
        const double emitted = tube.CalcPrimaryXrayLine(l);
        if (continuum > 0.0 && emitted > 0.0)
            lines.push_back({e, emitted / continuum});
    }
    return lines;
}

// The scattered continuum is read beside a run of scatter peaks, where nothing of them lies: the counts
// less the fitted lines of the sample's elements (and their escape peaks), over kContinuumWindowFwhm
// either side of the run, taken linearly in between. The background pieces under the peaks are no
// measure of it: the broad Compton profiles and the pile-up continuum trade counts with them. A side on
// the flank of a strong line or sum peak reads that line's misfit too, where a misfit of a few % is the
// whole continuum (Fe Ka beside a Cr tube's Cr Kb, Au L sum peaks below an Ag tube's Ag Ka); what a line
// model lacks (tails, satellites, pile-up) adds counts there. Such a side reads at most what the clean
// side reads, carried to it along the fitted continuum, which rises and steps down across the edges.
CIdentificationFit::Continuum CIdentificationFit::ContinuumBeside(const std::vector<double>& data, int nFirst,
                                                                  int nLast, bool bNarrow) const
{
    std::vector<int> lines;
    for (const Element& e : m_elements)
        if (e.bOn) {
            lines.insert(lines.end(), e.components.begin(), e.components.end());
            lines.insert(lines.end(), e.escapes.begin(), e.escapes.end());
        }
    const std::vector<double> peaks = ModelOf(lines, false);
    // The detector's shapes of the lines (pile-up, tails) are as uncertain as the lines.
    std::vector<int> detector = m_tails;
    if (m_nPileUp >= 0)
        detector.push_back(m_nPileUp);
    const std::vector<double> shapes = ModelOf(detector, false);
    lines.insert(lines.end(), detector.begin(), detector.end());
    const std::vector<double> errors = ModelOf(lines, true);
    // Counts per keV and mean energy over channels [from, to]; no density (-1) where none is fitted.
    // Flanked: the model error of the lines and shapes there exceeds what a reading beside may miss the
    // continuum they leave by.
    struct Side {
        double dDensity = -1.0, dEnergy = 0.0, dError = 0.0;
        bool bFlanked = false;
    };
    const auto side = [&](int from, int to) {
        from = std::max(from, m_fit.FirstChannel());
        to = std::min(to, m_fit.LastChannel());
        double counts = 0.0, width = 0.0, error = 0.0, shaped = 0.0;
        for (int ch = from; ch <= to; ++ch) {
            counts += data[ch] - peaks[ch - m_fit.FirstChannel()];
            shaped += shapes[ch - m_fit.FirstChannel()];
            error += errors[ch - m_fit.FirstChannel()];
            width += m_scale.Width(ch);
        }
        if (!(width > 0.0))
            return Side{};
        const bool flanked = error > kBesideContinuumError * std::max(0.0, counts - shaped);
        return Side{std::max(0.0, counts) / width, EnergyOfChannel(0.5 * (from + to)), error / width, flanked};
    };
    const auto reach = [&](int ch) {
        const double w = m_scale.Width(ch);
        return w > 0.0 ? static_cast<int>(std::ceil(kContinuumWindowFwhm * Fwhm(EnergyOfChannel(ch)) / w)) : 0;
    };
    Side low = side(nFirst - reach(nFirst), nFirst - 1), high = side(nLast + 1, nLast + reach(nLast));
    // The fitted background's counts per keV at an energy: the continuum's shape, its steps included.
    const auto smooth = [&](double dEnergy) {
        double d = 0.0;
        for (const auto& [j, w] : ContinuumWeights(dEnergy))
            d += m_fit.Amount(j) * w;
        return d;
    };
    // A flanked side beside a clean one reads at most the clean reading carried along the fitted
    // continuum's shape. Its own reading is the counts the lines' model leaves there: where they lie
    // within that model's error of none, the model may have taken all the continuum (Ni Ka below a Cu
    // tube's Cu K lines in a nickel alloy), and the side reads nothing of it. Across a K series' narrow
    // run the clean side then stands for both; across an L series' wide one the continuum climbs and
    // steps too far for that, and the reading stays as the lines leave it.
    const auto carry = [&](Side& to, const Side& from) {
        if (!to.bFlanked || from.bFlanked || from.dDensity < 0.0 || to.dDensity < 0.0)
            return;
        const double there = smooth(to.dEnergy), here = smooth(from.dEnergy);
        const double carried = there > 0.0 && here > 0.0 ? from.dDensity * there / here : from.dDensity;
        to.dDensity = !bNarrow || to.dDensity > to.dError ? std::min(carried, to.dDensity) : -1.0;
    };
    const auto unread = [](const Side& s) { return s.bFlanked && s.dDensity >= 0.0 && s.dDensity <= s.dError; };
    const bool noReading = low.bFlanked && high.bFlanked && (unread(low) || unread(high));
    const bool sideUnread = unread(low) || unread(high);
    // Across a K series' narrow run a side that reads nothing beside one that reads the continuum, even on
    // a line's flank, is no reading (Ni Ka below Cu Ka, the W L lines above Cu Kb in a W-bearing nickel
    // alloy): drawn down to it, the line would predict a fraction of the scatter under the peaks.
    if (bNarrow && unread(low) != unread(high))
        (unread(low) ? low : high).dDensity = -1.0;
    const Side lowRead = low;
    carry(low, high);
    carry(high, lowRead);
    Continuum c{low.dDensity, low.dEnergy, high.dDensity, high.dEnergy, noReading, sideUnread,
                !low.bFlanked && !high.bFlanked};
    // One side alone stands for both.
    if (c.dLow < 0.0)
        std::tie(c.dLow, c.dLowEnergy) = std::pair{c.dHigh, c.dHighEnergy};
    if (c.dHigh < 0.0)
        std::tie(c.dHigh, c.dHighEnergy) = std::pair{c.dLow, c.dLowEnergy};
    return c;
}

double CIdentificationFit::Continuum::At(double dEnergy) const
{
    if (!(dHighEnergy > dLowEnergy))
        return std::max(0.0, std::max(dLow, dHigh));
    const double t = std::clamp((dEnergy - dLowEnergy) / (dHighEnergy - dLowEnergy), 0.0, 1.0);
    return std::max(0.0, (1.0 - t) * dLow + t * dHigh);
}

// The fitted background is the scattered continuum: its smooth pieces, and the steps at the absorption
// edges of the elements reported, taken sharp. A line at an energy is scattered as the continuum there,
// not as the detector smears the step beside it (W La 60 eV above the Ni K edge sees the continuum above
// it). The steps of candidates not reported are none of the sample's: they took their counts from peaks.
std::vector<std::pair<int, double>> CIdentificationFit::ContinuumWeights(double dEnergy) const
{
    std::vector<std::pair<int, double>> weights;
    const int ch = static_cast<int>(std::lround(ChannelOfEnergy(dEnergy)));
    const double width = m_scale.Width(ch);
    if (ch < m_fit.FirstChannel() || ch > m_fit.LastChannel() || !(width > 0.0))
        return weights;
    const auto on = [this](int nZ) {
        return std::any_of(m_elements.begin(), m_elements.end(), [nZ](const Element& e) { return e.nZ == nZ && e.bOn; });
    };
    for (int j : m_background) {
        const auto step = std::find_if(m_edges.begin(), m_edges.end(), [j](const EdgeStep& s) { return s.nComponent == j; });
        if (step != m_edges.end()) {
            if (dEnergy < step->dEdge && on(step->nZ))
                weights.push_back(
                    {j, std::clamp((dEnergy - (step->dEdge - step->dRise)) / step->dRise, 0.0, 1.0) / width});
            continue;
        }
        const CSpectrumFit::Component& c = m_fit.Get(j);
        const int k = ch - c.nFirst;
        if (k >= 0 && k < static_cast<int>(c.values.size()) && c.values[k] > 0.0)
            weights.push_back({j, c.values[k] / width});
    }
    return weights;
}

// The sample scatters a tube line and the tube's continuum alike: the scattered continuum's counts per
// keV at the line times the tube's line-to-continuum ratio are the line's scattered counts, Rayleigh and
// Compton together. The sample's own lines of the anode's element add to the fitted scatter: where it
// carries more than all the scatter predicted, by more than the fit's deviation of that difference and
// the tube model's uncertainty, the sample holds the element.
bool CIdentificationFit::AnodeInSample(const std::vector<double>& data, Reported& out) const
{
    // As for any element, the principal series decides: that of the anode's deepest excited shell with a
    // line in range. Its shallower series lie lower, where the tube's window and the air leave little of
    // the scattered continuum to predict them by.
    int shell = 3;
    for (const ScatterGroup& g : m_scatter)
        if (!g.tubeLines.empty())
            shell = std::min(shell, g.nShell);
    if (m_nAnodeZ == 0 || shell == 3)
        return false;
    double strongest = 0.0;
    for (const ScatterGroup& g : m_scatter)
        for (const auto& [e, ratio] : g.tubeLines)
            if (g.nShell == shell && ratio > strongest) {
                strongest = ratio;
                out.dEnergy = e;
            }
    // A K series is narrow: the continuum beside its run of peaks stands for that under them, where the
    // scattered lines' Compton profiles are broad (Mo, Rh and Ag K) and trade counts with the background
    // pieces. A light anode's K lines (Cr) lie among the sample's transition metals, whose strong lines
    // stand beside them (Ti Kb and V Ka below Cr Ka, Fe Ka above Cr Kb), and a reading there is their
    // misfit: where the profiles' own spread stays within the detector's FWHM they are peaks no piece of
    // the background can take, and the fitted background is the continuum under the lines. An L series
    // spans some 40 % of its energy, across which the continuum steps down at the sample's absorption edges
    // and sum peaks stand beside it: there the fitted background, with its steps at the reported elements'
    // edges, is the continuum under each line, so long as the Compton shift parts the profiles from the
    // Rayleigh peaks; where it does not, the broad profiles trade counts with the background.
    const double fwhm = Fwhm(out.dEnergy);
    const double spread = kProfileWideAu * MomentumTransfer(out.dEnergy) / kFineStructureInverse;
    const double shift = out.dEnergy - XrayPhysics::ComptonEnergy(out.dEnergy, m_dScatterAngle);
    const bool fromBackground = shell == 1 ? shift >= kSeparatedComptonFwhm * fwhm : spread <= fwhm;
    const ScatterExcess excess =
        fromBackground ? ExcessOverBackground(shell) : ExcessBeside(data, shell, shift < kSeparatedComptonFwhm * fwhm);
    const double error = std::hypot(kTubeLineError, excess.dReadingError);
    const double sigma = std::sqrt(excess.dVariance + error * error * excess.dPredicted * excess.dPredicted);
    const double z = sigma > 0.0 ? (excess.dObserved - excess.dPredicted) / sigma : 0.0;
    if (!(z >= kSignificance))
        return ShallowSeriesInSample(data, shell, out);
    out.nZ = m_nAnodeZ;
    out.dCounts = excess.dObserved - excess.dPredicted;
    out.dSignificance = out.dOwnPeak = z;
    return true;
}

// The tube's M lines reach the sample through its window and the air, and come back through the air, at
// under 2.5 keV: what the sample scatters of them is held to twice the model's line-to-continuum ratio
// times the continuum beside them (BoundShallowScatter). The sample's own M lines of the anode's element
// are excited by all the tube's rays above the M edges, the continuum and the L lines, and cross the air
// once: they stand clear of that scatter where the deeper series' own lines are buried under the tube's
// (1 % W in a Ni alloy under a W tube: its L lines a third of the scatter, its M lines some three times
// the most the tube's may make). The M scatter bounded already holds no more than that bound.
bool CIdentificationFit::ShallowSeriesInSample(const std::vector<double>& data, int nDeepest, Reported& out) const
{
    for (const ScatterGroup& g : m_scatter) {
        if (g.nShell != kMShell || g.nShell <= nDeepest || g.tubeLines.empty() || g.bBounded)
            continue;
        const int first = std::max(g.reach.first, m_fit.FirstChannel());
        const int last = std::min(g.reach.second, m_fit.LastChannel());
        if (last < first)
            continue;
        double low = std::numeric_limits<double>::max(), high = 0.0;
        for (const auto& [e, ratio] : g.tubeLines) {
            low = std::min(low, e - Fwhm(e));
            high = std::max(high, e + Fwhm(e));
        }
        // Where the sample holds the element, its own M lines the table lacks (Mg, M3-N5, M2-N4) lie above
        // the run, on its high side: the lower of the two readings is the continuum's. Without a reading
        // the scatter is not known, and the series tells nothing.
        const Continuum continuum = ContinuumBeside(data, first, last, false);
        if (continuum.bUnread || continuum.dLow < 0.0 || continuum.dHigh < 0.0)
            continue;
        double predicted = 0.0, observed = 0.0;
        const double density = std::min(continuum.dLow, continuum.dHigh);
        for (const auto& [e, ratio] : g.tubeLines)
            predicted += ratio * density;
        for (const auto& [j, counts] : g.components)
            observed += m_fit.Amount(j) * counts;
        const double variance = std::max(m_fit.Variances({g.components})[0], 0.0);
        const double most = kTubeMLineMost * predicted;
        // Only a run that stands clear of the sample's other series: an element's lines and those its
        // table lacks (Pb Mz on W Mb, Si Ka 35 eV below W Ma) are free to meet the scatter's peaks, the
        // latter as far as their share of the series goes (the M span of a false Gd in a Ni alloy, its M
        // lines a few counts, over the M lines of 1 % W).
        if (RunCrowded(low, high, observed - most))
            continue;
        const double z = variance > 0.0 ? (observed - most) / std::sqrt(variance) : 0.0;
        if (z >= kSignificance) {
            out.nZ = m_nAnodeZ;
            out.dCounts = observed - most;
            out.dSignificance = out.dOwnPeak = z;
            std::tie(out.dEnergy, std::ignore) = *std::max_element(
                g.tubeLines.begin(), g.tubeLines.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            return true;
        }
    }
    return false;
}

// An element's lines (or their escape peaks) within the run may hold any of the excess; the lines its L or
// M series' table lacks, anywhere over the series' span, only their share of that series.
bool CIdentificationFit::RunCrowded(double dLow, double dHigh, double dExcess) const
{
    const auto within = [&](double e) { return e >= dLow && e <= dHigh; };
    for (const Element& y : m_elements) {
        if (!y.bOn)
            continue;
        for (const std::vector<Line>& group : LineGroups(y.nZ))
            for (const Line& line : group)
                if (within(line.dEnergy) || within(line.dEnergy - XrayPhysics::kSiliconEscapeKeV))
                    return true;
        for (int shell = 1; shell < 3; ++shell) {
            const auto& [from, to] = y.spans[shell];
            if (to > 0.0 && from <= dHigh && to >= dLow && kUntabulatedShare[shell] * CountsOf(y, shell) >= dExcess)
                return true;
        }
    }
    return false;
}

// The anode's M series, shallower than its L (W M beside Si Ka), lies low, where its scattered lines are
// free to take a light element's peak: the tube's line-to-continuum ratio times the continuum beside them
// bounds them, unless the sample holds the anode's element, whose own lines of that series add to them
// (its deepest series tells).
bool CIdentificationFit::BoundShallowScatter(const std::vector<double>& data)
{
    // Deeper shells have lower numbers (K 0, L 1, M 2): past M means the tube emits no lines.
    const int none = kMShell + 1;
    int deepest = none;
    for (const ScatterGroup& g : m_scatter)
        if (!g.tubeLines.empty())
            deepest = std::min(deepest, g.nShell);
    Reported anode;
    if (deepest == none || AnodeInSample(data, anode))
        return false;
    bool bounded = false;
    for (ScatterGroup& g : m_scatter) {
        if (g.nShell != kMShell || g.nShell <= deepest || g.tubeLines.empty())
            continue;
        // The series is narrow (W Ma to Mb: 70 eV): the continuum beside its run of peaks stands for that
        // under them. Low in the spectrum the background pieces trade counts with the light elements'
        // peaks and their model errors, and are no reading of it.
        const int first = std::max(g.reach.first, m_fit.FirstChannel());
        const int last = std::min(g.reach.second, m_fit.LastChannel());
        if (last < first)
            continue;
        // A side the light elements' lines leave at nothing keeps its reading: the bound stays low rather
        // than let the scatter take a light element's peak.
        const Continuum continuum = ContinuumBeside(data, first, last, false);
        double predicted = 0.0;
        for (const auto& [e, ratio] : g.tubeLines)
            predicted += ratio * continuum.At(e);
        // A line below 3.5 keV moves by E² / 511 keV at most twice in Compton scattering, a few tens of
        // eV: its Rayleigh and Compton shapes make one peak to the detector, and the fit may put the
        // whole of it in either: each is held to the whole bound.
        for (const auto& [j, counts] : g.components)
            if (counts > 0.0)
                m_fit.SetUpperBound(j, kTubeMLineMost * predicted / counts);
        g.bBounded = bounded = true;
    }
    return bounded;
}

// The scatter is predicted from the continuum the fit's background holds. The steps at the edges of
// candidates left out hold none of it, yet fitted free they take part of the continuum under the
// anode's lines (Lu and Hf L edges among the W L lines of a gold): the background beside them falls, and
// the predicted scatter with it. Judged with those steps off, the background carries the whole continuum.
bool CIdentificationFit::AnodeWithoutLeftEdges(const std::vector<double>& data, Reported& out)
{
    const CSpectrumFit::Solution judged = m_fit.Current();
    const bool leftOff = m_bLeftEdgesOff;
    m_bLeftEdgesOff = true;
    m_fit.Solve(Enabled());
    const bool in = AnodeInSample(data, out);
    m_bLeftEdgesOff = leftOff;
    m_fit.Restore(judged);
    return in;
}

// All the shell's scatter counts, Rayleigh and Compton, against the scatter the fitted background
// predicts; the deviation of their difference as the fit leaves it, the continuum's included. The sample's
// own lines add to the unshifted peaks only: the Compton peaks are scatter alone and hold at most all the
// scatter predicted. Beyond that they took other counts (a heavy matrix's line misfit, Ta La under W La's
// Compton peak; a light film's continuum under their broad profiles) and tell nothing of the Rayleigh
// share: the unshifted peaks alone then stand against the whole prediction.
CIdentificationFit::ScatterExcess CIdentificationFit::ExcessOverBackground(int nShell) const
{
    ScatterExcess out;
    std::vector<std::pair<int, double>> rayleigh, compton, predicted;
    double shifted = 0.0;
    for (const ScatterGroup& g : m_scatter) {
        if (g.nShell != nShell)
            continue;
        for (const auto& [j, counts] : g.components) {
            const bool unshifted = std::any_of(g.rayleigh.begin(), g.rayleigh.end(),
                                               [j = j](const std::pair<int, double>& r) { return r.first == j; });
            (unshifted ? rayleigh : compton).push_back({j, counts});
            (unshifted ? out.dObserved : shifted) += m_fit.Amount(j) * counts;
        }
        for (const auto& [e, ratio] : g.tubeLines)
            for (const auto& [j, w] : ContinuumWeights(e)) {
                out.dPredicted += m_fit.Amount(j) * ratio * w;
                predicted.push_back({j, -ratio * w});
            }
    }
    out.dObserved += std::min(shifted, out.dPredicted);
    // The fit trades counts between the unshifted and the shifted peaks and the continuum: what is counted
    // is at least as uncertain as their whole difference.
    std::vector<std::pair<int, double>> difference = rayleigh;
    difference.insert(difference.end(), compton.begin(), compton.end());
    difference.insert(difference.end(), predicted.begin(), predicted.end());
    if (!difference.empty()) {
        const std::vector<double> variances = m_fit.Variances({difference, rayleigh});
        out.dVariance = std::max({variances[0], variances[1], 0.0});
    }
    return out;
}

// The unshifted peaks' counts against the scatter the continuum beside the shell's peaks predicts.
CIdentificationFit::ScatterExcess CIdentificationFit::ExcessBeside(const std::vector<double>& data, int nShell,
                                                                   bool bUnparted) const
{
    ScatterExcess out;
    int first = std::numeric_limits<int>::max(), last = -1;
    std::vector<std::pair<int, double>> rayleigh;
    std::vector<std::pair<double, double>> tubeLines;
    for (const ScatterGroup& g : m_scatter) {
        if (g.nShell != nShell)
            continue;
        for (const auto& [r, counts] : g.rayleigh) {
            out.dObserved += m_fit.Amount(r) * counts;
            rayleigh.push_back({r, counts});
        }
        first = std::min(first, std::max(g.reach.first, m_fit.FirstChannel()));
        last = std::max(last, std::min(g.reach.second, m_fit.LastChannel()));
        tubeLines.insert(tubeLines.end(), g.tubeLines.begin(), g.tubeLines.end());
    }
    if (last < first)
        return out;
    const bool narrow = nShell == 0;
    const Continuum continuum = ContinuumBeside(data, first, last, narrow);
    for (const auto& [e, ratio] : tubeLines)
        out.dPredicted += ratio * continuum.At(e);
    // The line drawn between the two readings stands for the continuum under a K series' narrow run where
    // both sides read the continuum itself and no edge of the sample's elements steps it down in between:
    // the prediction is then as sure as the tube model. Across an L series' wide run, beside a strong
    // line's flank or across an edge, the reading is less sure.
    const bool sure = narrow && continuum.bClean && !SampleEdgeBetween(continuum.dLowEnergy, continuum.dHighEnergy);
    out.dReadingError = sure ? 0.0 : kBesideContinuumError;
    // An L series spans from 2.4 to 3.4 keV (Rh) and more: in a light matrix its sides lie on the K lines
    // of Si or S below and of K or Ca above, whose models take all the continuum there, while it climbs
    // several times across the run as the matrix absorbs less. Where neither side reads it, the line
    // from a reading of nothing predicts a fraction of the scatter, and the rest was taken as
    // the sample's element (Rh in a glass, a cement, a gypsum). One side reading nothing does the same: in
    // a granite, Ca Ka and K Kb above Rh L read none while the continuum climbs sixfold from the Si K edge
    // below, and the line drawn down to nothing predicted an eighth of the scatter. The fitted background
    // under the lines is then the one reading left; where a heavy matrix's L lines lie among the anode's
    // (Sn and Pb under Ag L) its pieces trade counts with those lines and fall, so the element must stand
    // above both.
    if (!narrow && (continuum.bUnread || continuum.bSideUnread))
        out.dPredicted = std::max(out.dPredicted, ExcessOverBackground(nShell).dPredicted);
    // Where the Compton shift and profile lie within the detector's width, the fit parts the scattered
    // counts between the Rayleigh and the Compton shapes as the noise falls: the unshifted counts are as
    // uncertain as that parting, whichever shapes the fit took. Where the shift lies within half the
    // detector's width (an L series) and the parting leaves the unshifted counts wholly undetermined (their
    // deviation beyond themselves), the shapes make one peak and the sample's own lines went to either: the
    // two are judged together (28 % Mo in a nickel alloy under a Mo tube held 40000 counts of its L lines, the
    // parting's deviation 470000), the shifted ones counted up to the scatter predicted, as over the fitted
    // background, since their wide profile takes the continuum as readily.
    std::vector<int> parted;
    std::vector<std::pair<int, double>> scattered;
    for (const ScatterGroup& g : m_scatter)
        if (g.nShell == nShell)
            for (const auto& [j, c] : g.components) {
                parted.push_back(j);
                scattered.push_back({j, c});
            }
    const std::vector<double> variances = m_fit.Variances({rayleigh, scattered}, parted);
    out.dVariance = std::max(variances[0], 0.0);
    if (bUnparted && out.dVariance > out.dObserved * out.dObserved) {
        double shifted = 0.0;
        for (const auto& [j, c] : scattered)
            shifted += m_fit.Amount(j) * c;
        out.dObserved += std::min(shifted - out.dObserved, out.dPredicted);
        out.dVariance = std::max(variances[1], 0.0);
    }
    return out;
}

bool CIdentificationFit::SampleEdgeBetween(double dLow, double dHigh) const
{
    for (const Element& e : m_elements) {
        const CElement* tabled = e.bOn ? ElementOf(e.nZ) : nullptr;
        if (!tabled)
            continue;
        for (int k = 0; k < tabled->EdgeCount(); ++k) {
            const double edge = tabled->Edge(k)->GetEnergy();
            if (edge > dLow && edge < dHigh)
                return true;
        }
    }
    return false;
}

std::vector<CIdentificationFit::Line> CIdentificationFit::EscapeLines(const std::vector<Line>& lines, bool bWide,
                                                                    double dError) const
{
    std::vector<Line> escapes;
    for (const Line& line : lines) {
        const double share = XrayPhysics::SiliconEscapeFraction(line.dEnergy);
        const double e = line.dEnergy - XrayPhysics::kSiliconEscapeKeV;
        // A line wider than the detector (Compton scattered) keeps its own spread in its escape peak.
        const double detector = Fwhm(line.dEnergy);
        const double spread = line.dFwhm > detector ? std::sqrt(line.dFwhm * line.dFwhm - detector * detector) : 0.0;
        const double narrow = spread > 0.0 ? std::hypot(Fwhm(e), spread) : 0.0;
        if (share > 0.0 && e > m_dLow)
            escapes.push_back({e, share * line.dWeight, dError, 0.0, bWide ? std::max(detector, line.dFwhm) : narrow});
    }
    return escapes;
}

// The principal series: that of the deepest excited shell with a line in range. Its shell takes the
// most of the absorbed radiation and has the higher fluorescence yield: an element whose principal
// series shows nothing is not there, whatever its weaker series seem to show.
int CIdentificationFit::PrincipalShell(int nZ, const std::array<std::vector<Line>, kGroups>& groups) const
{
    // An element the table lacks has no lines (LineGroups): no series of its is principal but the last.
    const CElement* tabled = ElementOf(nZ);
    if (!tabled)
        return 2;
    const CElement& element = *tabled;
    // A K or L series whose strongest line (Ka1, La1) lies beyond the fitted range shows only its weaker
    // lines: not the principal one.
    const CLine* ka1 = element.Line(0);
    const bool hasK = !groups[kGroupK].empty() && ka1 && ka1->Energy() < m_dHigh;
    const CLine* la1 = nullptr;
    for (int i = 0; i < element.LineCount(); ++i) {
        const CLine* line = element.Line(i);
        if (line->EdgeIndex() >= 1 && line->EdgeIndex() <= 3 && (!la1 || line->RelIntensity() > la1->RelIntensity()))
            la1 = line;
    }
    const bool hasL = (!groups[kGroupL1].empty() || !groups[kGroupL2].empty() || !groups[kGroupL3].empty()) &&
                      la1 && la1->Energy() < m_dHigh;
    const bool kFirst = !hasL || SeriesExcitation::KBeforeL(element, m_dVoltage);
    return hasK && kFirst ? 0 : hasL ? 1 : 2;
}

std::vector<double> CIdentificationFit::StrongLines(const std::array<std::vector<Line>, kGroups>& groups, int nShell,
                                                    double dStrongest, double* pStrongestEnergy)
{
    std::vector<double> strong;
    for (int g = 0; g < kGroups; ++g)
        if (ShellOfGroup(g) == nShell)
            for (const Line& line : groups[g])
                if (line.dWeight >= kPrincipalLineShare * dStrongest) {
                    strong.push_back(line.dEnergy);
                    if (pStrongestEnergy && line.dWeight >= dStrongest)
                        *pStrongestEnergy = line.dEnergy;
                }
    return strong;
}

// A heavy element's M2-N4 and M3-N5 lines (DeepMLines) hold from nothing (exciting photons below its M2
// and M3 edges) to their most share of Ma1 (UntabulatedLines::kDeepMShares). Where that share stays within
// kDeepMLineShare, the peaks a candidate shows there are judged as the line's (ExplainedByStronger) and the
// free M steps take the rest. From Pt to Hg M2-N4 reaches a quarter to a third of Ma: beside Ag La (Au
// M2-N4 at 2.80 keV, 0.18 keV below it) that was more than the judgement allows, and silver was lost in a
// gold. Those lines are fitted with the series: the series with each at nothing or at its most share are
// the corners of the box the fit mixes them in.
std::vector<std::vector<CIdentificationFit::Line>>
CIdentificationFit::DeepMCorners(int nZ, const std::vector<Line>& mLines, const std::vector<double>& deep) const
{
    constexpr int kEdgeM2 = kFirstMEdge + 1;
    const CElement* tabled = ElementOf(nZ);
    const auto share = std::find_if(std::begin(UntabulatedLines::kDeepMShares), std::end(UntabulatedLines::kDeepMShares),
                                    [nZ](const UntabulatedLines::DeepMShare& s) { return s.nZ == nZ; });
    if (!tabled || share == std::end(UntabulatedLines::kDeepMShares) || deep.size() != 2)
        return {};
    double ma = 0.0;
    for (const Line& line : mLines)
        ma = std::max(ma, line.dWeight);
    std::vector<Line> extra;
    for (int i = 0; i < 2; ++i) {
        const double edge = tabled->Edge(kEdgeM2 + i)->GetEnergy();
        const double w = (i == 0 ? share->dM2N4 : share->dM3N5) * ma;
        if (deep[i] > m_dLow && deep[i] < m_dHigh && edge < m_dVoltage && w > kDeepMLineShare * ma)
            extra.push_back({deep[i], w, kWeakLineModelError, edge, 0.0});
    }
    if (extra.empty())
        return {};
    std::vector<std::vector<Line>> corners{mLines};
    for (const Line& line : extra) {
        const size_t n = corners.size();
        for (size_t k = 0; k < n; ++k) {
            corners.push_back(corners[k]);
            corners.back().push_back(line);
        }
    }
    corners.erase(corners.begin());
    return corners;
}

void CIdentificationFit::AddElement(int nZ)
{
    double strongest[3] = {};
    const std::array<std::vector<Line>, kGroups> groups = LineGroups(nZ, strongest);
    Element entry;
    entry.nZ = nZ;
    const int principalShell = PrincipalShell(nZ, groups);
    entry.nPrincipalShell = principalShell;
    // Its strong lines are where the element must show a peak of its own.
    entry.strongLines = StrongLines(groups, principalShell, strongest[principalShell], &entry.dPrincipalEnergy);
    for (int g = 0; g < kGroups; ++g)
        if (ShellOfGroup(g) == principalShell)
            for (const Line& line : groups[g])
                if (line.dWeight >= kWeakLineShare * strongest[principalShell] &&
                    line.dWeight < kPrincipalLineShare * strongest[principalShell])
                    entry.nextLines.push_back(line.dEnergy);
    if (const CElement* tabled = ElementOf(nZ)) {
        entry.outerBands = OuterShellBands(*tabled, nZ);
        entry.deepMLines = DeepMLines(*tabled, nZ);
        entry.mLineGap = MLineGap(*tabled, nZ);
    }
    for (const Line& line : groups[kGroupK])
        entry.kLines.push_back(line.dEnergy);
    for (int g = 0; g < kGroups; ++g)
        if (ShellOfGroup(g) != principalShell)
            for (const Line& line : groups[g])
                if (line.dWeight >= kWeakLineShare * strongest[ShellOfGroup(g)])
                    entry.freeLines.push_back({line.dEnergy, ShellOfGroup(g)});
    for (int g = 0; g < kGroups; ++g) {
        auto& span = entry.spans[ShellOfGroup(g)];
        for (const Line& line : groups[g]) {
            span.first = span.first > 0.0 ? std::min(span.first, line.dEnergy) : line.dEnergy;
            span.second = std::max({span.second, line.dEnergy, line.dEdge});
        }
    }
    // The table's M lines start at Ma: the lines it lacks reach lower (Pb Mz at 1.84 keV, 0.5 keV below Ma,
    // under Sr La where a soft beam leaves Sr K unexcited).
    const double lowestM = ElementOf(nZ) ? LowestMLine(*ElementOf(nZ), nZ) : 0.0;
    if (entry.spans[2].first > 0.0 && lowestM > 0.0)
        entry.spans[2].first = std::min(entry.spans[2].first, lowestM);
    int shell = 0;
    // Each group twice: at its table weights, and tilted as far as the sample's own absorption can tilt
    // it (kAbsorptionTilt). A light matrix leaves the table weights; the fit finds the mixture.
    const auto add = [&](const std::vector<Line>& lines, bool bTilt) {
        if (lines.empty())
            return;
        double reference = 0.0, top = 0.0;
        for (const Line& line : lines)
            if (line.dWeight > top) {
                top = line.dWeight;
                reference = line.dEnergy;
            }
        std::vector<Line> tilted = lines;
        for (Line& line : tilted)
            line.dWeight *= std::pow(line.dEnergy / reference, kAbsorptionTilt);
        for (const std::vector<Line>* shape : {&lines, static_cast<const std::vector<Line>*>(&tilted)}) {
            if (shape != &lines && !bTilt)
                continue;
            double counts = 0.0;
            entry.components.push_back(AddLines(*shape, 0.0, &counts));
            entry.counts.push_back(counts);
            entry.principal.push_back(shell == principalShell);
            entry.shellComponents[shell].push_back({entry.components.back(), counts});
        }
    };
    // The escape peaks of a series' lines in the detector, in whatever share the crystal's thickness and
    // the geometry give them, fitted without counting for the element. An escape event leaves the
    // charge of the lower energy, so its peak is as narrow as a line there; a pulse processor that
    // shapes by the parent's amplitude records it as wide as the parent. The fit takes a mixture.
    const auto addEscapes = [&](const std::vector<Line>& lines) {
        const std::vector<Line> narrow = EscapeLines(lines, false, kWeakLineModelError);
        if (!narrow.empty()) {
            entry.escapes.push_back(AddLines(narrow, 0.0));
            entry.escapes.push_back(AddLines(EscapeLines(lines, true, kWeakLineModelError), 0.0));
        }
    };
    addEscapes(groups[kGroupK]);
    addEscapes(groups[kGroupM]);
    std::vector<Line> lSeries;
    for (int g : {kGroupL1, kGroupL2, kGroupL3})
        lSeries.insert(lSeries.end(), groups[g].begin(), groups[g].end());
    addEscapes(lSeries);
    add(groups[kGroupK], true);
    shell = 2;
    add(groups[kGroupM], true);
    // The deep M lines the table lacks go with the M series, each within its share (DeepMCorners).
    for (const std::vector<Line>& corner : DeepMCorners(nZ, groups[kGroupM], entry.deepMLines))
        add(corner, false);
    shell = 1;
    // The L subshells' share of the excitation follows the exciting spectrum and the Coster-Kronig
    // transfers between them, so the L1 and L2 line groups are fitted each in its own share of the L3
    // group, within a factor kSubshellFreedom either way of their table share: the components are the
    // corners of that box. That freedom is wider than the absorption's tilt, which they therefore leave.
    const std::vector<Line>& l3 = groups[kGroupL3];
    if (l3.empty()) {
        add(groups[kGroupL1], true);
        add(groups[kGroupL2], true);
    } else {
        std::vector<std::vector<Line>> corners{l3};
        for (int g : {kGroupL1, kGroupL2}) {
            if (groups[g].empty())
                continue;
            std::vector<std::vector<Line>> next;
            for (const std::vector<Line>& corner : corners)
                for (double f : {1.0 / kSubshellFreedom, kSubshellFreedom}) {
                    std::vector<Line> lines = corner;
                    for (Line line : groups[g]) {
                        line.dWeight *= f;
                        lines.push_back(line);
                    }
                    next.push_back(std::move(lines));
                }
            corners = std::move(next);
        }
        for (const std::vector<Line>& corner : corners)
            add(corner, false);
    }
    if (!entry.components.empty())
        m_elements.push_back(std::move(entry));
}

// Two photons that arrive within the pulse processor's pair resolution count as one at the sum of their
// energies: the pile-up spectrum is the spectrum convolved with itself, of which only the strong
// peaks' part stands out. Its amount (the pair resolution time over the live time) is fitted. This
// first shape, from the measured counts, serves the fit until its lines are known (see ModelPileUp).
void CIdentificationFit::AddPileUp(const std::vector<double>& counts)
{
    const int first = m_fit.FirstChannel(), last = m_fit.LastChannel();
    double top = 0.0;
    for (int ch = first; ch <= last; ++ch)
        top = std::max(top, counts[ch]);
    // The whole spectrum piles up with itself, its continuum with its peaks too: at a high dead time
    // that shoulder above every strong peak is as large as a weak line. The sums are taken on an even
    // energy grid as fine as the finest channel, so that a curved scale adds energies, not channels.
    const double step = std::min(m_scale.Width(first), m_scale.Width(last));
    if (!(top > 0.0) || !(step > 0.0))
        return;
    const int cells = static_cast<int>(std::ceil(m_dHigh / step)) + 1;
    std::vector<double> deposited(cells, 0.0), sums(cells, 0.0);
    std::vector<int> filled;
    for (int ch = first; ch <= last; ++ch) {
        const long cell = std::lround(EnergyOfChannel(ch) / step);
        if (counts[ch] > 0.0 && cell >= 0 && cell < cells)
            deposited[cell] += counts[ch] / top;
    }
    for (int k = 0; k < cells; ++k)
        if (deposited[k] > 0.0)
            filled.push_back(k);
    // Over every cell above the first, the empty ones adding nothing: a plain run the compiler vectorises.
    for (int a : filled) {
        const double da = deposited[a], twice = 2.0 * da;
        if (2 * a >= cells)
            break;
        sums[2 * a] += da * deposited[a];
        for (int b = a + 1; a + b < cells; ++b)
            sums[a + b] += twice * deposited[b];
    }
    std::vector<double> values(kChannels, 0.0);
    int lowest = kChannels, highest = -1;
    for (int k = 0; k < cells; ++k) {
        if (!(sums[k] > 0.0))
            continue;
        const int ch = static_cast<int>(std::lround(ChannelOfEnergy(k * step)));
        if (ch < first || ch > last)
            continue;
        values[ch] += sums[k];
        lowest = std::min(lowest, ch);
        highest = std::max(highest, ch);
    }
    if (highest < lowest)
        return;
    CSpectrumFit::Component c;
    c.nFirst = lowest;
    c.values.assign(values.begin() + lowest, values.begin() + highest + 1);
    m_nPileUp = AddDetectorShape(std::move(c));
}

// A shape the detector makes of the fitted lines (their pile-up, their tails): always in the fit, and
// as uncertain as the lines it is drawn from.
int CIdentificationFit::AddDetectorShape(CSpectrumFit::Component shape)
{
    CSpectrumFit::Component error = shape;
    for (double& v : error.values)
        v *= kLineModelError;
    return AddDetectorShape(std::move(shape), std::move(error));
}

int CIdentificationFit::AddDetectorShape(CSpectrumFit::Component shape, CSpectrumFit::Component error)
{
    const int index = m_fit.Add(std::move(shape));
    m_errors.resize(index + 1);
    m_errors[index] = std::move(error);
    m_fixed.push_back(index);
    return index;
}

// The spectrum summed with itself carries the detector's electronic noise twice, while a sum pulse is
// measured once: its sum peaks come out too wide (Cr Ka + Cr Ka some 250 eV where a 180 eV detector
// gives 210 eV) and too low, and the misfit at their tops reads as lines of heavy elements. Once the
// fit has taken its lines, the pile-up is built again from what the model says reaches the detector:
// each line where it lies (as wide as it is before the detector) and the continuum, summed in pairs,
// each sum drawn as one pulse of the detector's width at its energy.
bool CIdentificationFit::ModelPileUp(const std::vector<double>& counts)
{
    // A fit that takes no pile-up has none to reshape.
    if (m_nPileUp < 0 || !(m_fit.Amount(m_nPileUp) > 0.0))
        return false;
    const int first = m_fit.FirstChannel(), last = m_fit.LastChannel();
    // The detector's width law FWHM^2 = noise^2 + c E: its noise term is its width at zero energy.
    const TwoPointWidth law = TwoPointLaw(0.0);
    const double f1 = law.dAt1, f2 = law.dAt10;
    const double noise2 = law.dSquare;
    // Lines on cells as fine as the finest channel; what is smooth (the continuum, the Compton profiles)
    // on cells of half the detector's FWHM at the lowest fitted energy, which its width at any sum (two
    // such energies and more) smooths out.
    const double step = std::min(m_scale.Width(first), m_scale.Width(last));
    if (!(step > 0.0) || !(f1 > 0.0) || !(f2 > f1))
        return false;
    const double narrowest = f1;
    const int coarse = std::max(1, static_cast<int>(0.5 * narrowest / step));
    const int cells = static_cast<int>(std::ceil(m_dHigh / step)) + 2;
    std::vector<double> lines(cells, 0.0), smooth(cells / coarse + 2, 0.0);
    // Split between the two nearest cells, which keeps the energy's mean.
    const auto put = [](std::vector<double>& grid, double x, double n) {
        if (!(x >= 0.0) || !(x + 1.0 < static_cast<double>(grid.size())) || !(n > 0.0))
            return;
        const int k = static_cast<int>(x);
        grid[k] += n * (k + 1 - x);
        grid[k + 1] += n * (x - k);
    };
    const auto putSmooth = [&](double e, double n) { put(smooth, e / (step * coarse), n); };
    const std::vector<char> on = Enabled();
    for (size_t j = 0; j < m_deposits.size() && static_cast<int>(j) < m_fit.GetCount(); ++j) {
        const double x = m_fit.Amount(static_cast<int>(j));
        if (!on[j] || !(x > 0.0) || static_cast<int>(j) == m_nPileUp)
            continue;
        for (const Deposit& d : m_deposits[j]) {
            const double sigma = d.dSpread / XrayPhysics::kFwhmPerSigma;
            if (!(sigma > step * coarse)) {
                put(lines, d.dEnergy / step, x * d.dCounts);
                continue;
            }
            // A line wider than the detector (Compton scattered): its own profile.
            const double cell = step * coarse;
            const int reach = static_cast<int>(std::ceil(kProfileSigmas * sigma / cell));
            for (int k = -reach; k <= reach; ++k) {
                const double u = k * cell / sigma;
                putSmooth(d.dEnergy + k * cell, x * d.dCounts * cell / (XrayPhysics::kSqrt2Pi * sigma) * std::exp(-0.5 * u * u));
            }
        }
    }
    // The continuum as the fit's background gives it, without what its pieces took of sum peaks.
    const std::vector<double> continuum = WithoutBumps(ModelOf(m_background, false));
    for (size_t i = 0; i < continuum.size(); ++i)
        putSmooth(EnergyOfChannel(first + static_cast<double>(i)), continuum[i]);
    // Below the fitted range the model holds nothing; what the detector recorded there piles up too,
    // down to where its electronic noise alone makes counts (twice the noise's FWHM, from the width law
    // FWHM^2 = noise^2 + c E). Those counts are as wide as the detector makes them already.
    const double floor = 2.0 * std::sqrt(std::max(0.0, noise2));
    for (int ch = 0; ch < first && ch < static_cast<int>(counts.size()); ++ch)
        if (EnergyOfChannel(ch) > floor)
            putSmooth(EnergyOfChannel(ch), counts[ch]);
    CSpectrumFit::Component c = DrawSums(lines, smooth, coarse, step);
    if (c.values.empty())
        return false;
    CSpectrumFit::Component error = c;
    for (double& v : error.values)
        v *= kLineModelError;
    m_fit.Replace(m_nPileUp, std::move(c));
    m_errors[m_nPileUp] = std::move(error);
    return true;
}

// The background's pieces are kKnotSpacingFwhm apart: where the pile-up shape falls short of a sum peak
// they rise under it, and summed once more with the strong lines such a bump makes pile-up that no pair of
// photons makes, which pulls the fitted pile-up down in turn. The scattered continuum is smooth over a few
// detector widths (its edges are steps): each channel is held to the mean of its neighbours at every
// distance up to two knot spacings, which takes off a bump as wide as one piece, leaves a straight or
// convex continuum as it is and only rounds the corners of its steps.
std::vector<double> CIdentificationFit::WithoutBumps(std::vector<double> continuum) const
{
    const int size = static_cast<int>(continuum.size());
    std::vector<int> reach(size, 0);
    int most = 0;
    for (int i = 0; i < size; ++i) {
        const double ch = m_fit.FirstChannel() + i;
        const double width = m_scale.Width(ch), fwhm = Fwhm(EnergyOfChannel(ch));
        if (width > 0.0 && fwhm > 0.0)
            reach[i] = static_cast<int>(2.0 * kKnotSpacingFwhm * fwhm / width);
        most = std::max(most, reach[i]);
    }
    // Widest first, each distance on the channels as the wider ones left them.
    std::vector<double> clipped = continuum;
    for (int d = std::min(most, size / 2); d >= 1; --d) {
        for (int i = d; i + d < size; ++i)
            if (d <= reach[i])
                clipped[i] = std::min(continuum[i], 0.5 * (continuum[i - d] + continuum[i + d]));
        continuum = clipped;
    }
    return continuum;
}

// Charge lost near the detector's entrance face puts a flat shelf below every photon's peak, down to zero
// energy, as high as a share of the peak's height: below the lines and the scattered continuum alike. In
// the fit the background pieces take such a flat run as readily as the tails' shelf does, and read as
// continuum it lifted the bounds of the anode's scattered M lines and of the edge steps under the light
// lines (W Ma took Si Ka in a cobalt alloy, the Si edge's rise took Al Ka in a zinc alloy). Below the
// fitted range, where the window and the air let no continuum through and no line sought lies, the shelf
// is all there is: its level there over the heights of all the counts above gives its share, and the
// shelf under each channel is taken off the counts before the fit, as the escape peaks are. The lowest
// run of one FWHM there is read, so that a light line the window passes (O Ka) adds nothing.
bool CIdentificationFit::TakeOffShelf(std::vector<double>& data) const
{
    const int n = static_cast<int>(data.size());
    const TwoPointWidth law = TwoPointLaw(0.0);
    if (!(law.dSquare > 0.0) || n < 2)
        return false;
    // Above the detector's electronic noise, and clear of the flank of a line at the fitted range's start.
    const double from = kShelfNoiseFwhm * std::sqrt(law.dSquare);
    const double to = m_dLow - kShelfClearFwhm * LineFwhm(m_dLow);
    const int lo = std::max(0, static_cast<int>(std::ceil(ChannelOfEnergy(from))));
    const int hi = std::min(n - 1, static_cast<int>(std::floor(ChannelOfEnergy(to))));
    if (hi <= lo)
        return false;
    // The Si escape peaks of the lines above stand there too: a zirconium alloy's L lines put one at 0.3 keV
    // as high as a shelf of 2e-3, which taken off dug a hole of -1800 counts a channel under the L lines. The
    // escapes' estimate overstates them (a line just below the Si edge escapes by its flank above it, the
    // shelf and tails of the lines above as photons would), so it only tells where they stand: the shelf
    // is read where they make a small share of the counts, and not at all where they cover its whole run.
    const std::vector<double> free = WithoutEscapes(data, from, to);
    double level = std::numeric_limits<double>::max();
    for (int ch = lo; ch <= hi; ++ch) {
        const double width = m_scale.Width(ch);
        const int half = width > 0.0 ? static_cast<int>(0.5 * LineFwhm(EnergyOfChannel(ch)) / width) : 0;
        if (ch - half < lo || ch + half > hi)
            continue;
        double sum = 0.0, escapes = 0.0;
        for (int k = ch - half; k <= ch + half; ++k) {
            sum += data[k];
            escapes += data[k] - free[k];
        }
        if (escapes <= kShelfEscapeShare * sum)
            level = std::min(level, sum / (2 * half + 1));
    }
    if (!(level > 0.0) || level == std::numeric_limits<double>::max())
        return false;
    // The heights above each channel: each channel's counts over the detector's deviation there (channels),
    // summed from the top down, half of its own.
    std::vector<double> heights(n, 0.0);
    double above = 0.0;
    for (int ch = n - 1; ch >= 0; --ch) {
        const double width = m_scale.Width(ch);
        const double sigma = width > 0.0 ? LineFwhm(EnergyOfChannel(ch)) / width / XrayPhysics::kFwhmPerSigma : 0.0;
        const double h = sigma > 0.0 ? std::max(0.0, data[ch]) / sigma : 0.0;
        heights[ch] = above + 0.5 * h;
        above += h;
    }
    double reference = 0.0;
    for (int ch = lo; ch <= hi; ++ch)
        reference += heights[ch];
    reference /= hi - lo + 1;
    if (!(reference > 0.0))
        return false;
    // The shelf's height over the peak's (counts per keV over the Gaussian's top) is share times sqrt(2 pi).
    const double share = level / reference;
    if (!(share * XrayPhysics::kSqrt2Pi >= kLeastShelf))
        return false;
    for (int ch = 0; ch < n; ++ch)
        data[ch] -= share * heights[ch];
    return true;
}

std::vector<double> CIdentificationFit::WithoutEscapes(const std::vector<double>& data, double dFrom, double dTo) const
{
    // The parents escape a Si Ka energy lower; each one's sharpened shape, on which its escape is drawn,
    // takes in the counts some widths about it.
    constexpr double kSharpenedReachFwhm = 3.0;
    const double low = dFrom + XrayPhysics::kSiliconEscapeKeV, high = dTo + XrayPhysics::kSiliconEscapeKeV;
    CSpectrumItem spectrum;
    const int n = std::min(static_cast<int>(data.size()), CSpectrumItem::kChannels);
    spectrum.m_nChannels = n;
    spectrum.m_dZero = m_scale.dZero;
    spectrum.m_dGain = m_scale.dGain;
    spectrum.m_dQuad = m_scale.dQuad;
    CSpectrumItem::Channels counts{};
    std::copy(data.begin(), data.begin() + n, counts.begin());
    spectrum.WriteCounts(counts);
    spectrum.RemoveEscapePeaks([this](double e) { return LineFwhm(e); }, low - kSharpenedReachFwhm * LineFwhm(low),
                               high + kSharpenedReachFwhm * LineFwhm(high));
    counts = spectrum.ReadCounts();
    std::vector<double> out(data);
    std::copy(counts.begin(), counts.begin() + n, out.begin());
    return out;
}

// A line's charge is not all collected where it is absorbed near the detector's entrance face: part of
// its counts falls short, in an exponential tail below it some half to one of the detector's standard
// deviations long, and a shelf as high as a small share of the peak reaches down to zero energy. The
// share belongs to the detector, not to the lines: one amount for each shape over the whole spectrum,
// fitted from the strong peaks, so that their missing tails make no weak lines beside them. Counted for no
// element, it stays through the elimination as it is. Escape peaks and scatter are left Gaussian.
bool CIdentificationFit::ModelDetectorTail()
{
    std::vector<int> lines;
    for (const Element& e : m_elements)
        if (e.bOn)
            lines.insert(lines.end(), e.components.begin(), e.components.end());
    if (lines.empty())
        return false;
    const std::vector<double> model = m_fit.Model(lines);
    std::vector<CSpectrumFit::Component> shapes = DrawDetectorTails(model);
    if (shapes.empty())
        return false;
    double counts = 0.0;
    for (double v : model)
        counts += std::max(0.0, v);
    const size_t slopes = std::size(kTailSlopesSigmas);
    std::vector<CSpectrumFit::Component> errors;
    for (size_t k = 0; k < slopes; ++k)
        errors.push_back(SlopeError(shapes[k], shapes.front(), shapes[slopes - 1]));
    m_tailCaps.clear();
    for (size_t k = 0; k < shapes.size(); ++k) {
        double held = 0.0;
        for (double v : shapes[k].values)
            held += v;
        m_tailCaps.push_back(held > 0.0 ? kTailMostShare * counts / held : 0.0);
        m_tails.push_back(k < slopes ? AddDetectorShape(std::move(shapes[k]), std::move(errors[k]))
                                     : AddDetectorShape(std::move(shapes[k])));
    }
    return true;
}

// A tail's decay length lies anywhere between its shortest and its longest slope. Near its peak the fit
// measures the tail; farther below, where the longest tail of the same counts puts more than the shortest,
// its counts lie anywhere between the two: a value spread evenly over a range has a standard deviation of
// the range over sqrt(12). The line model's error of the tail itself is the least it is known to.
CSpectrumFit::Component CIdentificationFit::SlopeError(const CSpectrumFit::Component& tail,
                                                       const CSpectrumFit::Component& shortest,
                                                       const CSpectrumFit::Component& longest)
{
    const auto sum = [](const CSpectrumFit::Component& c) {
        double s = 0.0;
        for (double v : c.values)
            s += v;
        return s;
    };
    const double counts = sum(tail);
    const double toShort = counts / sum(shortest), toLong = counts / sum(longest);
    const auto at = [](const CSpectrumFit::Component& c, int ch) {
        const int i = ch - c.nFirst;
        return i >= 0 && i < static_cast<int>(c.values.size()) ? c.values[i] : 0.0;
    };
    CSpectrumFit::Component error;
    error.nFirst = std::min({tail.nFirst, shortest.nFirst, longest.nFirst});
    const int last = std::max({tail.nFirst + static_cast<int>(tail.values.size()),
                               shortest.nFirst + static_cast<int>(shortest.values.size()),
                               longest.nFirst + static_cast<int>(longest.values.size())});
    for (int ch = error.nFirst; ch < last; ++ch) {
        const double spread = std::max(0.0, at(longest, ch) * toLong - at(shortest, ch) * toShort) / std::sqrt(12.0);
        error.values.push_back(std::max(kLineModelError * at(tail, ch), spread));
    }
    return error;
}

// The tail's share is measured where only the strong peaks stand: there no weak candidate's line can take
// the counts of their tails for its own. Each weak candidate steps aside for that solve; the amounts found
// cap the tails from then on, so that a weak line that comes back cannot give its counts to them either.
// A measurement starts from what the detector could lose at most (kTailMostShare), not from the last one.
void CIdentificationFit::MeasureDetectorTail(int nFirstAside)
{
    for (size_t k = 0; k < m_tails.size(); ++k)
        m_fit.SetUpperBound(m_tails[k], m_tailCaps[k]);
    const CSpectrumFit::Solution before = m_fit.Current();
    double top = 0.0;
    for (const Element& e : m_elements)
        if (e.bOn)
            top = std::max(top, CountsOf(e, -1));
    std::vector<char> was;
    for (Element& e : m_elements) {
        was.push_back(e.bOn);
        if (CountsOf(e, -1) < kTailSourceShare * top)
            e.bOn = false;
    }
    std::vector<char> on = Enabled();
    for (int j = std::max(0, nFirstAside); j < m_fit.GetCount(); ++j)
        on[j] = 0;
    m_fit.Solve(on);
    std::vector<double> amounts;
    for (int t : m_tails)
        amounts.push_back(m_fit.Amount(t));
    for (size_t i = 0; i < was.size(); ++i)
        m_elements[i].bOn = was[i];
    m_fit.Restore(before);
    for (size_t k = 0; k < m_tails.size(); ++k)
        m_fit.SetUpperBound(m_tails[k], amounts[k]);
    m_fit.Solve(Enabled());
}

std::vector<CSpectrumFit::Component> CIdentificationFit::DrawDetectorTails(const std::vector<double>& lines) const
{
    const int first = m_fit.FirstChannel(), n = static_cast<int>(lines.size());
    const size_t slopes = std::size(kTailSlopesSigmas);
    std::vector<std::vector<double>> values(slopes + 1, std::vector<double>(n, 0.0));
    // From the highest channel down: each channel's counts spread below it, the exponential integrated
    // over each channel (half of its own one), the shelf flat at the channel's share of a peak's height.
    std::vector<double> tail(slopes, 0.0);
    // Where the resolution law gives no width (below its range) the width above holds on.
    double shelf = 0.0, above = 0.0, sigma = 0.0;
    for (int i = n - 1; i >= 0; --i) {
        const double x = first + i;
        const double width = Fwhm(EnergyOfChannel(x)) / m_scale.Width(x) / XrayPhysics::kFwhmPerSigma;
        if (width > 0.0)
            sigma = width;
        if (!(sigma > 0.0))
            return {};
        const double m = std::max(0.0, lines[i]);
        for (size_t k = 0; k < slopes; ++k) {
            const double a = std::exp(-1.0 / (kTailSlopesSigmas[k] * sigma)), h = std::sqrt(a);
            tail[k] = a * tail[k] + (1.0 - a) * h * above;
            values[k][i] = tail[k] + (1.0 - h) * m;
        }
        values[slopes][i] = shelf + 0.5 * m / sigma;
        shelf += m / sigma;
        above = m;
    }
    std::vector<CSpectrumFit::Component> shapes;
    for (std::vector<double>& v : values) {
        const double top = *std::max_element(v.begin(), v.end());
        if (!(top > 0.0))
            return {};
        int lowest = 0, highest = n - 1;
        while (v[lowest] == 0.0)
            ++lowest;
        while (v[highest] == 0.0)
            --highest;
        CSpectrumFit::Component c;
        c.nFirst = first + lowest;
        c.values.assign(v.begin() + lowest, v.begin() + highest + 1);
        for (double& y : c.values)
            y /= top;
        shapes.push_back(std::move(c));
    }
    return shapes;
}

CSpectrumFit::Component CIdentificationFit::DrawSums(const std::vector<double>& lines, const std::vector<double>& smooth,
                                                     int nCoarse, double dStep) const
{
    CSpectrumFit::Component c;
    const int cells = static_cast<int>(lines.size());
    double top = 0.0;
    std::vector<int> fine, wide;
    for (int k = 0; k < cells; ++k)
        if (lines[k] > 0.0) {
            fine.push_back(k);
            top = std::max(top, lines[k]);
        }
    for (int k = 0; k < static_cast<int>(smooth.size()); ++k)
        if (smooth[k] > 0.0) {
            wide.push_back(k);
            top = std::max(top, smooth[k]);
        }
    if (!(top > 0.0))
        return c;
    // Each pair once, into the fine cell of its summed energy.
    std::vector<double> sums(cells, 0.0);
    for (size_t a = 0; a < fine.size(); ++a) {
        const double da = lines[fine[a]] / top;
        for (size_t b = a; b < fine.size() && fine[a] + fine[b] < cells; ++b)
            sums[fine[a] + fine[b]] += (a == b ? 1.0 : 2.0) * da * lines[fine[b]] / top;
        for (size_t b = 0; b < wide.size() && fine[a] + nCoarse * wide[b] < cells; ++b)
            sums[fine[a] + nCoarse * wide[b]] += 2.0 * da * smooth[wide[b]] / top;
    }
    for (size_t a = 0; a < wide.size(); ++a) {
        const double da = smooth[wide[a]] / top;
        for (size_t b = a; b < wide.size() && nCoarse * (wide[a] + wide[b]) < cells; ++b)
            sums[nCoarse * (wide[a] + wide[b])] += (a == b ? 1.0 : 2.0) * da * smooth[wide[b]] / top;
    }
    const int first = m_fit.FirstChannel(), last = m_fit.LastChannel();
    std::vector<double> values(last - first + 1, 0.0);
    for (int k = 0; k < cells; ++k) {
        if (!(sums[k] > 0.0))
            continue;
        const double e = k * dStep;
        const double x = ChannelOfEnergy(e);
        const double slope = m_scale.Width(x);
        const double fwhm = Fwhm(e);
        if (!(x >= 0.0) || !(slope > 0.0) || !(fwhm > 0.0))
            continue;
        const double sigma = fwhm / slope / XrayPhysics::kFwhmPerSigma;
        const int from = std::max(first, static_cast<int>(std::floor(x - kProfileSigmas * sigma)));
        const int to = std::min(last, static_cast<int>(std::ceil(x + kProfileSigmas * sigma)));
        if (from > to)
            continue;
        // exp(-d^2 / 2 s^2) channel by channel: each step's ratio falls by exp(-1 / s^2).
        const double d = from - x, s2 = sigma * sigma;
        double g = sums[k] / (XrayPhysics::kSqrt2Pi * sigma) * std::exp(-0.5 * d * d / s2);
        double ratio = std::exp(-(2.0 * d + 1.0) / (2.0 * s2));
        const double fall = std::exp(-1.0 / s2);
        for (int ch = from; ch <= to; ++ch) {
            values[ch - first] += g;
            g *= ratio;
            ratio *= fall;
        }
    }
    int lowest = 0, highest = static_cast<int>(values.size()) - 1;
    const double peak = *std::max_element(values.begin(), values.end());
    if (!(peak > 0.0))
        return c;
    while (values[lowest] == 0.0)
        ++lowest;
    while (values[highest] == 0.0)
        --highest;
    c.nFirst = first + lowest;
    c.values.assign(values.begin() + lowest, values.begin() + highest + 1);
    for (double& v : c.values)
        v /= peak;
    return c;
}

CSpectrumFit::Component CIdentificationFit::PileUp() const
{
    CSpectrumFit::Component c;
    if (m_nPileUp < 0 || m_nPileUp >= m_fit.GetCount())
        return c;
    c = m_fit.Get(m_nPileUp);
    for (double& v : c.values)
        v *= m_fit.Amount(m_nPileUp);
    return c;
}

// A free L step (AddEdges) below the strongest line of an element that has left the fit stands for
// nothing: that element's principal series is K, and its L lines the table lacks weigh nothing beside it.
// Left in, the free L steps of a false candidate of the first fit (Ga, 0.1 keV above Na Ka) rose over the
// sodium of a lead glass under a 200 eV detector and took its peak. The step stays where such lines of an
// element still in the fit may lie over its rise. Not so the steps of a heavy element that left, its M
// steps and the L steps above its L or M lines: its untabulated lines lie over them, up to a fifth of its
// principal ones, and an element judged out at the margin may still hold them there.
bool CIdentificationFit::FreeStepGone(const EdgeStep& s) const
{
    if (!s.bFree || s.bAlways || s.bMShell)
        return false;
    if (std::none_of(m_elements.begin(), m_elements.end(),
                     [&s](const Element& e) { return e.nZ == s.nZ && !e.bOn && s.dEdge < e.dPrincipalEnergy; }))
        return false;
    // Whose untabulated lines may lie there is asked once per element: the answer does not change.
    for (; s.nCoverChecked < m_elements.size(); ++s.nCoverChecked) {
        const Element& e = m_elements[s.nCoverChecked];
        for (int shell = 0; shell < 3; ++shell)
            if (UntabulatedMayLie(e, shell, s.dEdge, false) || UntabulatedMayLie(e, shell, s.dEdge - s.dRise, false)) {
                s.coveredBy.push_back(static_cast<int>(s.nCoverChecked));
                break;
            }
    }
    return std::none_of(s.coveredBy.begin(), s.coveredBy.end(), [this](int i) { return m_elements[i].bOn; });
}

std::vector<char> CIdentificationFit::Enabled() const
{
    std::vector<char> on(m_fit.GetCount(), 1);
    for (const Element& e : m_elements)
        if (!e.bOn) {
            for (int c : e.components)
                on[c] = 0;
            for (int c : e.escapes)
                on[c] = 0;
            for (int c : e.freedoms)
                on[c] = 0;
        }
    for (const EdgeStep& s : m_edges)
        if (FreeStepGone(s))
            on[s.nComponent] = 0;
    // An element that is not in the sample steps nothing down.
    if (m_bLeftEdgesOff)
        for (const EdgeStep& s : m_edges)
            if (!s.bAlways && std::any_of(m_elements.begin(), m_elements.end(),
                                          [&s](const Element& e) { return e.nZ == s.nZ && !e.bOn; }))
                on[s.nComponent] = 0;
    return on;
}

std::vector<char> CIdentificationFit::EnabledWithout(int nElement)
{
    Element& e = m_elements[nElement];
    const bool on = e.bOn;
    e.bOn = false;
    std::vector<char> without = Enabled();
    e.bOn = on;
    // A sample without the element has no step at its K edge either. Left in, the step's rise (AddEdges),
    // which its jump lets stand as high as the continuum 30-100 eV above the K lines, takes their place:
    // Na Ka lies 31 eV below its edge, and 2 % Na in a lead glass under a 180-200 eV detector stood at five
    // standard deviations in the fit yet explained less than the margin of chi-square without it. Its L and
    // M steps stay, left free for the lines the table lacks that stand over their rise.
    // The free steps stay as they are with the element in the fit: where its untabulated lines may lie,
    // they were left for those of the elements in the fit.
    for (const EdgeStep& s : m_edges)
        if (s.bKShell && !s.bAlways && s.nZ == e.nZ)
            without[s.nComponent] = 0;
        else if (s.bFree && !m_bLeftEdgesOff)
            without[s.nComponent] = FreeStepGone(s) ? 0 : 1;
    return without;
}

std::vector<double> CIdentificationFit::ModelOf(const std::vector<int>& components, bool bErrors,
                                                const std::vector<std::pair<int, int>>& windows) const
{
    const int size = m_fit.LastChannel() - m_fit.FirstChannel() + 1;
    std::vector<double> model(size, 0.0);
    const std::vector<std::pair<int, int>> all{{0, size - 1}};
    for (int j : components) {
        const CSpectrumFit::Component& c = bErrors ? m_errors[j] : m_fit.Get(j);
        const double x = m_fit.Amount(j);
        if (x == 0.0)
            continue;
        const int base = c.nFirst - m_fit.FirstChannel();   // the index of values[0]
        for (const auto& [low, high] : windows.empty() ? all : windows) {
            const int to = std::min({high, size - 1, base + static_cast<int>(c.values.size()) - 1});
            for (int i = std::max({low, 0, base}); i <= to; ++i)
                model[i] += x * c.values[i - base];
        }
    }
    return model;
}

void CIdentificationFit::WidenByModelError(const std::vector<double>& poisson)
{
    // A candidate of the residual is at most a minor element: the other series of its lines are weaker
    // still, and their model error would widen the weights beside them for good, though the candidate
    // may leave the fit (a heavy element's M lines over S Ka, where only its L lines met a residual).
    std::vector<char> weak(m_fit.GetCount(), 0);
    for (const Element& e : m_elements)
        if (e.bShoulder)
            for (size_t k = 0; k < e.components.size(); ++k)
                if (!e.principal[k])
                    weak[e.components[k]] = 1;
    std::vector<int> peaks, lines;
    for (int j = 0; j < m_fit.GetCount(); ++j)
        if (!m_errors[j].values.empty() && !weak[j])
            peaks.push_back(j);
    for (const Element& e : m_elements) {
        for (int j : e.components)
            if (!weak[j])
                lines.push_back(j);
        lines.insert(lines.end(), e.escapes.begin(), e.escapes.end());
    }
    std::vector<int> others;
    for (int j : peaks)
        if (std::find(lines.begin(), lines.end(), j) == lines.end())
            others.push_back(j);
    const std::vector<double> error = ModelOf(others, true);
    const std::vector<double> lineError = ModelOf(lines, true);
    // A weak line's tabulated rate, known to a factor two, is an error of its height as a whole, the same in
    // all its channels: where the line makes a weak peak of its own, that peak's height freedom
    // (AddSeriesHeightFreedoms) takes it, and what is left at each channel is its shape's, as of any line.
    // Counted again there, a strong series' weak lines (Ce Lb3, La L1-M5) hid a minor neighbour's line
    // between them (Pr Lb1, 3 % beside 53 % Ce). A weak line within a stronger peak keeps its whole error,
    // and so does a weak M line, and a weak L line from Lu up: beside those stand lines the table lacks, in
    // places and shapes no height holds (the M series' Mz, Mg and M2,3 lines, 10 % and more; from Lu up,
    // where the 5d subshell fills, the L lines to it, L3-O4,5 and L2-O4, a few per cent).
    // Under a stronger peak of the model (another line, the scatter, a pile-up) a weak peak's height is not
    // its own to hold: the stronger peak's misfit lies there too, and the weak peak keeps its whole error.
    const std::vector<double> model = ModelOf(peaks, false);
    const auto standsAlone = [&](const CSpectrumFit::Component& c) {
        const auto top = std::max_element(c.values.begin(), c.values.end());
        if (top == c.values.end())
            return false;
        const int i = c.nFirst - m_fit.FirstChannel() + static_cast<int>(top - c.values.begin());
        const double own = *top / kWeakLineModelError;
        return i >= 0 && i < static_cast<int>(model.size()) && model[i] - own <= own;
    };
    std::vector<double> weakPeaks(error.size(), 0.0);
    for (const Element& e : m_elements)
        if (e.bOn)
            for (int j : e.weakFreedoms) {
                const CSpectrumFit::Component& c = m_fit.Get(j);
                if (!standsAlone(c))
                    continue;
                for (size_t k = 0; k < c.values.size(); ++k) {
                    const int i = c.nFirst - m_fit.FirstChannel() + static_cast<int>(k);
                    if (i >= 0 && i < static_cast<int>(weakPeaks.size()))
                        weakPeaks[i] += c.values[k];
                }
            }
    const double shapeShare = kLineModelError / kWeakLineModelError;
    const double r = kResidualLineError;
    std::vector<double> widened(error.size());
    for (size_t i = 0; i < error.size(); ++i) {
        const double line = std::max(0.0, lineError[i] - (1.0 - shapeShare) * weakPeaks[i]);
        widened[i] = poisson[m_fit.FirstChannel() + i] + error[i] * error[i] + r * r * line * line;
    }
    // A candidate the forward selection left out gets its products again only from a pass that takes it again.
    m_fit.Reweight(widened, WithRivals(Enabled()));
}

std::vector<CIdentificationFit::FittedLine> CIdentificationFit::FittedLines(const std::vector<int>& components) const
{
    std::vector<FittedLine> lines;
    for (int j : components) {
        const double x = m_fit.Amount(j);
        if (!(x > 0.0))
            continue;
        for (const Deposit& d : m_deposits[j]) {
            const double fwhm = std::hypot(d.dSpread, Fwhm(d.dEnergy));
            auto same = std::find_if(lines.begin(), lines.end(), [&](const FittedLine& l) {
                return std::abs(l.dEnergy - d.dEnergy) < 1e-6 && std::abs(l.dFwhm - fwhm) < 1e-6;
            });
            if (same == lines.end())
                lines.push_back({d.dEnergy, x * d.dCounts, fwhm});
            else
                same->dCounts += x * d.dCounts;
        }
    }
    std::sort(lines.begin(), lines.end(), [](const FittedLine& a, const FittedLine& b) { return a.dEnergy < b.dEnergy; });
    return lines;
}

std::vector<CSpectrumFit::Component> CIdentificationFit::DrawFreedoms(const std::vector<FittedLine>& lines,
                                                                      const std::vector<FreedomShape>& shapes) const
{
    // The channels each line reaches, first, so that the shapes take only the span of all.
    struct Reach {
        double x, slope, sigma;
        int from, to;
    };
    std::vector<Reach> reach(lines.size(), Reach{0.0, 0.0, 0.0, 0, -1});
    int lowest = kChannels, highest = -1;
    for (size_t n = 0; n < lines.size(); ++n) {
        const FittedLine& l = lines[n];
        const double x = ChannelOfEnergy(l.dEnergy);
        const double slope = m_scale.Width(x);
        if (!(x >= 0.0) || !(slope > 0.0) || !(l.dFwhm > 0.0))
            continue;
        const double sigma = l.dFwhm / slope / XrayPhysics::kFwhmPerSigma;
        const int from = std::max(m_fit.FirstChannel(), static_cast<int>(std::floor(x - kProfileSigmas * sigma)));
        const int to = std::min(m_fit.LastChannel(), static_cast<int>(std::ceil(x + kProfileSigmas * sigma)));
        reach[n] = {x, slope, sigma, from, to};
        if (from <= to) {
            lowest = std::min(lowest, from);
            highest = std::max(highest, to);
        }
    }
    std::vector<CSpectrumFit::Component> components(shapes.size());
    if (highest < lowest)
        return components;
    for (CSpectrumFit::Component& c : components) {
        c.nFirst = lowest;
        c.values.assign(highest - lowest + 1, 0.0);
    }
    std::vector<size_t> active;
    for (size_t n = 0; n < lines.size(); ++n) {
        // A shape that is 0 at the line adds +0 or -0 to every channel, which leaves each sum as it is.
        active.clear();
        for (size_t f = 0; f < shapes.size(); ++f)
            if (shapes[f].reaches.empty() || shapes[f].reaches[n])
                active.push_back(f);
        const auto& [x, slope, sigma, from, to] = reach[n];
        for (int ch = from; ch <= to; ++ch) {
            const double d = (ch - x) / sigma;
            const double gaussian = lines[n].dCounts / (XrayPhysics::kSqrt2Pi * sigma) * std::exp(-0.5 * d * d);
            for (size_t f : active)
                components[f].values[ch - lowest] += gaussian * shapes[f].form(d, sigma, slope, n);
        }
    }
    return components;
}

// Each peak of the element (its lines within kOnePeakFwhm of each other) gets its height's freedom: the
// table's intensity error for a peak that is not weak, a factor two for a weak one. The principal series,
// which judges the element, is weighed against its own strongest line: the table ties its peaks' heights to
// each other only, and a K series beside the element's far stronger L series (Pr K at 50 kV) freed to a
// factor two would bound the element's significance near the threshold whatever its counts. The other
// series are weighed against the element's strongest line: fitted in their own amounts, with subshell
// shares and lines the table lacks (the M series'), a weak one of them is known to that factor only.
void CIdentificationFit::AddHeightFreedoms(Element& e)
{
    std::vector<int> principal, others;
    for (size_t k = 0; k < e.components.size(); ++k)
        (e.principal[k] ? principal : others).push_back(e.components[k]);
    const std::vector<FittedLine> principalLines = FittedLines(principal), otherLines = FittedLines(others);
    const auto strongest = [](const std::vector<FittedLine>& lines) {
        double top = 0.0;
        for (const FittedLine& l : lines)
            top = std::max(top, l.dCounts);
        return top;
    };
    std::vector<int> mSeries;
    for (const auto& [j, counts] : e.shellComponents[kMShell])
        mSeries.push_back(j);
    const std::vector<FittedLine> mLines = FittedLines(mSeries);
    const double top = strongest(principalLines);
    AddSeriesHeightFreedoms(e, principalLines, top, mLines);
    const size_t principalWeak = e.weakFreedoms.size();
    AddSeriesHeightFreedoms(e, otherLines, std::max(top, strongest(otherLines)), mLines);
    // A candidate of the residual widens no weights by its other series (WidenByModelError).
    if (e.bShoulder)
        e.weakFreedoms.resize(principalWeak);
}

void CIdentificationFit::AddSeriesHeightFreedoms(Element& e, const std::vector<FittedLine>& lines, double dTop,
                                                 const std::vector<FittedLine>& mLines)
{
    const auto isM = [&mLines](const FittedLine& l) {
        return std::any_of(mLines.begin(), mLines.end(), [&l](const FittedLine& m) { return m.dEnergy == l.dEnergy; });
    };
    for (size_t a = 0; a < lines.size();) {
        size_t b = a + 1;
        while (b < lines.size() && lines[b].dEnergy - lines[b - 1].dEnergy < kOnePeakFwhm * lines[b].dFwhm)
            ++b;
        const std::vector<FittedLine> peak(lines.begin() + a, lines.begin() + b);
        a = b;
        double counts = 0.0;
        for (const FittedLine& l : peak)
            counts += l.dCounts;
        const double error = counts >= kWeakLineShare * dTop ? kTableIntensityError : kWeakLineModelError;
        const FreedomShape height{[error](double, double, double, size_t) { return error; }, {}};
        CSpectrumFit::Component c = DrawFreedoms(peak, {height}).front();
        if (c.values.empty())
            continue;
        e.freedoms.push_back(m_fit.AddSigned(std::move(c)));
        if (error == kWeakLineModelError && e.nZ < kFirstHeavyMZ && std::none_of(peak.begin(), peak.end(), isM))
            e.weakFreedoms.push_back(e.freedoms.back());
    }
}

// The scale's placement and the detector's width of all lines (the elements', their escape peaks' and
// the unshifted scatter peaks'): one freedom of each at each knot, taken linearly in log energy between
// knots. A shift moves a line by its slope, a wider width lowers its top and raises its flanks.
void CIdentificationFit::AddCalibrationFreedoms()
{
    if (!(m_dHigh > m_dLow) || !(m_dLow > 0.0))
        return;
    std::vector<int> components;
    for (const Element& e : m_elements)
        if (e.bOn) {
            components.insert(components.end(), e.components.begin(), e.components.end());
            components.insert(components.end(), e.escapes.begin(), e.escapes.end());
        }
    for (const ScatterGroup& g : m_scatter)
        components.push_back(g.components.front().first);
    const std::vector<FittedLine> lines = FittedLines(components);
    // A width not found is known as the line model's.
    const double widthError = m_bWidthAtEnd ? kWidthError : kWidthFactorError;
    std::vector<double> knots;
    for (double e = m_dLow; e < m_dHigh; e *= kFreedomKnotRatio)
        knots.push_back(std::log(e));
    knots.push_back(std::log(m_dHigh));
    const int n = static_cast<int>(knots.size());
    // Each line's share of each knot.
    std::vector<std::vector<double>> shares(n, std::vector<double>(lines.size()));
    for (int k = 0; k < n; ++k)
        for (size_t i = 0; i < lines.size(); ++i) {
            const double u = std::log(lines[i].dEnergy);
            if (u <= knots[k])
                shares[k][i] = k == 0 ? 1.0 : std::clamp((u - knots[k - 1]) / (knots[k] - knots[k - 1]), 0.0, 1.0);
            else
                shares[k][i] = k + 1 == n ? 1.0 : std::clamp((knots[k + 1] - u) / (knots[k + 1] - knots[k]), 0.0, 1.0);
        }
    std::vector<FreedomShape> shapes;
    for (int k = 0; k < n; ++k) {
        const std::vector<double>& share = shares[k];
        // A knot's freedoms are 0 at the lines beyond its neighbours.
        std::vector<char> reaches(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            reaches[i] = share[i] != 0.0;
        shapes.push_back({[&share](double d, double sigma, double slope, size_t line) {
                              return share[line] * d / sigma * kScalePlacement / slope;
                          },
                          reaches});
        shapes.push_back({[&share, widthError](double d, double, double, size_t line) {
                              return share[line] * (d * d - 1.0) * widthError;
                          },
                          reaches});
    }
    for (CSpectrumFit::Component& c : DrawFreedoms(lines, shapes))
        if (!c.values.empty())
            m_fixed.push_back(m_fit.AddSigned(std::move(c)));
}

int CIdentificationFit::AddModelFreedoms()
{
    for (Element& e : m_elements) {
        e.freedoms.clear();
        e.weakFreedoms.clear();
        if (e.bOn)
            AddHeightFreedoms(e);
    }
    const int calibration = m_fit.GetCount();
    AddCalibrationFreedoms();
    m_errors.resize(m_fit.GetCount());
    return calibration;
}

std::vector<double> CIdentificationFit::Significances() const
{
    std::vector<std::vector<std::pair<int, double>>> sums;
    for (const Element& e : m_elements) {
        sums.emplace_back();
        for (size_t k = 0; k < e.components.size(); ++k)
            if (e.principal[k])
                sums.back().push_back({e.components[k], e.counts[k]});
    }
    const std::vector<double> variances = m_fit.Variances(sums);
    std::vector<double> z(m_elements.size(), 0.0);
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const Element& e = m_elements[i];
        double counts = 0.0;
        for (size_t k = 0; k < e.components.size(); ++k)
            if (e.principal[k])
                counts += m_fit.Amount(e.components[k]) * e.counts[k];
        if (e.bOn && counts > 0.0 && variances[i] > 0.0)
            z[i] = counts / std::sqrt(variances[i]);
    }
    return z;
}

// Over half a FWHM either side of each strong line of its principal series: the element's fitted
// counts against the noise of all counts there and the uncertainty of the other peaks' counts in that
// window, taken as one error over the window since a wrong line model is wrong in all its channels
// together. That uncertainty is what a misplaced or mis-sized line moves into or out of the window: its
// flank's slope times the placement (kLinePlacement, and the width's error at the window's edge), and the
// tabulated intensity's share (kTableIntensityError, more for the weak lines) of what lies inside.
std::vector<double> CIdentificationFit::OwnPeaks(int nElement, double dFitSignificance) const
{
    return OwnPeaksAt(nElement, m_elements[nElement].strongLines, dFitSignificance);
}

std::vector<double> CIdentificationFit::OwnPeaksAt(int nElement, const std::vector<double>& lines,
                                                   double dFitSignificance) const
{
    const Element& e = m_elements[nElement];
    std::vector<char> isOwn(m_fit.GetCount(), 0);
    for (int j : e.components)
        isOwn[j] = 1;
    // The models below are sums over components with an amount: the others are not listed.
    const int count = m_fit.GetCount();
    std::vector<int> others, peaks, all;
    others.reserve(count);
    peaks.reserve(count);
    all.reserve(count);
    for (int j = 0; j < count; ++j) {
        if (m_fit.Amount(j) == 0.0)
            continue;
        all.push_back(j);
        if (isOwn[j])
            continue;
        others.push_back(j);
        if (!m_errors[j].values.empty())
            peaks.push_back(j);
    }
    // The fitted channels within half a FWHM of a line. Only those about the lines, one channel wider
    // for the slope, are summed.
    const int size = m_fit.LastChannel() - m_fit.FirstChannel() + 1;
    const auto window = [this](double energy) {
        const double half = 0.5 * Fwhm(energy);
        return std::pair{static_cast<int>(std::ceil(ChannelOfEnergy(energy - half))) - m_fit.FirstChannel(),
                         static_cast<int>(std::floor(ChannelOfEnergy(energy + half))) - m_fit.FirstChannel()};
    };
    std::vector<std::pair<int, int>> windows;
    for (double energy : lines) {
        const auto [from, to] = window(energy);
        windows.push_back({from - 1, to + 1});
    }
    std::sort(windows.begin(), windows.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& w : windows)
        if (!merged.empty() && w.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, w.second);
        else
            merged.push_back(w);
    // The models are kept over the windows alone, one after the other: each line's sums lie in one.
    std::vector<std::pair<int, int>> kept;
    std::vector<int> start{0};
    for (const auto& [low, high] : merged)
        if (std::max(low, 0) <= std::min(high, size - 1)) {
            kept.push_back({std::max(low, 0), std::min(high, size - 1)});
            start.push_back(start.back() + kept.back().second - kept.back().first + 1);
        }
    const auto modelOf = [&](const std::vector<int>& components, bool bErrors) {
        std::vector<double> model(start.back(), 0.0);
        for (int j : components) {
            const CSpectrumFit::Component& c = bErrors ? m_errors[j] : m_fit.Get(j);
            const double x = m_fit.Amount(j);
            if (x == 0.0)
                continue;
            const int base = c.nFirst - m_fit.FirstChannel();   // the index of values[0]
            for (size_t w = 0; w < kept.size(); ++w) {
                const int to = std::min(kept[w].second, base + static_cast<int>(c.values.size()) - 1);
                for (int i = std::max(kept[w].first, base); i <= to; ++i)
                    model[start[w] + i - kept[w].first] += x * c.values[i - base];
            }
        }
        return model;
    };
    const std::vector<double> own = modelOf(e.components, false);
    const std::vector<double> total = modelOf(all, false);
    const std::vector<double> shape = modelOf(peaks, false);
    const std::vector<double> error = modelOf(others, true);
    const auto sum = [&](const std::vector<double>& v, int from, int to) {
        from = std::max(0, from);
        to = std::min(size - 1, to);
        double s = 0.0;
        if (from > to)
            return s;
        size_t w = 0;
        while (kept[w].second < from)
            ++w;
        for (int i = start[w] + from - kept[w].first; i <= start[w] + to - kept[w].first; ++i)
            s += v[i];
        return s;
    };
    std::vector<double> z;
    for (double energy : lines) {
        const double half = 0.5 * Fwhm(energy);
        const int from = std::max(0, window(energy).first);
        const int to = std::min(size - 1, window(energy).second);
        const double a = sum(own, from, to);
        const double n = std::max(sum(total, from, to), 0.0);
        const double slope = 0.5 * std::abs(sum(shape, from + 1, to + 1) - sum(shape, from - 1, to - 1));
        const double channel = m_scale.Width(ChannelOfEnergy(energy));
        const double placement = kLinePlacement + kWidthError * half;
        const double sys = (channel > 0.0 ? slope * placement / channel : 0.0) +
                           kTableIntensityError / kLineModelError * sum(error, from, to);
        const double sigma = std::sqrt(n + sys * sys);
        // A line on a stronger one has no peak of its own to show: the fit of both decides.
        const bool overlapped = sum(shape, from, to) > a;
        z.push_back(overlapped && dFitSignificance >= 0.0 ? dFitSignificance : sigma > 0.0 ? a / sigma : 0.0);
    }
    return z;
}

double CIdentificationFit::OwnPeakSignificance(int nElement, double dFitSignificance) const
{
    const std::vector<double> z = OwnPeaks(nElement, dFitSignificance);
    return z.empty() ? 0.0 : *std::max_element(z.begin(), z.end());
}

double CIdentificationFit::CountsOf(const Element& e, int nShell) const
{
    double counts = 0.0;
    for (int shell = 0; shell < 3; ++shell)
        if (nShell < 0 || shell == nShell)
            for (const auto& [j, c] : e.shellComponents[shell])
                counts += m_fit.Amount(j) * c;
    return counts;
}

// A line is measured within a FWHM either side of its energy nearly whole (98 % of a Gaussian's counts):
// counts there short of what it must hold rule that line out, whatever the fit made of them.
bool CIdentificationFit::ParentCouldHold(const std::vector<double>& data, double dEnergy, double dCounts) const
{
    const double fwhm = Fwhm(dEnergy);
    const double low = ChannelOfEnergy(dEnergy - fwhm), high = ChannelOfEnergy(dEnergy + fwhm);
    if (!(fwhm > 0.0) || !(high >= m_fit.FirstChannel()) || !(low <= m_fit.LastChannel()))
        return true;
    const int from = std::max(m_fit.FirstChannel(), static_cast<int>(std::ceil(low)));
    const int to = std::min(m_fit.LastChannel(), static_cast<int>(std::floor(high)));
    double counts = 0.0;
    for (int ch = from; ch <= to; ++ch)
        counts += std::max(0.0, data[ch]);
    return counts >= dCounts;
}

double CIdentificationFit::CountsNear(const std::vector<int>& components, double dEnergy) const
{
    const std::vector<double> model = ModelOf(components, false);
    const double half = 0.5 * Fwhm(dEnergy);
    const int from = std::max(0, static_cast<int>(std::ceil(ChannelOfEnergy(dEnergy - half))) - m_fit.FirstChannel());
    const int to = std::min(static_cast<int>(model.size()) - 1,
                            static_cast<int>(std::floor(ChannelOfEnergy(dEnergy + half))) - m_fit.FirstChannel());
    double counts = 0.0;
    for (int i = from; i <= to; ++i)
        counts += model[i];
    return counts;
}

double CIdentificationFit::ScatteredLineFreedom(const ScatterGroup& group, double dLine) const
{
    if (group.bTied || !(dLine > 0.0))
        return kSubshellFreedom - 1.0;
    // The sample scatters a line at its own energy, so its absorption on the way in and out tilts the
    // group by the whole photoabsorption law, at most as far as between the line and the group's strong
    // line farthest from it; the tube's window and anode give its lines their shares to within the tube
    // lines' error.
    double ratio = 1.0;
    for (double s : group.strongEnergies)
        if (s > 0.0)
            ratio = std::max(ratio, std::max(dLine, s) / std::min(dLine, s));
    // Never more than a tied group's freedom, which the window and the air leave it as well.
    return std::min(kSubshellFreedom - 1.0, std::pow(ratio, XrayPhysics::kPhotoabsorptionExponent) - 1.0 + kTubeLineError);
}

bool CIdentificationFit::ExplainedByStronger(int nElement, double dFitSignificance, const std::vector<double>& data) const
{
    const Element& x = m_elements[nElement];
    const double own = CountsOf(x, -1);
    // Only the strong lines at which the element shows a peak of its own (or, on a stronger peak, is
    // significant in the fit) speak for it.
    const std::vector<double> z = OwnPeaks(nElement, dFitSignificance);
    std::vector<double> shown;
    for (size_t k = 0; k < z.size(); ++k)
        if (z[k] >= kSignificance)
            shown.push_back(x.strongLines[k]);
    // With none shown, only a next line standing in a stronger L series' gap keeps it (below).
    if (shown.empty() && !(NextLineInGapSignificance(data, nElement) >= kSignificance))
        return true;
    // The M lines the table lacks (Mz, Mg, M3-O, M2-N4, the M1 and M2 lines to O) are a few of a percent
    // or so of Ma each: one may sit under a peak of the element, but not two of its peaks apart that
    // each stand on their own (off any stronger peak), in their places and ratio (La and Lb1 of Sn or
    // Sb beside Pb M). Over an L series' span more than a dozen lines the table lacks lie, with the
    // escape peaks of its strong ones: there two of them may well meet two peaks of another element.
    const std::vector<double> alone = OwnPeaks(nElement, 0.0);
    std::vector<double> standing;
    for (size_t k = 0; k < alone.size(); ++k)
        if (alone[k] >= kSignificance &&
            std::none_of(standing.begin(), standing.end(),
                         [&](double e) { return std::abs(e - x.strongLines[k]) <= Fwhm(e); }))
            standing.push_back(x.strongLines[k]);
    const bool twoPeaksStand = standing.size() >= 2;
    // Each of them may be explained by another stronger element.
    const auto explained = [&](double e, bool bWhereLinesEnd) {
        for (size_t i = 0; i < m_elements.size(); ++i) {
            const Element& y = m_elements[i];
            if (static_cast<int>(i) == nElement || !y.bOn || !(own <= CountsOf(y, -1)))
                continue;
            // A series other than the principal one is fitted in its own amount, its subshells' lines each
            // in a share known within a factor kSubshellFreedom: a peak within half a FWHM of one of its
            // lines that holds no more than that freedom leaves open is one peak with it. Two lines within
            // their placements of each other are one peak to the fit, and so is an M line, whose subshells'
            // shares the fit does not free: the series' whole counts bound what the freedom leaves open.
            // Farther apart, the fit tells the L lines apart by their places and fits their subshells'
            // shares itself: what is left open is that freedom of the line's own counts at the peak.
            for (const auto& [l, shell] : y.freeLines) {
                if (!(std::abs(e - l) <= 0.5 * Fwhm(l)))
                    continue;
                const bool oneLine = std::abs(e - l) <= 2.0 * kLinePlacement || shell == 2;
                std::vector<int> series;
                for (const auto& [j, c] : y.shellComponents[shell])
                    series.push_back(j);
                if (oneLine ? own <= (kSubshellFreedom - 1.0) * CountsOf(y, shell)
                            : CountsNear(x.components, e) <= (kSubshellFreedom - 1.0) * CountsNear(series, e))
                    return true;
            }
            // A peak within half a FWHM of a heavy element's M2-N4 or M3-N5 line, holding no more than those
            // lines may, is that line; one as far below them as a Si K escape, in the detector's escape share
            // of that, is their escape peak (Au M2-N4's at 1.06 keV on Na Ka).
            const auto nearDeepM = [&](double at) {
                return std::any_of(y.deepMLines.begin(), y.deepMLines.end(),
                                   [&](double l) { return std::abs(at - l) <= 0.5 * Fwhm(l); });
            };
            const double deepParent = e + XrayPhysics::kSiliconEscapeKeV;
            const double deepEscape = XrayPhysics::kEscapeFractionMargin * XrayPhysics::SiliconEscapeFraction(deepParent);
            if ((own <= kDeepMLineShare * CountsOf(y, 2) && nearDeepM(e)) ||
                (own <= kDeepMLineShare * deepEscape * CountsOf(y, 2) && nearDeepM(deepParent) &&
                 ParentCouldHold(data, deepParent, own / deepEscape)))
                return true;
            std::vector<int> kSeries;
            for (const auto& [j, c] : y.shellComponents[0])
                kSeries.push_back(j);
            for (int shell = 0; shell < 3; ++shell) {
                if (!(own <= kUntabulatedShare[shell] * CountsOf(y, shell)))
                    continue;
                // The untabulated lines of a K series (satellites, Kb5) lie within kSatelliteReach of its
                // tabulated ones, in that share of the line they stand beside (V Ka, 20 eV above Ti Kb in a
                // titanium alloy, holds a quarter of Ti Kb: no satellite of it); those of the L and M series
                // anywhere from their lowest line to their highest edge (but in a heavy element's M gap).
                if (shell == 0 && std::any_of(y.kLines.begin(), y.kLines.end(), [&](double k) {
                        return std::abs(e - k) <= kSatelliteReach &&
                               CountsNear(x.components, e) <= kUntabulatedShare[0] * CountsNear(kSeries, k);
                    }))
                    return true;
                if (shell != 0 && !(shell == 2 && twoPeaksStand) && UntabulatedMayLie(y, shell, e, bWhereLinesEnd))
                    return true;
                // Their escape peaks lie as far below them as any line's, in the detector's escape share.
                const double parent = e + XrayPhysics::kSiliconEscapeKeV;
                const double escape = XrayPhysics::kEscapeFractionMargin * XrayPhysics::SiliconEscapeFraction(parent);
                if (shell != 0 && UntabulatedMayLie(y, shell, parent, bWhereLinesEnd) &&
                    own <= kUntabulatedShare[shell] * escape * CountsOf(y, shell) &&
                    ParentCouldHold(data, parent, own / escape))
                    return true;
            }
        }
        return false;
    };
    // The anode's lines scattered by the sample (Rayleigh and Compton, which a low energy barely shifts)
    // are fitted in their own amounts too, each subshell's group within its freedom, which the tube's
    // window and the air change as much. As for another series of a reported element, a peak on one of
    // their lines that holds no more than that freedom leaves open is one peak with it: at a line that is
    // not weak, of the scattered counts at the peak (Ag La, 16 eV from the Rh tube's Lb2, a sixth of its
    // L3 group, is silver); at a weak line, tabulated to a factor two, of the group's whole counts. A line
    // of a group the fit takes in its own amount moves only against that group's other lines, by what
    // the absorption can tilt between them (ScatteredLineFreedom): 3 % Ag in a tin solder under a soft
    // Rh beam puts as many counts at Ag La as the fit gives Rh Lb2, though the L3 group ties Lb2 to La. Where
    // the sample holds the anode's element, its groups carry mostly the element's own lines: only their
    // lines that are not weak explain a peak (Ni Ka beside W Ll, 3 % of the W L3 group, is no part of
    // W), and those of its principal shell, fitted as that element's principal series is, explain none.
    int anodeShell = 3;
    for (const ScatterGroup& g : m_scatter)
        if (!g.tubeLines.empty())
            anodeShell = std::min(anodeShell, g.nShell);
    const auto scattered = [&](double e) {
        return std::any_of(m_scatter.begin(), m_scatter.end(), [&](const ScatterGroup& g) {
            if (m_bAnodeInSample && g.nShell == anodeShell)
                return false;
            double counts = 0.0;
            std::vector<int> series;
            for (const auto& [j, c] : g.components) {
                counts += m_fit.Amount(j) * c;
                series.push_back(j);
            }
            const std::vector<double>& lines = m_bAnodeInSample ? g.strongEnergies : g.energies;
            return std::any_of(lines.begin(), lines.end(), [&](double l) {
                if (!(std::abs(e - l) <= 0.5 * Fwhm(l)))
                    return false;
                const bool weak = std::find(g.strongEnergies.begin(), g.strongEnergies.end(), l) == g.strongEnergies.end();
                return weak ? own <= (kSubshellFreedom - 1.0) * counts
                            : CountsNear(x.components, e) <= ScatteredLineFreedom(g, l) * CountsNear(series, e);
            });
        });
    };
    // The anode's L and M series carry their lines the table does not hold as any series does, scattered
    // from the tube or the sample's own: anywhere from their lowest line to their highest edge.
    const auto untabulated = [&](double e) {
        for (int shell = 1; shell < 3; ++shell) {
            double counts = 0.0, low = std::numeric_limits<double>::max(), high = 0.0;
            for (const ScatterGroup& g : m_scatter) {
                if (g.nShell != shell)
                    continue;
                for (const auto& [j, c] : g.components)
                    counts += m_fit.Amount(j) * c;
                for (double l : g.energies)
                    low = std::min(low, l);
                high = std::max(high, g.dHighestEdge);
            }
            if (own <= kUntabulatedShare[shell] * counts && e >= low - 0.5 * Fwhm(low) && e <= high)
                return true;
        }
        return false;
    };
    // An element whose strong lines all lie on stronger peaks shows itself by its next lines where they
    // stand alone (As Kb between Pb Ln and Lb4, its Ka under Pb La): in a stronger L series' gap
    // (InStrongerLGap), on no line of another series or of the tube, as a peak of its own over the counts
    // beside it.
    // On a tube line, the freedom of the scattered lines as above, for the element's counts at that line.
    const auto scatteredNear = [&](double e) {
        const double near = CountsNear(x.components, e);
        return std::any_of(m_scatter.begin(), m_scatter.end(), [&](const ScatterGroup& g) {
            double counts = 0.0;
            std::vector<int> series;
            for (const auto& [j, c] : g.components) {
                counts += m_fit.Amount(j) * c;
                series.push_back(j);
            }
            return std::any_of(g.energies.begin(), g.energies.end(), [&](double l) {
                if (!(std::abs(e - l) <= 0.5 * Fwhm(l)))
                    return false;
                const bool weak = std::find(g.strongEnergies.begin(), g.strongEnergies.end(), l) == g.strongEnergies.end();
                return weak ? near <= (kSubshellFreedom - 1.0) * counts
                            : near <= (kSubshellFreedom - 1.0) * CountsNear(series, e);
            });
        });
    };
    // The pile-up's sum peaks are modelled to kLineModelError of their counts, as a line is: a peak on one
    // that holds no more than that share of the fitted sums there is the sum's misfit (U La on Ni Kb + Cr Ka
    // at 40 % dead time), unless a next line of the element stands as a peak of its own off the sums (Sn Kb
    // beside its Ka on Pb Lb1 + Pb Lb1).
    const auto onSum = [&](double e) {
        return m_nPileUp >= 0 && CountsNear(x.components, e) <= kLineModelError * CountsNear({m_nPileUp}, e);
    };
    int nextOffSums = -1;   // not yet known
    const auto piledUp = [&](double e) {
        if (!onSum(e))
            return false;
        if (nextOffSums < 0) {
            const std::vector<double> next = OwnPeaksAt(nElement, x.nextLines, 0.0);
            nextOffSums = 0;
            for (size_t k = 0; k < next.size(); ++k)
                if (next[k] >= kSignificance && !onSum(x.nextLines[k]))
                    nextOffSums = 1;
        }
        return nextOffSums == 0;
    };
    if (standing.empty()) {
        const std::vector<double> next = OwnPeaksAt(nElement, x.nextLines, 0.0);
        for (size_t k = 0; k < next.size(); ++k) {
            const double e = x.nextLines[k];
            if (next[k] >= kSignificance && InStrongerLGap(nElement, e) && !explained(e, true) && !scatteredNear(e) &&
                !untabulated(e) && !piledUp(e) && PeakBeside(data, nElement, e) >= kSignificance)
                return false;
        }
    }
    return std::all_of(shown.begin(), shown.end(),
                       [&](double e) { return explained(e, false) || scattered(e) || untabulated(e) || piledUp(e); });
}

bool CIdentificationFit::UntabulatedMayLie(const Element& e, int nShell, double dEnergy, bool bWhereLinesEnd) const
{
    const auto within = [&](double low, double high) { return dEnergy >= low - 0.5 * Fwhm(low) && dEnergy <= high; };
    // Of a heavy element's M series, none lies in its gap (MLineGap) farther than half a FWHM from its ends.
    const auto& [gapLow, gapHigh] = e.mLineGap;
    if (nShell == 2 && gapHigh > gapLow && dEnergy > gapLow + 0.5 * Fwhm(gapLow) &&
        dEnergy < gapHigh - 0.5 * Fwhm(gapHigh))
        return false;
    if (nShell != 1 || e.outerBands.empty() || !bWhereLinesEnd)
        return within(e.spans[nShell].first, e.spans[nShell].second);
    return std::any_of(e.outerBands.begin(), e.outerBands.end(),
                       [&](const std::pair<double, double>& band) { return within(band.first, band.second); });
}

// Within a stronger L series' span the lines the fit lacks end on the N and O shells (outerBands): elsewhere
// a line of that series is one of the table's, fitted, or a forbidden one. Only a series that holds the
// element's whole counts many times over (its untabulated share) hides a peak of it that way.
bool CIdentificationFit::InStrongerLGap(int nElement, double dEnergy) const
{
    const Element& x = m_elements[nElement];
    const double own = CountsOf(x, -1);
    return std::any_of(m_elements.begin(), m_elements.end(), [&](const Element& y) {
        return &y != &x && y.bOn && own <= kUntabulatedShare[1] * CountsOf(y, 1) &&
               UntabulatedMayLie(y, 1, dEnergy, false) && !UntabulatedMayLie(y, 1, dEnergy, true);
    });
}

// A next line that stands in such a gap as a peak of its own, in the fit and by its shape over the counts
// beside it, is the element's whatever its strong lines under the stronger peaks say: those are no
// measure of it there, where the stronger lines' model error swamps them.
std::vector<double> CIdentificationFit::StandingLinesInGap(int nElement) const
{
    std::vector<double> gapped;
    for (double e : m_elements[nElement].nextLines)
        if (InStrongerLGap(nElement, e))
            gapped.push_back(e);
    if (gapped.empty())
        return gapped;
    const std::vector<double> next = OwnPeaksAt(nElement, gapped, 0.0);
    std::vector<double> standing;
    for (size_t k = 0; k < next.size(); ++k)
        if (next[k] >= kSignificance)
            standing.push_back(gapped[k]);
    return standing;
}

double CIdentificationFit::NextLineInGapSignificance(const std::vector<double>& data, int nElement) const
{
    return BestPeakBeside(data, nElement, StandingLinesInGap(nElement));
}

double CIdentificationFit::BestPeakBeside(const std::vector<double>& data, int nElement,
                                          const std::vector<double>& energies) const
{
    double best = 0.0;
    for (double e : energies)
        best = std::max(best, PeakBeside(data, nElement, e));
    return best;
}

// The same, the others fitted without the element: a large amount of it bends its neighbours' lines and
// freedoms (Pb's L lines under As Ka) until its Kb's place looks a peak over what they are left to hold.
double CIdentificationFit::NextLineInGapSignificanceWithout(const std::vector<double>& data, int nElement)
{
    const std::vector<double> lines = StandingLinesInGap(nElement);
    if (lines.empty())
        return 0.0;
    const CSpectrumFit::Solution kept = m_fit.Current();
    m_fit.Solve(EnabledWithout(nElement));
    const double best = BestPeakBeside(data, nElement, lines);
    m_fit.Restore(kept);
    return best;
}

// Over 1.5 FWHM either side of the energy, the counts less the fitted lines of the other elements, the tube
// and the pile-up are fitted by a line of the detector's width there, a straight level and those lines'
// model error as one freedom, known to their tabulated intensity's share of it as over a window of the
// fit (OwnPeaksAt), weighted by the counting noise. A neighbour's flank across the window is smooth: the
// level and that freedom take it, where sums over the window and beside it took its error as the level's
// (As Kb between Pb Ln and Lb4 under a 200 eV detector, a peak of 40 000 counts, stood at one deviation).
// The line's fitted height over its deviation is the peak's significance; a fit's background bent under
// a candidate leaves no line's shape in the counts.
double CIdentificationFit::PeakBeside(const std::vector<double>& data, int nElement, double dEnergy) const
{
    const Element& x = m_elements[nElement];
    std::vector<int> others;
    for (int j = 0; j < m_fit.GetCount(); ++j)
        if (!m_errors[j].values.empty() && std::find(x.components.begin(), x.components.end(), j) == x.components.end() &&
            std::find(x.escapes.begin(), x.escapes.end(), j) == x.escapes.end())
            others.push_back(j);
    const double fwhm = Fwhm(dEnergy);
    const double centre = ChannelOfEnergy(dEnergy);
    const double width = m_scale.Width(centre);
    const int first = std::max(m_fit.FirstChannel(), static_cast<int>(std::ceil(ChannelOfEnergy(dEnergy - 1.5 * fwhm))));
    const int last = std::min(m_fit.LastChannel(), static_cast<int>(std::floor(ChannelOfEnergy(dEnergy + 1.5 * fwhm))));
    if (!(fwhm > 0.0) || !(width > 0.0) || last - first + 1 < kPeakShapeTerms + 1)
        return 0.0;
    const std::vector<std::pair<int, int>> window{{first - m_fit.FirstChannel(), last - m_fit.FirstChannel()}};
    const std::vector<double> lines = ModelOf(others, false, window);
    const std::vector<double> errors = ModelOf(others, true, window);
    // The error's shape at unit prior: its amount is then known to within one either way.
    const double prior = kTableIntensityError / kLineModelError;
    const double sigma = fwhm / width / XrayPhysics::kFwhmPerSigma;   // channels
    CMatrix normal(kPeakShapeTerms, kPeakShapeTerms, 0.0), right(kPeakShapeTerms, 1, 0.0);
    for (int ch = first; ch <= last; ++ch) {
        const int i = ch - m_fit.FirstChannel();
        const double d = (ch - centre) / sigma;
        const std::array<double, kPeakShapeTerms> f{std::exp(-0.5 * d * d), 1.0, d, prior * errors[i]};
        const double weight = 1.0 / std::max(1.0, data[ch]);
        const double counts = data[ch] - lines[i];
        for (int r = 0; r < kPeakShapeTerms; ++r) {
            right(r, 0) += weight * f[r] * counts;
            for (int c = 0; c < kPeakShapeTerms; ++c)
                normal(r, c) += weight * f[r] * f[c];
        }
    }
    normal(kPeakShapeTerms - 1, kPeakShapeTerms - 1) += 1.0;
    CMatrix inverse = normal.Inverse();
    const double variance = inverse(0, 0);
    if (!inverse.IsSolved() || !(variance > 0.0))
        return 0.0;
    const double height = (inverse * right)(0, 0);
    return height / std::sqrt(variance);
}

std::vector<double> CIdentificationFit::ChiSquareBoundsWithout()
{
    const std::vector<char> enabled = Enabled();
    std::vector<std::vector<int>> removed(m_elements.size());
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (!m_elements[i].bOn)
            continue;
        const std::vector<char> without = EnabledWithout(static_cast<int>(i));
        for (int j = 0; j < m_fit.GetCount(); ++j)
            if (enabled[j] && !without[j])
                removed[i].push_back(j);
    }
    // The bound counts a held component's pull down at its full worth: from the solution solved closer,
    // where those pulls are small, it is tighter. The fit's own solution is kept.
    const CSpectrumFit::Solution kept = m_fit.Current();
    m_fit.Solve(enabled, kBoundPull);
    std::vector<double> bounds = m_fit.ChiSquareBoundsWithout(enabled, removed);
    m_fit.Restore(kept);
    return bounds;
}

double CIdentificationFit::ChiSquareWithout(int nElement)
{
    const CSpectrumFit::Solution kept = m_fit.Current();
    m_fit.Solve(EnabledWithout(nElement));
    const double chi = m_fit.ChiSquare();
    m_fit.Restore(kept);
    return chi;
}

// A line that stands as a shoulder beside a stronger one makes no local maximum of its own; the fit of
// the peaks' candidates leaves it as a residual. At each fitted channel a line of the detector's width
// there is fitted to that residual; its amount over the deviation that the counting noise and the model
// uncertainty of the fitted lines give it is the residual's significance there.
const std::vector<double>& CIdentificationFit::ChannelProfile(int nChannel) const
{
    if (m_profiles.empty())
        m_profiles.resize(kChannels);
    auto& [known, profile] = m_profiles[static_cast<size_t>(nChannel)];
    if (known)
        return profile;
    known = true;
    const double slope = m_scale.Width(nChannel);
    const double sigma = Fwhm(EnergyOfChannel(nChannel)) / slope / XrayPhysics::kFwhmPerSigma;
    if (!(sigma > 0.0) || !(slope > 0.0))
        return profile;
    // The profile is the same either side of its centre.
    const int reach = static_cast<int>(std::ceil(kProfileSigmas * sigma));
    profile.resize(reach + 1);
    for (int k = 0; k <= reach; ++k) {
        const double d = k / sigma;
        profile[k] = std::exp(-0.5 * d * d);
    }
    return profile;
}

std::vector<double> CIdentificationFit::ResidualPeaks(const std::vector<double>& data,
                                                      const std::vector<double>& poisson) const
{
    std::vector<int> all, peaks;
    for (int j = 0; j < m_fit.GetCount(); ++j) {
        all.push_back(j);
        if (!m_errors[j].values.empty())
            peaks.push_back(j);
    }
    const std::vector<double> model = ModelOf(all, false);
    const std::vector<double> error = ModelOf(peaks, true);
    const int first = m_fit.FirstChannel(), n = static_cast<int>(model.size());
    std::vector<double> residual(n), weight(n), z(n, 0.0);
    for (int i = 0; i < n; ++i) {
        residual[i] = data[first + i] - model[i];
        weight[i] = 1.0 / std::max(1.0, poisson[first + i] + error[i] * error[i]);
    }
    for (int i = 0; i < n; ++i) {
        const std::vector<double>& profile = ChannelProfile(first + i);
        if (profile.empty())
            continue;
        const int reach = static_cast<int>(profile.size()) - 1;
        double projected = 0.0, norm = 0.0;
        for (int k = std::max(0, i - reach); k <= std::min(n - 1, i + reach); ++k) {
            const double g = profile[std::abs(k - i)];
            projected += g * residual[k] * weight[k];
            norm += g * g * weight[k];
        }
        z[i] = norm > 0.0 ? projected / std::sqrt(norm) : 0.0;
    }
    std::vector<double> energies;
    for (int i = 1; i + 1 < n; ++i)
        if (z[i] >= kSignificance && z[i] >= z[i - 1] && z[i] > z[i + 1])
            energies.push_back(EnergyOfChannel(first + i));
    return energies;
}

bool CIdentificationFit::OnLineInFit(const std::vector<double>& lines) const
{
    const auto near = [&](double s) {
        return std::any_of(lines.begin(), lines.end(), [&](double l) { return std::abs(l - s) <= 0.5 * Fwhm(s); });
    };
    return std::any_of(m_elements.begin(), m_elements.end(), [&](const Element& e) {
        return e.bOn && (std::any_of(e.strongLines.begin(), e.strongLines.end(), near) ||
                         std::any_of(e.freeLines.begin(), e.freeLines.end(),
                                     [&](const std::pair<double, int>& f) { return near(f.first); }));
    });
}

bool CIdentificationFit::AddResidualCandidates(const std::vector<double>& data, const std::vector<double>& poisson,
                                               std::vector<int>& tried, const std::function<bool(double)>& held)
{
    std::vector<double> peaks = ResidualPeaks(data, poisson);
    if (held)
        std::erase_if(peaks, [&held](double e) { return !held(e); });
    // From the tube's scattered lines down to their Compton peaks the residual is their model's: the
    // subshells' shares, the electrons' momenta and the scattering geometry move those heights and
    // profiles by more than a minor element's peak.
    std::erase_if(peaks, [this](double e) {
        return std::any_of(m_scatter.begin(), m_scatter.end(), [&](const ScatterGroup& g) {
            return !g.bBounded && std::any_of(g.energies.begin(), g.energies.end(), [&](double line) {
                const double compton = XrayPhysics::ComptonEnergy(line, m_dScatterAngle);
                return e >= compton - kScatterResidualFwhm * Fwhm(compton) &&
                       e <= line + kScatterResidualFwhm * Fwhm(line);
            });
        });
    });
    bool added = false;
    for (int z = kFirstZ; z <= kLastZ && !peaks.empty(); ++z) {
        // A candidate of the peak search that the forward selection never brought in had no look of its own
        // at a peak that a series shown absent since held: it is tried there as a candidate of the residual.
        // Not where a line of an element in the fit stands: that line was weighed against it already, and what
        // the absent series held beside it is that line's misfit.
        const auto passed = std::find_if(m_elements.begin(), m_elements.end(), [&](const Element& e) {
            return held && e.nZ == z && !e.bOn && !e.bSettled && !e.bTried && !e.bShoulder && e.hosts.empty() &&
                   !OnLineInFit(e.strongLines);
        });
        if (z == m_nAnodeZ || (passed == m_elements.end() && std::find(tried.begin(), tried.end(), z) != tried.end()))
            continue;
        double strongest[3] = {};
        const auto groups = LineGroups(z, strongest);
        const auto matched = [&](int nShell) {
            const std::vector<double> lines = StrongLines(groups, nShell, strongest[nShell]);
            return std::any_of(lines.begin(), lines.end(), [&](double l) {
                return std::any_of(peaks.begin(), peaks.end(),
                                   [&](double e) { return std::abs(e - l) <= kResidualPlacementFwhm * Fwhm(l); });
            });
        };
        // Which series is the principal one takes the tube's spectrum to tell: asked only where one could match.
        if (!(matched(0) || matched(1) || matched(2)) || !matched(PrincipalShell(z, groups)))
            continue;
        if (passed != m_elements.end()) {
            passed->bShoulder = true;
            added = true;
            continue;
        }
        tried.push_back(z);
        const auto rival = std::find_if(m_elements.begin(), m_elements.end(),
                                        [z](const Element& e) { return e.nZ == z && !e.hosts.empty(); });
        if (rival != m_elements.end()) {
            rival->hosts.clear();
            rival->bShoulder = true;
            added = true;
            continue;
        }
        const size_t before = m_elements.size();
        AddElement(z);
        if (m_elements.size() > before) {
            m_elements.back().bOn = false;
            m_elements.back().bShoulder = true;
            added = true;
        }
    }
    return added;
}

const CElement* CIdentificationFit::ElementOf(int nZ) const
{
    auto found = m_tabled.find(nZ);
    if (found == m_tabled.end()) {
        auto element = std::make_unique<CElement>();
        if (!element->Initialize(nZ))
            element.reset();
        found = m_tabled.emplace(nZ, std::move(element)).first;
    }
    return found->second.get();
}

double CIdentificationFit::EntryGain(const Element& e)
{
    // A candidate of the residual must stand out by the margin of its scan to come in at all; one the
    // forward selection passed over while an explained element held its next line, by the first look's.
    const double margin = e.bShoulder && !e.bPassedOver ? kShoulderSignificance : kSignificance;
    return margin * margin;
}

bool CIdentificationFit::AnyWouldEnter() const
{
    std::vector<int> components, owners;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const Element& e = m_elements[i];
        if (e.bOn || e.bSettled || !e.hosts.empty())
            continue;
        for (size_t k = 0; k < e.components.size(); ++k)
            if (e.principal[k]) {
                components.push_back(e.components[k]);
                owners.push_back(static_cast<int>(i));
            }
    }
    const std::vector<double> gains = m_fit.GainsFromResidual(components);
    for (size_t n = 0; n < gains.size(); ++n)
        if (gains[n] > EntryGain(m_elements[owners[n]]))
            return true;
    return false;
}

void CIdentificationFit::SelectForward()
{
    // Candidates join the fit, the one whose principal series alone would explain the most of what the
    // fit leaves unexplained first, while that is significant: a candidate that shares a peak with
    // another comes in only for what the other leaves. Candidates whose lines share no channel with
    // those chosen before them in a round join in the same round.
    std::vector<std::pair<int, int>> rivals;   // chosen, and passed over for sharing its channels
    for (;;) {
        std::vector<std::pair<double, int>> gains;
        for (size_t i = 0; i < m_elements.size(); ++i) {
            const Element& e = m_elements[i];
            if (e.bOn || e.bSettled || !e.hosts.empty())
                continue;
            double gain = 0.0;
            for (size_t k = 0; k < e.components.size(); ++k)
                if (e.principal[k])
                    gain = std::max(gain, m_fit.Gain(e.components[k]));
            if (gain > EntryGain(e))
                gains.push_back({gain, static_cast<int>(i)});
        }
        if (gains.empty())
            break;
        std::sort(gains.rbegin(), gains.rend());
        std::vector<std::pair<std::pair<int, int>, int>> taken;   // channel ranges of the chosen, and who
        // A candidate passed over keeps its strongest line's peak for the next round: one of smaller gain whose
        // strongest line makes one peak with it has its gain from the same counts (Ar Ka 27 eV below Ag La),
        // and waits until the two are weighed again against what the chosen ones leave.
        std::vector<double> waiting;   // keV
        for (const auto& [gain, i] : gains) {
            const std::pair<int, int> reach = Reach(m_elements[i]);
            const auto first = std::find_if(taken.begin(), taken.end(), [&reach](const auto& t) {
                return reach.first <= t.first.second && t.first.first <= reach.second;
            });
            const double energy = m_elements[i].dPrincipalEnergy;
            if (first != taken.end()) {
                rivals.push_back({first->second, i});
                waiting.push_back(energy);
                continue;
            }
            if (std::any_of(waiting.begin(), waiting.end(),
                            [&](double w) { return std::abs(w - energy) <= LineFwhm(energy); }))
                continue;
            taken.push_back({reach, i});
            m_elements[i].bOn = m_elements[i].bTried = true;
        }
        m_fit.Solve(Enabled());
    }
    if (SwapRivals(rivals))
        SelectForward();
}

bool CIdentificationFit::SwapRivals(const std::vector<std::pair<int, int>>& rivals)
{
    // A candidate's gain weighs its best shape against the rest as they stand; where two candidates'
    // strongest lines make one peak, the whole fit, its background and the other lines of each series
    // free, may explain it better by the one passed over (Mo La and Lb1 blended, which one S Ka line sits
    // between). The one whose fit leaves less takes it. Candidates of the residual stand on what the fit
    // leaves beside peaks explained already, where the model's misfit rather than a peak decides. A rival
    // whose strongest line lies on a line of the chosen one's that the fit frees from its strongest is tried
    // wherever their strongest lines lie.
    bool swapped = false;
    for (const auto& [chosen, passed] : rivals) {
        Element& in = m_elements[chosen];
        Element& out = m_elements[passed];
        const bool onFreedLine = std::find(out.hosts.begin(), out.hosts.end(), in.nZ) != out.hosts.end();
        if (!in.bOn || out.bOn || out.bSettled || in.bShoulder || out.bShoulder ||
            !(onFreedLine || std::abs(in.dPrincipalEnergy - out.dPrincipalEnergy) <= LineFwhm(in.dPrincipalEnergy)))
            continue;
        const CSpectrumFit::Solution before = m_fit.Current();
        const double with = m_fit.ChiSquare();
        in.bOn = false;
        out.bOn = true;
        if (SwapCannotGain(in, with)) {
            in.bOn = true;
            out.bOn = false;
            continue;
        }
        m_fit.Solve(Enabled());
        if (m_fit.ChiSquare() < with) {
            out.bTried = true;
            out.hosts.clear();
            swapped = true;
            continue;
        }
        in.bOn = true;
        out.bOn = false;
        m_fit.Restore(before);
    }
    return swapped;
}

bool CIdentificationFit::SwapCannotGain(const Element& in, double dWith) const
{
    // The swapped fit leaves at least what its components leave over the span of the chosen one's principal
    // series alone, fitted there apart from the rest of the spectrum; a unit for that fit's closeness and the
    // rounding. The rival makes the strongest line, rarely the others of that series: where it cannot, the
    // trial fit (a round per component it frees, over all channels) is not needed to tell.
    int first = std::numeric_limits<int>::max(), last = -1;
    for (size_t k = 0; k < in.components.size(); ++k) {
        const CSpectrumFit::Component& c = m_fit.Get(in.components[k]);
        if (!in.principal[k] || c.values.empty())
            continue;
        first = std::min(first, c.nFirst);
        last = std::max(last, c.nFirst + static_cast<int>(c.values.size()) - 1);
    }
    const double window = m_fit.WindowChiSquare(Enabled(), first, last);
    return window >= dWith + 1.0;
}

std::vector<char> CIdentificationFit::WithRivals(std::vector<char> used) const
{
    for (const Element& e : m_elements)
        if (!e.hosts.empty()) {
            for (int c : e.components)
                used[c] = 1;
            for (int c : e.escapes)
                used[c] = 1;
        }
    return used;
}

bool CIdentificationFit::SwapHostedRivals()
{
    std::vector<std::pair<int, int>> rivals;
    for (size_t r = 0; r < m_elements.size(); ++r)
        for (int host : m_elements[r].hosts)
            for (size_t i = 0; i < m_elements.size(); ++i)
                if (m_elements[i].nZ == host && m_elements[i].bOn)
                    rivals.push_back({static_cast<int>(i), static_cast<int>(r)});
    return !rivals.empty() && SwapRivals(rivals);
}

std::pair<int, int> CIdentificationFit::Reach(const Element& e) const
{
    int first = std::numeric_limits<int>::max(), last = -1;
    for (int j : e.components) {
        const CSpectrumFit::Component& c = m_fit.Get(j);
        if (c.values.empty())
            continue;
        first = std::min(first, c.nFirst);
        last = std::max(last, c.nFirst + static_cast<int>(c.values.size()) - 1);
    }
    return {first, last};
}

void CIdentificationFit::Eliminate(const std::function<std::vector<double>()>& significances, bool bScanMargin)
{
    // The least significant element leaves the fit, and the rest are fitted again without it, until
    // every one left is significant; those far below leave at once.
    for (;;) {
        const std::vector<double> z = significances();
        int weakest = -1;
        bool farBelow = false;
        // A candidate of the residual came in beside the peak search's: it must stand at its own margin
        // before any of those is judged, so that the counts it took go back to the element they belong to.
        const double shoulderMargin = bScanMargin ? kShoulderSignificance : kSignificance;
        bool shoulderBelow = false;
        for (size_t i = 0; i < m_elements.size(); ++i)
            if (m_elements[i].bOn && m_elements[i].bShoulder && z[i] < shoulderMargin)
                shoulderBelow = true;
        for (size_t i = 0; i < m_elements.size(); ++i) {
            if (!m_elements[i].bOn || (shoulderBelow && !m_elements[i].bShoulder))
                continue;
            if (z[i] < kFarBelow) {
                m_elements[i].bOn = false;
                farBelow = true;
            } else if (z[i] < (shoulderBelow ? shoulderMargin : kSignificance) &&
                       (weakest < 0 || z[i] < z[weakest])) {
                weakest = static_cast<int>(i);
            }
        }
        if (!farBelow && weakest < 0)
            return;
        if (!farBelow)
            m_elements[LeastNeeded(weakest, z, shoulderBelow ? shoulderMargin : kSignificance)].bOn = false;
        m_fit.Solve(Enabled());
    }
}

int CIdentificationFit::LeastNeeded(int nWeakest, const std::vector<double>& z, double dMargin)
{
    // Elements whose lines make one peak share its counts in the fit, and each one's deviation is widened by
    // the others': their significances then say how many there are, not which. A merged L series and a K
    // pair or M lines at one energy (Ag L against Ar K and Pa M, Mo L against S K at 180-220 eV) differ in
    // their widths and centroids, and the fit without the one it needs least still explains the peak; without
    // the one the counts call for, it does not. So of the insignificant elements sharing the weakest's
    // channels, that one leaves.
    const Element& weakest = m_elements[nWeakest];
    const std::pair<int, int> reach = Reach(weakest);
    std::vector<int> sharing;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const Element& e = m_elements[i];
        if (!e.bOn || e.bShoulder != weakest.bShoulder || !(z[i] < dMargin))
            continue;
        const std::pair<int, int> other = Reach(e);
        if (other.first <= reach.second && reach.first <= other.second)
            sharing.push_back(static_cast<int>(i));
    }
    if (sharing.size() < 2)
        return nWeakest;
    int least = nWeakest;
    double lowest = std::numeric_limits<double>::infinity();
    for (int i : sharing) {
        const double chi = ChiSquareWithout(i);
        if (chi < lowest) {
            lowest = chi;
            least = i;
        }
    }
    return least;
}

void CIdentificationFit::EliminateInsignificant(const std::vector<double>& data)
{
    // Significant in all: the principal series' counts against their deviation from the fit, or a next
    // line's peak standing in a stronger L series' gap, where the strong lines under that series' peaks
    // carry its model error and tell nothing (As Kb between Pb Ln and Lb4, As Ka under Pb La1).
    const auto shownInGap = [this, &data](std::vector<double> z) {
        for (size_t i = 0; i < m_elements.size(); ++i)
            if (m_elements[i].bOn && z[i] < kSignificance)
                z[i] = std::max(z[i], NextLineInGapSignificanceWithout(data, static_cast<int>(i)));
        return z;
    };
    Eliminate([&] { return shownInGap(Significances()); });
    // Significant where it must show: a candidate that cannot be reported takes no peak, so its counts
    // go back to the others before the next is judged. A candidate of the residual met its scan's margin in
    // the fit: that margin is for the chance that the counting noise makes a peak somewhere in the scan,
    // which the fit's significance measures; its own peak, weighed against the neighbours' model error,
    // must stand as any candidate's (Al Ka 233 eV above Mg Ka in a Mg alloy under a 200 eV detector stands
    // at 9 in the fit and at 3.4 over the flank of Mg Ka's model).
    Eliminate([&] {
        const std::vector<double> fit = Significances();
        std::vector<double> z(m_elements.size(), 0.0);
        for (size_t i = 0; i < m_elements.size(); ++i)
            if (m_elements[i].bOn)
                z[i] = OwnPeakSignificance(static_cast<int>(i), fit[i]);
        return shownInGap(z);
    }, false);
}

double CIdentificationFit::WindowCounts(const CSpectrumFit::Component& c, const std::vector<double>& energies,
                                        const std::vector<double>& perChannel, double* pNoise) const
{
    std::vector<char> in(m_fit.LastChannel() + 1, 0);
    for (double energy : energies) {
        const double half = 0.5 * Fwhm(energy);
        const int from = std::max(m_fit.FirstChannel(), static_cast<int>(std::ceil(ChannelOfEnergy(energy - half))));
        const int to = std::min(m_fit.LastChannel(), static_cast<int>(std::floor(ChannelOfEnergy(energy + half))));
        for (int ch = from; ch <= to; ++ch)
            in[ch] = 1;
    }
    double counts = 0.0, noise = 0.0;
    const int last = c.nFirst + static_cast<int>(c.values.size()) - 1;
    for (int ch = m_fit.FirstChannel(); ch <= m_fit.LastChannel(); ++ch) {
        if (!in[ch])
            continue;
        noise += perChannel[ch];
        if (ch >= c.nFirst && ch <= last)
            counts += c.values[ch - c.nFirst];
    }
    if (pNoise)
        *pNoise = noise;
    return counts;
}

bool CIdentificationFit::PrincipalWouldShow(const Element& e, int nShell, const CSpectrumFit::Solution& first,
                                            const std::vector<double>& poisson) const
{
    const int principal = e.nPrincipalShell;
    const CElement* tabled = ElementOf(e.nZ);
    if (principal == nShell || e.shellComponents[principal].empty() || !tabled)
        return false;
    const CElement& element = *tabled;
    const CEdge* outer = element.Edge(SeriesExcitation::kSeriesEdge[nShell]);
    const CEdge* deeper = element.Edge(SeriesExcitation::kSeriesEdge[principal]);
    if (!outer || !deeper || !(outer->Yield() > 0.0) || !(deeper->Yield() > 0.0))
        return false;
    double held = 0.0;
    for (const auto& [j, c] : e.shellComponents[nShell])
        held += std::max(0.0, first.x[j]) * c;
    // Per vacancy each series shows its fluorescence yield. The principal series' counts that the held
    // series calls for at least, and those the first fit gave it, in the windows of its strong lines.
    const auto& [component, unit] = e.shellComponents[principal].front();
    double noise = 0.0;
    const double window = WindowCounts(m_fit.Get(component), e.strongLines, poisson, &noise);
    const double called = held * deeper->Yield() / outer->Yield() / kOuterShellVacancies / unit * window;
    double fitted = 0.0;
    for (const auto& [j, c] : e.shellComponents[principal])
        fitted += std::max(0.0, first.x[j]) * WindowCounts(m_fit.Get(j), e.strongLines, poisson);
    return called - fitted >= kSignificance * std::sqrt(std::max(noise, 1.0));
}

std::vector<std::pair<int, int>> CIdentificationFit::ContradictedSeries(const CSpectrumFit::Solution& first,
                                                                        const std::vector<char>& firstOn,
                                                                        const std::vector<double>& poisson) const
{
    std::vector<std::pair<int, int>> series;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (m_elements[i].bOn)
            continue;
        for (int shell = 0; shell < 3; ++shell) {
            const auto& components = m_elements[i].shellComponents[shell];
            const bool held = std::any_of(components.begin(), components.end(), [&](const std::pair<int, double>& c) {
                return firstOn[c.first] && first.x[c.first] > 0.0;
            });
            if (held && PrincipalWouldShow(m_elements[i], shell, first, poisson))
                series.push_back({static_cast<int>(i), shell});
        }
    }
    return series;
}

double CIdentificationFit::HeldByContradicted(double dEnergy, const std::vector<std::pair<int, int>>& series,
                                              const CSpectrumFit::Solution& first, const std::vector<char>& firstOn,
                                              const std::vector<double>& poisson) const
{
    double noise = 0.0;
    WindowCounts(CSpectrumFit::Component{}, {dEnergy}, poisson, &noise);
    double counts = 0.0;
    for (const auto& [i, shell] : series)
        for (const auto& [j, unit] : m_elements[i].shellComponents[shell])
            if (firstOn[j] && first.x[j] > 0.0)
                counts += first.x[j] * WindowCounts(m_fit.Get(j), {dEnergy}, poisson);
    return counts / std::sqrt(std::max(noise, 1.0));
}

std::vector<int> CIdentificationFit::LeftMSteps() const
{
    std::vector<int> steps;
    for (const EdgeStep& s : m_edges)
        if (s.bMShell && !s.bAlways && m_fit.Amount(s.nComponent) > 0.0 &&
            std::any_of(m_elements.begin(), m_elements.end(), [&s](const Element& e) { return e.nZ == s.nZ && !e.bOn; }))
            steps.push_back(s.nComponent);
    return steps;
}

double CIdentificationFit::HeldBy(double dEnergy, const std::vector<int>& components,
                                  const CSpectrumFit::Solution& solution, const std::vector<double>& poisson) const
{
    double noise = 0.0;
    WindowCounts(CSpectrumFit::Component{}, {dEnergy}, poisson, &noise);
    double counts = 0.0;
    for (int j : components)
        if (solution.x[j] > 0.0)
            counts += solution.x[j] * WindowCounts(m_fit.Get(j), {dEnergy}, poisson);
    return counts / std::sqrt(std::max(noise, 1.0));
}

// The M lines lie from the lowest (LowestMLine) up to the M1 edge.
bool CIdentificationFit::OuterMLinesMayLie(double dEnergy) const
{
    constexpr int kEdgeM1 = kFirstMEdge;
    for (const Element& e : m_elements) {
        if (!e.bOn || e.shellComponents[2].empty())
            continue;
        const CElement* element = ElementOf(e.nZ);
        const double low = element ? LowestMLine(*element, e.nZ) : 0.0;
        if (!(low > 0.0))
            continue;
        const double high = element->Edge(kEdgeM1)->GetEnergy();
        if (dEnergy >= low - 0.5 * Fwhm(low) && dEnergy <= high)
            return true;
    }
    return false;
}

bool CIdentificationFit::AddLeftPeakCandidates(const std::vector<double>& data, const std::vector<double>& poisson,
                                               std::vector<int>& tried, const CSpectrumFit::Solution& first,
                                               const std::vector<char>& firstOn)
{
    const std::vector<std::pair<int, int>> contradicted = ContradictedSeries(first, firstOn, poisson);
    const std::vector<int> steps = LeftMSteps();
    if (contradicted.empty() && steps.empty())
        return false;
    const CSpectrumFit::Solution judged = m_fit.Current();
    m_bLeftEdgesOff = true;
    m_fit.Solve(Enabled());
    const size_t scanned = m_elements.size();
    // The rivals the scan takes as its candidates keep their products.
    const std::vector<char> rivals = WithRivals(Enabled());
    const auto held = [&](double dEnergy) {
        if (HeldByContradicted(dEnergy, contradicted, first, firstOn, poisson) >= kSignificance)
            return true;
        return HeldBy(dEnergy, steps, judged, poisson) >= kSignificance && !OuterMLinesMayLie(dEnergy);
    };
    if (!AddResidualCandidates(data, poisson, tried, held)) {
        m_bLeftEdgesOff = false;
        m_fit.Restore(judged);
        return false;
    }
    // The new candidates' products join the normal equations, weighed as the rest, and so do those of the
    // candidates the forward selection never brought in that the scan takes again.
    std::vector<char> used = rivals;
    used.resize(m_fit.GetCount(), 0);
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const Element& e = m_elements[i];
        if (i < scanned && !(e.bShoulder && !e.bTried && !e.bOn && !e.bSettled))
            continue;
        for (int c : m_elements[i].components)
            used[c] = 1;
        for (int c : m_elements[i].escapes)
            used[c] = 1;
    }
    m_errors.resize(m_fit.GetCount());
    m_fit.Prepare(used);
    m_fit.Solve(Enabled());
    SelectForward();
    return true;
}

// Only a candidate the forward selection passed over comes in again: one it brought in was judged. The
// counts at an explained element's lines were found another element's: a candidate whose strong line lies
// on one of them would take the same counts back (Cr Ka on V Kb, when titanium's K satellites explain
// vanadium). It is passed over as that element is.
void CIdentificationFit::PassOverExplainedPeaks()
{
    std::vector<double> held, explainedPeaks;
    for (const Element& e : m_elements)
        if (e.bSettled) {
            held.insert(held.end(), e.strongLines.begin(), e.strongLines.end());
            held.insert(held.end(), e.nextLines.begin(), e.nextLines.end());
            if (e.bExplained)
                explainedPeaks.insert(explainedPeaks.end(), e.strongLines.begin(), e.strongLines.end());
        }
    const auto onAny = [this](const std::vector<double>& lines, const std::vector<double>& peaks) {
        return std::any_of(lines.begin(), lines.end(), [&](double l) {
            return std::any_of(peaks.begin(), peaks.end(), [&](double h) { return std::abs(h - l) <= 0.5 * Fwhm(h); });
        });
    };
    for (Element& e : m_elements) {
        if (e.bOn || e.bSettled || !e.hosts.empty())
            continue;
        e.bSettled = e.bTried || onAny(e.strongLines, held);
        // A second look at the candidates is a second chance for the noise: they are judged at the margin
        // of the residual's scan, as its candidates are. One of the peak search's whose strong line lies on a
        // line in the fit and whose next line an explained element held (As Kb under Rn La1, its Ka under Pb
        // La) had no look of its own: its series, against the stronger line as fitted, gains little alone, so
        // it comes in at the first look's margin and the fit of both judges it. One whose strong line stood
        // free had its look there (Fr La1 beside Br Ka, its La2 on it).
        const bool onLine = OnLineInFit(e.strongLines);
        e.bPassedOver = e.bPassedOver || (!e.bShoulder && !e.bSettled && onLine && onAny(e.nextLines, explainedPeaks));
        // Else one whose strong line lies on a line of an element in the fit was weighed against that line
        // already: what it would take there now is that line's misfit, as in the residual's scan (S Ka on Pb
        // Ma, once Bi's M lines beside them are found lead's).
        e.bSettled = e.bSettled || (!e.bPassedOver && onLine);
        e.bShoulder = e.bShoulder || !e.bSettled;
    }
}

bool CIdentificationFit::RemoveExplained(const std::vector<double>& data)
{
    // A peak that a reported element's own series explains makes no other element.
    std::vector<int> order;
    for (size_t i = 0; i < m_elements.size(); ++i)
        if (m_elements[i].bOn)
            order.push_back(static_cast<int>(i));
    std::sort(order.begin(), order.end(),
              [this](int a, int b) { return CountsOf(m_elements[a], -1) < CountsOf(m_elements[b], -1); });
    std::vector<double> fit = Significances();
    // A stronger candidate that leaves gives back the counts it took from a reported element's series
    // (Nb La on Au Mb): the elements kept before it left are judged again against that series.
    bool explained = false;
    for (bool left = true; left;) {
        left = false;
        for (int i : order)
            if (m_elements[i].bOn && ExplainedByStronger(i, fit[i], data)) {
                m_elements[i].bOn = false;
                m_elements[i].bSettled = m_elements[i].bExplained = true;
                m_fit.Solve(Enabled());
                fit = Significances();
                explained = left = true;
            }
    }
    return explained;
}

std::vector<CIdentificationFit::Reported> CIdentificationFit::Identify(const std::vector<double>& counts,
                                                                      const std::vector<int>& candidates,
                                                                      const std::vector<std::pair<int, int>>& rivals)
{
    std::vector<Reported> reported;
    const int n = std::min(static_cast<int>(counts.size()), kChannels);
    if (!(m_scale.dGain > 0.0) || !std::isfinite(m_scale.dGain) || !std::isfinite(m_scale.dZero) ||
        !std::isfinite(m_scale.dQuad) || n < 2)
        return reported;
    // Empty channels below the first count (a window that starts there) hold no photon to fit.
    int counted = 0;
    while (counted < n - 1 && !(counts[counted] != 0.0))
        ++counted;
    m_dLow = std::max({kLowestEnergy, EnergyOfChannel(0), EnergyOfChannel(counted)});
    m_dHigh = std::min(m_dVoltage, EnergyOfChannel(n - 1));
    if (!(m_dHigh > m_dLow))
        return reported;
    // Poisson variance of each channel, taken from its neighbourhood so that a channel that happened to
    // count low does not weigh more.
    // A channel that is not a number counts nothing; none counts more than any detector could.
    std::vector<double> data(counts.begin(), counts.begin() + n), variance(n, 1.0);
    for (double& v : data)
        v = std::isfinite(v) ? std::clamp(v, -kMostCounts, kMostCounts) : 0.0;
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        int k = 0;
        for (int j = std::max(0, i - 1); j <= std::min(n - 1, i + 1); ++j, ++k)
            s += std::max(0.0, data[j]);
        variance[i] = std::max(1.0, s / k);
    }
    const int first = std::max(0, static_cast<int>(std::ceil(ChannelOfEnergy(m_dLow))));
    const int last = std::min(n - 1, static_cast<int>(std::floor(ChannelOfEnergy(m_dHigh))));
    m_fit.SetData(data, variance, first, last);
    EstimateWidth(data, candidates);
    // The shelf is taken off the counts, its counting noise left in their variance.
    if (TakeOffShelf(data))
        m_fit.SetData(data, variance, first, last);
    m_elements.clear();
    m_scatter.clear();
    m_fixed.clear();
    m_background.clear();
    m_edges.clear();
    m_errors.clear();
    m_deposits.clear();
    m_nPileUp = -1;
    m_tails.clear();
    m_bLeftEdgesOff = false;
    AddBackground();
    AddScatter();
    AddPileUp(data);
    std::vector<int> tried;
    for (int z : candidates)
        if (z >= kFirstZ && z <= kLastZ && z != m_nAnodeZ && std::find(tried.begin(), tried.end(), z) == tried.end()) {
            tried.push_back(z);
            AddElement(z);
        }
    // A rival that is a candidate as well is one. The residual's scan may still take a rival as its candidate.
    const size_t candidatesAdded = m_elements.size();
    std::vector<int> rivalZ;
    for (const auto& [z, host] : rivals) {
        if (z < kFirstZ || z > kLastZ || z == m_nAnodeZ)
            continue;
        if (std::find(rivalZ.begin(), rivalZ.end(), z) == rivalZ.end() &&
            std::find(tried.begin(), tried.end(), z) == tried.end()) {
            rivalZ.push_back(z);
            AddElement(z);
        }
        for (size_t i = candidatesAdded; i < m_elements.size(); ++i)
            if (m_elements[i].nZ == z)
                m_elements[i].hosts.push_back(host);
    }
    m_errors.resize(m_fit.GetCount());
    m_fit.Prepare();
    for (Element& e : m_elements)
        e.bOn = false;
    m_fit.Solve(Enabled());
    SelectForward();
    if (BoundShallowScatter(data)) {
        m_fit.Solve(Enabled());
        SelectForward();
    }
    // The shoulders the peak search could not see come in as candidates of what the fit leaves.
    if (AddResidualCandidates(data, variance, tried)) {
        m_fit.Prepare();
        m_fit.Solve(Enabled());
        SelectForward();
    }
    // The first fit's background took some of what the first pile-up shape left at the sum peaks: a
    // second pass builds the pile-up from a continuum free of it.
    if (ModelPileUp(data)) {
        m_fit.Prepare(WithRivals(Enabled()));
        m_fit.Solve(Enabled());
        ModelPileUp(data);
    }
    // The detector's tails, from the lines as fitted.
    if (ModelDetectorTail()) {
        m_fit.Prepare(WithRivals(Enabled()));
        MeasureDetectorTail();
    }
    AddEdges();
    // A line's model is uncertain as a whole (its height, its place, its width): those are fitted
    // freedoms within their priors, so that a weak neighbour on its flank is still told apart by its
    // shape. What they leave, and the scatter and pile-up models' uncertainty, joins the counting noise
    // where those stand, as the first fit places them.
    const int calibrationFrom = AddModelFreedoms();
    WidenByModelError(variance);
    m_fit.Solve(Enabled());
    // The tails once more, on those weights: the strong peaks' tops, where a misplaced or mis-sized line
    // leaves most of its misfit, now weigh as little as that error says, and the flanks where the tails
    // stand out of the Gaussians decide. A tail half a standard deviation long is much like its line moved
    // down in energy or widened, so the scale's placement and width freedoms step aside for it.
    if (!m_tails.empty())
        MeasureDetectorTail(calibrationFrom);

    const CSpectrumFit::Solution judgedFirst = m_fit.Current();
    const std::vector<char> onFirst = Enabled();
    EliminateInsignificant(data);
    if (AddLeftPeakCandidates(data, variance, tried, judgedFirst, onFirst))
        EliminateInsignificant(data);
    // A rival stood out of the fits the pile-up and the tails were modelled on: a free one would take counts
    // there that leave those models wrong once it is judged out. Now the candidate it rivals, judged, gives
    // it its place where the fit explains more so.
    if (SwapHostedRivals())
        EliminateInsignificant(data);
    Reported anode;
    m_bAnodeInSample = AnodeWithoutLeftEdges(data, anode);
    bool explained = RemoveExplained(data);
    // A candidate the forward selection passed over while an element now explained held its peak (As Kb
    // under Rn La1, which lead's L series explains) has those counts back: the candidates passed over come in
    // again as they explain what the fit leaves, and are judged as the residual's candidates are.
    for (bool again = explained; again;) {
        const std::vector<char> before = Enabled();
        PassOverExplainedPeaks();
        // The normal equations are built again only for a round that brings one in.
        if (!AnyWouldEnter())
            break;
        // Their products join the normal equations, weighed as the rest.
        std::vector<char> used = before;
        for (const Element& e : m_elements)
            if (!e.bOn && !e.bSettled) {
                for (int c : e.components)
                    used[c] = 1;
                for (int c : e.escapes)
                    used[c] = 1;
            }
        m_fit.Prepare(used);
        m_fit.Solve(before);
        SelectForward();
        if (Enabled() == before)
            break;
        EliminateInsignificant(data);
        again = RemoveExplained(data);
    }
    const std::vector<double> z = Significances();
    // And the fit explains the spectrum better with it than without it by the same margin. No fit
    // without it does better than the bound, so where that is worse by the margin (and a chi-square unit
    // for its rounding) no trial fit is needed.
    const double with = m_fit.ChiSquare();
    const std::vector<double> bounds = ChiSquareBoundsWithout();
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (!m_elements[i].bOn)
            continue;
        const double margin = kSignificance * kSignificance;
        if (!(bounds[i] - with >= margin + 1.0) && !(ChiSquareWithout(static_cast<int>(i)) - with >= margin))
            continue;
        if (!std::isfinite(z[i]))
            continue;
        if (m_elements[i].bShoulder && !(z[i] >= kShoulderSignificance))
            continue;
        double total = 0.0;
        for (size_t k = 0; k < m_elements[i].components.size(); ++k)
            total += m_fit.Amount(m_elements[i].components[k]) * m_elements[i].counts[k];
        reported.push_back({m_elements[i].nZ, total, z[i], OwnPeakSignificance(static_cast<int>(i), z[i]),
                            m_elements[i].dPrincipalEnergy});
    }
    // The trial fits above leave the fit as they found it: judged again only when an element left.
    if (explained ? AnodeWithoutLeftEdges(data, anode) : m_bAnodeInSample)
        reported.push_back(anode);
    return reported;
}
