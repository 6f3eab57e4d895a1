#include "engine/SpectrumRecordCheck.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Writing a count clamps an infinite value to the float range: a stored extreme is an overflow.
bool IsCount(float value)
{
    return std::isfinite(value) && std::fabs(value) < FLT_MAX;
}

std::string CountFault(const CSpectrumItem& record)
{
    for (int ch = 0; ch < record.m_nChannels; ++ch)
        if (!IsCount(record.m_fCounts[ch]))
            return "в канале " + std::to_string(ch) + " не число";
    return {};
}

std::string ScaleFault(const CSpectrumItem& record)
{
    if (!std::isfinite(record.m_dZero) || !std::isfinite(record.m_dGain) || !std::isfinite(record.m_dQuad))
        return "коэффициенты шкалы энергий не числа";
    // Energies must grow from the first channel to the last: a scale that stands still or turns back
    // gives two channels one energy, and no window can be placed on it.
    const CEnergyScale scale = record.Scale();
    if (!(scale.Width(0) > 0.0) || !(scale.Width(record.m_nChannels - 1) > 0.0))
        return "шкала энергий не возрастает по каналам (линейный коэффициент " + Number(record.m_dGain) +
               " кэВ/канал, квадратичный " + Number(record.m_dQuad) + " кэВ/канал²)";
    return {};
}

// A time of 0 is a record that does not say it (the intensities per second refuse it where they need
// it); a negative one, or one that is no number, is no time at all.
std::string TimeFault(const CSpectrumItem& record)
{
    if (!std::isfinite(record.m_dRealTime) || !std::isfinite(record.m_dLiveTime))
        return "время измерения не число";
    if (record.m_dRealTime < 0.0 || record.m_dLiveTime < 0.0)
        return "время измерения отрицательно (" + Number(record.m_dRealTime) + " с, живое " +
               Number(record.m_dLiveTime) + " с)";
    return {};
}

std::string ConditionFault(const CSpectrumItem& record)
{
    if (!std::isfinite(record.m_dVoltage) || record.m_dVoltage < 0.0 || !std::isfinite(record.m_dCurrent) ||
        record.m_dCurrent < 0.0)
        return "напряжение или ток трубки не заданы";
    return {};
}

}  // namespace

namespace SpectrumRecordCheck {

std::string Fault(const CSpectrumItem& record)
{
    if (record.m_nChannels < 1 || record.m_nChannels > CSpectrumItem::kChannels)
        return "число каналов " + std::to_string(record.m_nChannels) + ", допустимо от 1 до " +
               std::to_string(CSpectrumItem::kChannels);
    if (std::string fault = CountFault(record); !fault.empty())
        return fault;
    // A mode that was never measured holds no counts and carries no real scale, time or conditions:
    // a multi-mode file keeps such records beside the measured ones.
    if (std::none_of(record.m_fCounts, record.m_fCounts + record.m_nChannels, [](float v) { return v > 0.0f; }))
        return {};
    for (const auto check : {ScaleFault, TimeFault, ConditionFault})
        if (std::string fault = check(record); !fault.empty())
            return fault;
    return {};
}

}  // namespace SpectrumRecordCheck
