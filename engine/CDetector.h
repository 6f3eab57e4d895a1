#pragma once

#include "engine/CIdentificationSetup.h"
#include "exchange/IoStatus.h"
#include "physics/CElement.h"
#include "physics/CEnergyScale.h"

#include <span>
#include <string>
#include <vector>

// The semiconductor (silicon) detector: turns modelled line and continuum intensities into the
// spectrum it records (resolution, peak shape, efficiency, sum and escape peaks, tail and shelf).
class CSpectrum;

class CDetector {
public:
    // One line of a model spectrum: its energy (keV) and intensity.
    struct LineValue {
        double dEnergy = 0.0;
        double dIntensity = 0.0;
    };

    CDetector();

    // The record's FWHM (keV) at its peak energy (keV; 0: Mn Ka).
    void SetResolution(double dReferenceEnergy, double dFwhm);
    // FWHM (keV) at E (keV) by the resolution law through that width, never below one channel's width (the gain), so it
    // never becomes 0 or NaN at low energies or for a small stored FWHM.
    double Resolution(double dEnergy) const;
    CEnergyScale Scale() const { return {m_dZero, m_dGain, m_dQuad}; }
    double Energy(double dChannel) const { return Scale().Energy(dChannel); }

    // Kernel sets for n channels, each channel's Gaussian of the resolution at its energy; set 2 is
    // twice as wide. Channels beyond the first n record nothing.
    void SetKernels1(int nChannels);
    void SetKernels2(int nChannels);
    void Convolve1(std::span<double> values) const;
    void Convolve2(std::span<double> values) const;

    // Silicon absorption efficiency (and the Si escape share) on the channel grid / at the given line
    // energies.
    void SetChannelEnergies(int nChannels);
    void ApplyEfficiency(std::span<double> values) const;
    void ApplyLineEfficiency(std::span<const double> energies, std::span<double> values) const;
    double Efficiency(double dEnergy) const;

    // Adds a line of the given intensity to the channel values, shared between the two channels whose
    // centres enclose its energy so that its centroid stays where it is; within the outer half of an end
    // channel, into that channel. A line outside every channel is not in the spectrum; only its Si escape
    // peak is, where that falls on the scale (the flank of a line a few widths beyond the end is lost).
    void PlaceLine(double dEnergy, double dIntensity, std::span<double> values) const;
    // What the detector records of the channel intensities of lines and coherent scatter (first) and
    // of incoherent scatter (second, twice as wide): both convolved, summed into out, then efficiency,
    // escape peaks, tail and shelf. Linear in its input: the record of a sum is the sum of the records.
    void Record(std::span<double> first, std::span<double> second, std::span<double> out) const;
    // Channels of the efficiency grid (SetChannelEnergies).
    int ChannelCount() const { return static_cast<int>(m_channelEfficiency.size()); }

    void CalcSumPeaks(std::span<const LineValue> lines, std::span<double> values, double dRateFactor);
    void AddEscapePeaks(std::span<double> values) const;
    void AddTail(std::span<double> values) const;
    void AddShelf(std::span<double> values) const;

    // Summed intensity of the given lines strictly inside (lo, hi) keV, at least 0.1 keV and not 0,
    // times the efficiency at the window centre; 0 when lo > hi.
    double CalcPeaksArea(std::span<const LineValue> lines, double dLow, double dHigh) const;

    // Pearson correlation of two arrays; 0 when undefined.
    static double Correlation(std::span<const double> x, std::span<const double> y);

    // Identification of every mode of the spectrum as the peaks-search request makes it
    // (CMaterial::IdentifyModes with the setup's anode and resolution): the elements found among the
    // candidates (Z) replace "CElementArray", each once, with the mode that shows it best, the fit's
    // counts there and the window of one FWHM about its principal line. A spectrum without modes
    // leaves the list as it is; so does one in which nothing is found (IoStatus::Empty, said as
    // kNothingFound).
    static constexpr const char* kNothingFound =
        "Элементы не найдены: в спектре нет линий элементов от Na до U. Список элементов не изменён.";
    // Elements whose line the spectrum window's edge cuts are listed not determined, and pNotice, when
    // given, receives the operator's words for them (CWindowEdgeCut); empty when there are none.
    IoStatus FindPeaksAndIdentify(const CSpectrum& spectrum, const std::vector<int>& candidates,
                                  const CIdentificationSetup& setup, std::string* pNotice = nullptr);

    double m_dTimeScale = 0.0;
    double m_dDetectorThroughput = 0.0;  // maximum count rate
    double m_dThickness = 0.0;           // crystal thickness, mm
    double m_dTailAmplitude = 0.0;
    double m_dTailSlope = 0.0;
    double m_dShelfFactor = 0.0;
    double m_dTime = 0.0;                // s
    double m_dZero = 0.0;                // keV
    double m_dGain = 0.02;               // keV per channel
    double m_dQuad = 0.0;                // keV per channel squared

private:
    // Whether the energy lies within the borders of one of the first n channels.
    bool OnScale(double dEnergy, int nChannels) const;
    // Shares an intensity between the two channels around a fractional channel inside the values.
    static void Share(double dChannel, double dIntensity, std::span<double> values);
    void PlaceOffScaleEscape(double dEnergy, double dIntensity, std::span<double> values) const;

    // One half-kernel per channel, from its centre out to 6 sigma, summing to one over both sides.
    struct KernelSet {
        struct Key {
            int nChannels = 0;
            double dGain = 0.0, dZero = 0.0, dQuad = 0.0, dFwhm = 0.0, dReferenceEnergy = 0.0;
            bool operator==(const Key&) const = default;
        };
        Key key;
        std::vector<std::vector<double>> kernels;
    };
    void MakeKernels(KernelSet& set, int nChannels, double dWidthFactor) const;
    static void Convolve(const KernelSet& set, std::span<double> values);
    // Adds the convolved values to out.
    static void ConvolveInto(const KernelSet& set, std::span<const double> values, std::span<double> out);
    // The channel that channel c's escape peak falls into on n channels, -1 for none.
    int EscapeChannel(int nChannel, int nChannels) const;

    // What the scale and the crystal give each channel: its efficiency, its escape peak's channel and
    // share.
    struct ChannelTables {
        struct Key {
            int nChannels = -1;
            double dGain = 0.0, dZero = 0.0, dQuad = 0.0, dThickness = 0.0;
            bool operator==(const Key&) const = default;
        };
        Key key;
        std::vector<int> escapeTo;
        std::vector<double> escapeShare;
    };

    double m_dFwhm = 0.0;                // keV at the reference energy
    double m_dReferenceEnergy = 0.0;     // keV; 0: Mn Ka
    CElement m_crystal;                  // silicon
    KernelSet m_kernels1;
    KernelSet m_kernels2;
    std::vector<double> m_channelEfficiency;
    ChannelTables m_channels;
};
