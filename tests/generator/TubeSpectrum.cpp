#include "TubeSpectrum.h"

#include <xraylib.h>

#include <cmath>

namespace {
constexpr double kPiTube = 3.14159265358979;
constexpr double kBeWindowDensity = 1.848;   // g/cm³
}  // namespace

TubeSpectrum::TubeSpectrum(int anodeZ, double voltageKv, double takeOffDeg, double beWindowMm, double stepKeV)
    : m_z(anodeZ), m_kv(voltageKv), m_sinTakeOff(std::sin(takeOffDeg * kPiTube / 180.0)),
      // In a side-window tube the electron beam is normal to the window: electrons strike the anode face
      // at the complement of the X-ray take-off angle.
      m_sinElectron(std::sin((90.0 - takeOffDeg) * kPiTube / 180.0)), m_beMm(beWindowMm)
{
    // Bremsstrahlung: Kramers' law (E0/E - 1) per unit energy, proportional to Z, with the exponent that
    // Ebel fitted to measured tube spectra (it grows slowly with the voltage and falls with Z).
    const double x = 1.0314 - 0.0032 * m_z + 0.0047 * m_kv;
    for (double e = stepKeV / 2.0; e < m_kv; e += stepKeV) {
        const double u = m_kv / e;
        const double n = 1.35e9 * m_z * std::pow(u - 1.0, x) * stepKeV;
        m_continuum.push_back({e, n * SelfAbsorption(e, u) * WindowTransmission(e)});
    }
    // Characteristic lines: ionisations per electron from the stopping power and the backscatter loss
    // (Ebel's constants: z electrons in the (sub)shell, b its ionisation factor), the L vacancies moved
    // up by Coster-Kronig transitions, then fluorescence yield and radiative rate of each line.
    const double k = Ionisations(K_SHELL, 5.0e13, 2.0, 0.35);
    AddLines(KL1_LINE, KP5_LINE, K_SHELL, k, m_lines);
    // The L subshells hold 2, 2 and 4 electrons of the shell's 8.
    const double l1 = Ionisations(L1_SHELL, 6.9e13, 2.0, 0.25);
    const double l2 = Ionisations(L2_SHELL, 6.9e13, 2.0, 0.25) + CosKronTransProb(m_z, FL12_TRANS, nullptr) * l1;
    const double l3 = Ionisations(L3_SHELL, 6.9e13, 4.0, 0.25) + CosKronTransProb(m_z, FL13_TRANS, nullptr) * l1 +
                      CosKronTransProb(m_z, FL23_TRANS, nullptr) * l2;
    AddLines(L1L2_LINE, L1P5_LINE, L1_SHELL, l1, m_lines);
    AddLines(L2L3_LINE, L3M1_LINE + 1, L2_SHELL, l2, m_lines);
    AddLines(L3M1_LINE, L3P5_LINE, L3_SHELL, l3, m_lines);
}

std::vector<Ray> TubeSpectrum::MLines() const
{
    // The M subshells hold 2, 2, 4, 4 and 6 electrons; with no fit of M lines of their own, the L shell's
    // constants stand for them. Coster-Kronig transitions move the vacancies up to M4 and M5, whose
    // lines (Ma, Mb) a heavy anode emits at 1.5-3.5 keV.
    constexpr int kSubshells = 5;
    const int shells[kSubshells] = {M1_SHELL, M2_SHELL, M3_SHELL, M4_SHELL, M5_SHELL};
    const double electrons[kSubshells] = {2.0, 2.0, 4.0, 4.0, 6.0};
    const int firstLine[kSubshells] = {M1N1_LINE, M2N1_LINE, M3N1_LINE, M4N1_LINE, M5N1_LINE};
    const int lastLine[kSubshells] = {M1P5_LINE, M2P5_LINE, M3P5_LINE, M4P5_LINE, M5P5_LINE};
    std::vector<Ray> lines;
    double m[kSubshells] = {};
    for (int i = 0; i < kSubshells; ++i) {
        m[i] = Ionisations(shells[i], 6.9e13, electrons[i], 0.25);
        for (int j = 0; j < i; ++j)
            m[i] += CosKronTransProb(m_z, MCosterKronig(j, i), nullptr) * m[j];
        AddLines(firstLine[i], lastLine[i], shells[i], m[i], lines);
    }
    return lines;
}

