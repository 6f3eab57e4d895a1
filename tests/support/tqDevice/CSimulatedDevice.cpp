#include "tests/support/tqDevice/CSimulatedDevice.h"

#include "engine/CDevice.h"
#include "exchange/CDeviceStatusItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CMeasureConditionsItem.h"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "physics/CElement.h"
#include "physics/CSpectrumItem.h"
#include "platform/bus/BusReceivers.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

std::vector<std::pair<int, double>> CSimulatedDevice::ParseComposition(const std::string& text)
{
    std::vector<std::pair<int, double>> out;
    std::istringstream in(text.empty() ? std::string("Fe=70;Cr=18;Ni=10;Mn=2") : text);
    std::string item;
    while (std::getline(in, item, ';')) {
        const auto eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        CElement element;
        if (!element.InitializeBySymbol(item.substr(0, eq)))
            continue;
        out.emplace_back(element.Number(), std::strtod(item.c_str() + eq + 1, nullptr));
    }
    return out;
}

std::optional<CEnergyScale> CSimulatedDevice::ParseScale(const std::string& text)
{
    CEnergyScale scale;
    char extra = 0;
    if (std::sscanf(text.c_str(), "%lf;%lf;%lf%c", &scale.dZero, &scale.dGain, &scale.dQuad, &extra) != 3 ||
        !(scale.dGain > 0.0))
        return std::nullopt;
    return scale;
}

CSimulatedDevice::CSimulatedDevice(Settings settings) : m_settings(std::move(settings)), m_rng(m_settings.seed)
{
    if (!m_settings.logPath.empty())
        m_log = std::fopen(m_settings.logPath.c_str(), "a");
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnStep(); });
}

CSimulatedDevice::~CSimulatedDevice()
{
    if (m_log)
        std::fclose(m_log);
}

void CSimulatedDevice::Log(const std::string& line)
{
    if (!m_log)
        return;
    std::fprintf(m_log, "%s\n", line.c_str());
    std::fflush(m_log);
}

void CSimulatedDevice::Post(const char* name, std::int32_t w, std::int32_t l, int mask)
{
    Log(std::string("post ") + name + " " + std::to_string(w) + " " + std::to_string(l));
    CPostOffice().PostToAll(*MessageTable::Find(name), w, l, false, mask);
}

void CSimulatedDevice::Register()
{
    const auto on = [this](const char* name, std::function<void(std::int32_t, std::int32_t)> act) {
        BusReceivers::Handle(this, *MessageTable::Find(name), [this, name, act](std::int32_t w, std::int32_t l) {
            Log(std::string("got ") + name + " " + std::to_string(w) + " " + std::to_string(l));
            if (act)
                act(w, l);
            return 0;
        });
    };
    on("tqSetCurrConditionMsg", nullptr);
    on("tqSetCountConditionMsg", nullptr);
    on("tqSpinnerDownUpMsg", nullptr);
    on("tqSetPositionAndDiafragmaMsg", nullptr);
    on("tqRunningMeasureMsg", [this](std::int32_t, std::int32_t) { OnRunning(); });
    on("tqStopMeasureMsg", [this](std::int32_t, std::int32_t) {
        m_bRunning = false;
        m_timer.stop();
    });
    on("tqSaveDeviceStatusMsg", [this](std::int32_t, std::int32_t) { WriteStatus(); });
    on("tqChangePositionMsg", [this](std::int32_t w, std::int32_t) { m_nPosition = w; });
    on("tqChangeFilterMsg", [this](std::int32_t w, std::int32_t) { m_nFilter = std::max(w, 1); });
    on("tqEjectSampleMsg", nullptr);
    // The device program ends with the shell.
    on("tqExitFromShellMsg", [](std::int32_t, std::int32_t) { QCoreApplication::quit(); });
}

