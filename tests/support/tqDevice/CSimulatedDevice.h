#pragma once

#include "physics/CEnergyScale.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The simulated instrument of the multi-process tests: it measures record 0 of
// "CMeasureConditionsFileArray" on the spectrometer model of a fixed sample, writes the growing spectrum
// into "CSpectrumFileArray" and the state into "CDeviceStatusFileArray", and answers as the device program
// does. Time runs `speed` times faster than the clock.
class CSimulatedDevice : public QObject {
public:
    enum class Fault { None, Error, Silent };

    struct Settings {
        std::vector<std::pair<int, double>> composition;  // (Z, mass percent)
        unsigned seed = 1;
        double speed = 1.0;
        Fault fault = Fault::None;
        std::string logPath;  // every message received and posted, one a line
        std::string samplePath;  // read again at each measurement: the sample the operator put in
        // The detector's own energy scale, fixed as the hardware's is: a calibration must find it, not
        // move it. Without one each measurement takes the configuration's.
        std::optional<CEnergyScale> scale;
    };

    // "zero;gain;quad" (keV, keV per channel, keV per channel squared); nothing for another text.
    static std::optional<CEnergyScale> ParseScale(const std::string& text);

    // "Fe=70;Cr=18;Ni=10;Mn=2" (mass percent); an empty text gives the stainless steel.
    static std::vector<std::pair<int, double>> ParseComposition(const std::string& text);

    explicit CSimulatedDevice(Settings settings);
    ~CSimulatedDevice() override;

    void Register();

private:
    static constexpr int kStepMs = 50;

    void Log(const std::string& line);
    void Post(const char* name, std::int32_t w, std::int32_t l, int mask);
    void OnRunning();
    void OnStep();
    void Finish();
    void WriteStatus();
    bool ModelRates();

    Settings m_settings;
    std::mt19937 m_rng;
    std::FILE* m_log = nullptr;
    QTimer m_timer;
    std::vector<double> m_rates;   // counts per second of each of the 2048 channels
    std::vector<double> m_counts;  // counted so far
    double m_dPreset = 0.0;        // live-time preset, s
    double m_dLive = 0.0;
    double m_dDead = 0.0;          // fraction
    bool m_bRunning = false;
    int m_nPosition = 1;
    int m_nFilter = 1;
    double m_dVoltage = 0.0;
    double m_dCurrent = 0.0;
    int m_nTube = 1;
};
