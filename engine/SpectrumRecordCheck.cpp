#include "engine/SpectrumRecordCheck.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// No detector counts faster than ten million photons a second (the fastest pulse processors pass a
// few million), and no spectrum is measured for longer than a day: a record holding more counts than
// that, or more a second of its real time, is no measurement. Beyond it the fit's sums of squares
// also lose the precision that tells a line from the counting noise.
constexpr double kMostCountsPerSecond = 1e7;
constexpr double kLongestMeasurement = 86400.0;  // s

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
    // Counts written by hand or by damage, or a subtraction that took more than the spectrum held.
    double sum = 0.0, squares = 0.0;
    for (int ch = 0; ch < record.m_nChannels; ++ch) {
        sum += record.m_fCounts[ch];
        squares += static_cast<double>(record.m_fCounts[ch]) * record.m_fCounts[ch];
    }
    if (SpectrumRecordCheck::SumsBelowZero(sum, squares))
        return "счёт спектра в сумме ниже нуля (" + Number(sum) + ")";
    if (const double total = SpectrumRecordCheck::TotalCounts(record); !SpectrumRecordCheck::Countable(total))
        return "в спектре " + Number(total) + " отсчётов, больше, чем любой детектор насчитает за сутки";
    return {};
}

// A rate beyond any detector's: a record scaled up, or one whose time was not written with its counts.
std::string RateFault(const CSpectrumItem& record)
{
    if (!(record.m_dRealTime > 0.0))
        return {};
    const double rate = SpectrumRecordCheck::TotalCounts(record) / record.m_dRealTime;
    if (rate > kMostCountsPerSecond)
        return "скорость счёта " + Number(rate) + " имп/с выше, чем у любого детектора (до 10 млн имп/с)";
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
    // The detector is live only while the clock runs: a longer live time would make the dead-time
    // correction add counts that were never lost.
    if (record.m_dRealTime > 0.0 && record.m_dLiveTime > record.m_dRealTime)
        return "живое время " + Number(record.m_dLiveTime) + " с больше реального " + Number(record.m_dRealTime) +
               " с";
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

double TotalCounts(const CSpectrumItem& record)
{
    const int n = std::clamp(record.m_nChannels, 0, CSpectrumItem::kChannels);
    double total = 0.0;
    for (int ch = 0; ch < n; ++ch)
        total += std::max(0.0, static_cast<double>(record.m_fCounts[ch]));
    return total;
}

bool SumsBelowZero(double dSum, double dSquares)
{
    constexpr double kSigmas = 3.0;
    return dSum < -kSigmas * std::sqrt(dSquares);
}

bool Countable(double dTotalCounts)
{
    return dTotalCounts <= kMostCountsPerSecond * kLongestMeasurement;
}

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
    for (const auto check : {ScaleFault, TimeFault, RateFault, ConditionFault})
        if (std::string fault = check(record); !fault.empty())
            return fault;
    return {};
}

}  // namespace SpectrumRecordCheck