bool CSimulatedDevice::ModelRates()
{
    CFileArray<CMeasureConditionsItem> conditions;
    conditions.SetName(SharedFileNames::kMeasureConditionsFileArray);
    if (conditions.Load() != IoStatus::Ok || conditions.GetSize() < 1)
        return false;
    const CMeasureConditionsItem mode = conditions[0];
    m_nTube = mode.m_nTube;
    m_dVoltage = mode.m_nVoltage;
    m_dCurrent = mode.m_nCurrent;
    m_nFilter = std::max(mode.m_nFilter, 1);
    m_dPreset = std::max(mode.m_nLiveTime, 1);
    if (!m_settings.samplePath.empty()) {
        std::ifstream in(m_settings.samplePath);
        std::string text;
        if (std::getline(in, text))
            m_settings.composition = ParseComposition(text);
    }

    CDevice device;
    device.m_sample.SetMoleculaCount(static_cast<int>(m_settings.composition.size()));
    double total = 0.0;
    for (const auto& [z, percent] : m_settings.composition)
        total += percent;
    for (size_t i = 0; i < m_settings.composition.size(); ++i) {
        CMolecula& compound = device.m_sample.Molecula(static_cast<int>(i));
        compound.SetElementCount(1);
        compound.Element(0)->Initialize(m_settings.composition[i].first);
        compound.Element(0)->m_nAtomCount = 1;
        compound.m_dConcentration = total > 0.0 ? m_settings.composition[i].second / total : 0.0;
    }
    // One second of counting: the model gives counts per second of each channel.
    CMeasureCondition condition(1, m_dVoltage, m_dCurrent, m_nFilter - 1, 1.0);
    condition.m_nAtmosphere = std::max(mode.m_nEnvironment - 1, 0);
    condition.m_nChannelCount = 2048;
    const CEnergyScale scale = m_settings.scale.value_or(CEnergyScale{device.m_params.dZero, device.m_params.dGain,
                                                                      device.m_params.dQuad});
    condition.m_dZero = scale.dZero;
    condition.m_dGain = scale.dGain;
    condition.m_dQuad = scale.dQuad;
    device.m_conditionList = {condition};
    device.CalcSpectrumModel();
    m_rates.assign(2048, 0.0);
    if (device.m_spectrum.GetModeCount() < 1)
        return false;
    const auto& y = device.m_spectrum.Item(0).m_channels;
    for (size_t c = 0; c < std::min<size_t>(y.size(), 2048); ++c)
        m_rates[c] = std::isfinite(y[c]) && y[c] > 0.0 ? y[c] : 0.0;
    return true;
}

void CSimulatedDevice::OnRunning()
{
    m_timer.stop();
    m_bRunning = false;
    if (m_settings.fault == Fault::Silent)
        return;
    if (m_settings.fault == Fault::Error || !ModelRates()) {
        Post("tqErrorMeasureMsg", 0, 0, 15);
        return;
    }
    double rate = 0.0;
    for (double r : m_rates)
        rate += r;
    m_dDead = std::min(rate * 2e-6, 0.9);  // a 2 µs dead time per count
    m_counts.assign(2048, 0.0);
    m_dLive = 0.0;
    m_bRunning = true;
    m_timer.start();
}

void CSimulatedDevice::OnStep()
{
    if (!m_bRunning)
        return;
    const double dt = std::min(kStepMs * 0.001 * m_settings.speed * (1.0 - m_dDead), m_dPreset - m_dLive);
    for (size_t c = 0; c < m_counts.size(); ++c)
        if (m_rates[c] > 0.0)
            m_counts[c] += std::poisson_distribution<long>(m_rates[c] * dt)(m_rng);
    m_dLive += dt;
    CFileArray<CSpectrumItem> spectra;
    spectra.SetName(SharedFileNames::kSpectrumFileArray);
    spectra.SetSize(1);
    CSpectrumItem& item = spectra[0];
    item.m_nChannels = 2048;
    for (int c = 0; c < 2048; ++c)
        item.m_fCounts[c] = static_cast<float>(m_counts[static_cast<size_t>(c)]);
    item.m_dLiveTime = m_dLive;
    item.m_dRealTime = m_dLive / (1.0 - m_dDead);
    item.m_dDeadTime = m_dDead * 100.0;
    spectra.Save();
    Post("tqSpectrumChangedMsg", 0, 0, 15);
    if (m_dLive >= m_dPreset - 1e-9)
        Finish();
}

void CSimulatedDevice::Finish()
{
    m_timer.stop();
    m_bRunning = false;
    Post("tqCompletedMeasureMsg", 0, 0, 15);
}

void CSimulatedDevice::WriteStatus()
{
    CFileArray<CDeviceStatusItem> status;
    status.SetName(SharedFileNames::kDeviceStatusFileArray);
    status.SetSize(1);
    CDeviceStatusItem& s = status[0];
    s.m_nTube = m_nTube;
    s.m_dVoltage = m_dVoltage;
    s.m_dCurrent = m_dCurrent;
    s.m_nFilter = m_nFilter;
    s.m_dLiveTime = m_dLive;
    s.m_dRealTime = m_dDead < 1.0 ? m_dLive / (1.0 - m_dDead) : m_dLive;
    double rate = 0.0;
    for (double r : m_rates)
        rate += r;
    s.m_dInputRate = m_bRunning ? rate : 0.0;
    s.m_dOutputRate = m_bRunning ? rate * (1.0 - m_dDead) : 0.0;
    s.m_dDeadTime = m_bRunning ? m_dDead * 100.0 : 0.0;
    s.m_dDetectorTemp = 150.0;
    s.m_bDetectorReady = 1;
    s.m_dTubeOilTemp = 35.0;
    if (status.Save() == IoStatus::Ok)
        Post("tqLoadDeviceStatusMsg", 0, 0, 15);
}
