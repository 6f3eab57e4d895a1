#include "GeneratorCondition.h"

#include "PulseProcessor.h"

namespace {

struct Counting {
    double deadTimeUs;
    bool paralysable;
    double pileUpUs;
    double deadFraction;   // the input rate is set to reach it
};

GeneratorSetup Setup(int anodeZ, double kv, double zero, double gain, double quad, double fwhm, bool vacuum,
                     Counting counting)
{
    GeneratorSetup s;
    s.anodeZ = anodeZ;
    s.voltageKv = kv;
    s.zeroKeV = zero;
    s.gainKeV = gain;
    s.quadKeV = quad;
    s.fwhmAtMnKaKeV = fwhm;
    s.vacuum = vacuum;
    s.deadTimeUs = counting.deadTimeUs;
    s.paralysable = counting.paralysable;
    s.pileUpUs = counting.pileUpUs;
    s.countRate = PulseProcessor::InputRateFor(counting.deadFraction, counting.deadTimeUs, counting.paralysable);
    return s;
}

}  // namespace

// A pulse processor trades resolution for speed: the long shaping that gives 125 eV leaves each pulse dead
// for several microseconds and resolves pile-up only down to a few tenths of one; the short shaping of a
// 180-200 eV setting is dead for a microsecond and takes 300 000 photons a second. A quadratic term of
// 1-2e-7 keV/channel² bends the scale by 0.4-0.6 keV at its end, as a slightly non-linear amplifier does.
const std::vector<GeneratorCondition>& OperatorConditions()
{
    static const std::vector<GeneratorCondition> conditions = {
        {"Rh 40 kV 20 eV 140 eV", GeneratorSetup{}},
        {"Rh 30 kV 10 eV quadratic 125 eV 5 % dead",
         Setup(45, 30.0, -0.015, 0.01, 1.5e-7, 0.125, false, {8.0, true, 0.4, 0.05})},
        {"Rh 50 kV 40 eV 180 eV 30 % dead vacuum",
         Setup(45, 50.0, 0.0, 0.04, 0.0, 0.18, true, {1.0, true, 0.1, 0.30})},
        {"Mo 50 kV 20 eV quadratic 160 eV 15 % dead",
         Setup(42, 50.0, 0.01, 0.02, 1.0e-7, 0.16, false, {2.0, false, 0.2, 0.15})},
        {"W 40 kV 40 eV 200 eV 25 % dead",
         Setup(74, 40.0, -0.05, 0.04, 0.0, 0.20, false, {1.0, true, 0.1, 0.25})},
        {"Ag 30 kV 10 eV 150 eV 10 % dead vacuum",
         Setup(47, 30.0, 0.0, 0.01, 0.0, 0.15, true, {4.0, false, 0.3, 0.10})},
    };
    return conditions;
}

// Settings an operator also meets that the conditions above leave out, for checking the analysis beyond
// them: the light anodes (Cr, Cu) whose own K lines fall among the transition metals and whose lines
// excite nothing above them; a soft 15 kV beam in vacuum for the light elements, where no anode K line
// and little continuum reaches the heavy elements' K shells; 60 kV with 40 eV channels and 40 % dead, the
// range and the pile-up of a hard high-rate setting; the narrowest peaks on the coarsest channels (125 eV
// on 40 eV, three channels a peak); the broadest on the finest (200 eV on 10 eV) from an ideal counter at
// a low rate, so with few counts; and a zero offset of four channels with a scale bending the other way.
const std::vector<GeneratorCondition>& ExtraConditions()
{
    static const std::vector<GeneratorCondition> conditions = {
        {"Cr 30 kV 20 eV 140 eV 10 % dead", Setup(24, 30.0, 0.0, 0.02, 0.0, 0.14, false, {2.0, true, 0.2, 0.10})},
        {"Cu 40 kV 20 eV 150 eV 20 % dead", Setup(29, 40.0, -0.02, 0.02, 0.0, 0.15, false, {1.0, true, 0.1, 0.20})},
        {"Rh 15 kV 10 eV 130 eV 5 % dead vacuum",
         Setup(45, 15.0, 0.0, 0.01, 0.0, 0.13, true, {8.0, true, 0.4, 0.05})},
        {"W 60 kV 40 eV 170 eV 40 % dead", Setup(74, 60.0, 0.0, 0.04, 0.0, 0.17, false, {1.0, true, 0.1, 0.40})},
        {"Rh 40 kV 40 eV 125 eV 5 % dead", Setup(45, 40.0, -0.03, 0.04, 0.0, 0.125, false, {8.0, true, 0.4, 0.05})},
        {"Mo 30 kV 10 eV 200 eV 0 % dead 5000/s",
         [] {
             GeneratorSetup s = Setup(42, 30.0, 0.0, 0.01, 0.0, 0.20, false, {1.0, true, 0.0, 0.0});
             s.deadTimeUs = 0.0;
             s.countRate = 5000.0;
             return s;
         }()},
        {"Ag 40 kV 20 eV zero 4 ch negative quadratic 145 eV 15 % dead",
         Setup(47, 40.0, 0.08, 0.02, -1.5e-7, 0.145, false, {2.0, false, 0.2, 0.15})},
    };
    return conditions;
}
