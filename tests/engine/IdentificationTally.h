#pragma once

#include "GeneratorCondition.h"
#include "LabSamples.h"
#include "engine/CIdentificationSetup.h"
#include "physics/CSpectrumItem.h"

#include <set>
#include <vector>

// Identification of the generator's spectra under one operator condition, tallied over five noise seeds
// per sample: a table of found, missed and false elements is printed as it goes.
struct IdentificationTally {
    // How far the energy scale a spectrum states is off the one it was measured with, as a spectrometer's
    // scale drifts between calibrations: E_stated = offset + (1 + gain) E_true.
    struct ScaleError {
        double offsetKeV = 0.0;
        double gain = 0.0;
    };

    int expected = 0, found = 0, falseElements = 0, spectra = 0;

    // Every sample under the condition. An element of 1 % or more from sodium up has a line in the
    // measured range and is sought. The anode's scattered lines are in every spectrum: reporting the
    // anode is not counted as false.
    static IdentificationTally Of(const GeneratorCondition& condition, const std::vector<LabSample>& samples);
    // The same with each spectrum analysed with its scale misstated by the error.
    static IdentificationTally Of(const GeneratorCondition& condition, const std::vector<LabSample>& samples,
                                  ScaleError error);
    // The spectrum stating the scale off by the error.
    static CSpectrumItem Misstated(CSpectrumItem spectrum, ScaleError error);
    // The elements the peaks-search request's path reports on one counted spectrum of the sample.
    static std::set<int> Found(const GeneratorCondition& condition, const LabSample& sample, unsigned seed);
    // The elements the peaks-search request's path reports on a spectrum measured under the setup: the
    // anode, the scatter angle, the tube's take-off and the detector's resolution known.
    static std::set<int> Reported(const CSpectrumItem& spectrum, const GeneratorSetup& setup);
    // What the identification knows of the spectrometer of the setup.
    static CIdentificationSetup Device(const GeneratorSetup& setup);
};
