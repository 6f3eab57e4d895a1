#pragma once

#include "GeneratorSetup.h"
#include "LabSamples.h"

#include <vector>

// A measurement condition as an operator sets it: tube anode and voltage, the energy scale of the channels,
// the detector's resolution, the count rate (and with it the dead time and pile-up) and the path. The setup
// carries the scale (zeroKeV, gainKeV, quadKeV) and the resolution (fwhmAtMnKaKeV) the analysis is given.
struct GeneratorCondition {
    const char* name;
    GeneratorSetup setup;

    // The setup for one sample: light elements are measured in vacuum whatever the condition's path, and
    // the sample's live time is kept.
    GeneratorSetup For(const LabSample& sample) const
    {
        GeneratorSetup s = setup;
        s.vacuum = s.vacuum || sample.vacuum;
        s.liveTimeS = sample.liveTimeS;
        return s;
    }
};

// The conditions laboratories measure under: 30, 40 and 50 kV; 10, 20 and 40 eV channels, linear and
// quadratic scales; 125 to 200 eV at Mn Ka; dead time from none to 30 %; air and vacuum; Rh, Mo, W and Ag
// anodes. The first is the setup's default.
const std::vector<GeneratorCondition>& OperatorConditions();

// Further settings (other anodes, 15 and 60 kV, extreme sampling of the peaks, no dead time, a zero offset
// and a scale bent the other way) for checking that the analysis holds beyond the conditions above.
const std::vector<GeneratorCondition>& ExtraConditions();