// The Coster-Kronig transition from subshell M(from + 1) to M(to + 1), from < to.
int TubeSpectrum::MCosterKronig(int from, int to)
{
    static constexpr int kTransitions[4][5] = {{0, FM12_TRANS, FM13_TRANS, FM14_TRANS, FM15_TRANS},
                                               {0, 0, FM23_TRANS, FM24_TRANS, FM25_TRANS},
                                               {0, 0, 0, FM34_TRANS, FM35_TRANS},
                                               {0, 0, 0, 0, FM45_TRANS}};
    return kTransitions[from][to];
}

// Mean depth of X-ray generation (g/cm²): a fraction of the electron range that depends on the
// backscatter coefficient of the anode and the overvoltage.
double TubeSpectrum::MeanDepth(double overvoltage) const
{
    const double a = AtomicWeight(m_z, nullptr);
    const double j = 0.0135 * m_z;   // mean ionisation energy, keV
    const double range = a / m_z * (0.787e-5 * std::sqrt(j) * std::pow(m_kv, 1.5) + 0.735e-6 * m_kv * m_kv);
    const double lz = std::log(double(m_z));
    const double m = 0.1382 - 0.9211 / std::sqrt(double(m_z));
    // Backscatter coefficient of the anode (Hunger and Kuechler's fit in Z and voltage).
    const double eta = std::pow(m_kv, m) * (0.1904 - 0.2236 * lz + 0.1292 * lz * lz - 0.01491 * lz * lz * lz);
    const double lu = std::log(std::max(overvoltage, 1.0 + 1e-9));
    return range * (0.49269 - 1.0987 * eta + 0.78557 * eta * eta) * lu /
           (0.70256 - 1.09865 * eta + 1.0046 * eta * eta + lu);
}

// Absorption in the anode of photons made around the mean depth, leaving at the take-off angle.
double TubeSpectrum::SelfAbsorption(double energyKeV, double overvoltage) const
{
    const double chi = CS_Total(m_z, energyKeV, nullptr) * m_sinElectron / m_sinTakeOff;
    const double t = 2.0 * chi * MeanDepth(overvoltage);
    return t > 1e-12 ? (1.0 - std::exp(-t)) / t : 1.0;
}

double TubeSpectrum::WindowTransmission(double energyKeV) const
{
    return std::exp(-CS_Total(4, energyKeV, nullptr) * kBeWindowDensity * m_beMm * 0.1);
}

double TubeSpectrum::Ionisations(int shell, double constant, double z, double b) const
{
    const double edge = EdgeEnergy(m_z, shell, nullptr);
    if (!(edge > 0.0) || edge >= m_kv)
        return 0.0;
    const double u = m_kv / edge;
    const double lu = std::log(u);
    const double j = 0.0135 * m_z;
    const double stopping = z * b / m_z * (u * lu + 1.0 - u) *
                            (1.0 + 16.05 * std::sqrt(j / edge) * (std::sqrt(u) * lu + 2.0 * (1.0 - std::sqrt(u))) /
                                       (u * lu + 1.0 - u));
    const double backscatter = 1.0 - 0.0081517 * m_z + 3.613e-5 * m_z * m_z + 0.009583 * m_z * std::exp(-u) +
                               0.001141 * m_kv;
    return constant * stopping * backscatter;
}

void TubeSpectrum::AddLines(int firstLine, int lastLine, int shell, double vacancies, std::vector<Ray>& out) const
{
    const double edge = EdgeEnergy(m_z, shell, nullptr);
    if (!(vacancies > 0.0) || !(edge > 0.0))
        return;
    const double u = m_kv / edge;
    const double yield = FluorYield(m_z, shell, nullptr);
    for (int line = firstLine; line >= lastLine; --line) {
        const double rate = RadRate(m_z, line, nullptr);
        const double e = LineEnergy(m_z, line, nullptr);
        if (!(rate > 0.0) || !(e > 0.0))
            continue;
        out.push_back({e, vacancies * yield * rate * SelfAbsorption(e, u) * WindowTransmission(e)});
    }
}
