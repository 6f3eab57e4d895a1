/*
 * Copies the system-settings record field by field, resets it to its member initialisers, reads
 * and writes its fixed-size text fields as strings, and maps a sample-changer position to stage
 * coordinates. Assignment copies none of the gap arrays or the reserved tail, so a target made by
 * the default constructor keeps zeros there. SetDefaults relies on that same assignment.
 */
#include "exchange/CConfigInfoItem.h"

#include "exchange/FixedText.h"

#include <algorithm>

namespace {

// Copies every element between two arrays of the same length; because the parameters are array
// references, a length mismatch fails to compile.
template <typename T, std::size_t N>
void CopyArray(T (&to)[N], const T (&from)[N])
{
    std::copy(from, from + N, to);
}

} // namespace

CConfigInfoItem& CConfigInfoItem::operator=(const CConfigInfoItem& other)
{
    // Assigning a record to itself returns at once, with nothing to copy.
    if (this == &other)
        return *this;
    m_energyZero = other.m_energyZero;
    m_energyLinear = other.m_energyLinear;
    m_selectFrom = other.m_selectFrom;
    m_selectTo = other.m_selectTo;
    m_selectLastHours = other.m_selectLastHours;
    m_lastHours = other.m_lastHours;
    // C arrays cannot be assigned, so the five text fields go through FixedText::Copy instead.
    FixedText::Copy(m_methodName, other.m_methodName);
    FixedText::Copy(m_sampleMask, other.m_sampleMask);
    FixedText::Copy(m_methodMask, other.m_methodMask);
    m_unused128 = other.m_unused128;
    m_unused136 = other.m_unused136;
    FixedText::Copy(m_deviceProgramPath, other.m_deviceProgramPath);
    FixedText::Copy(m_mathProgramPath, other.m_mathProgramPath);
    m_channelLow = other.m_channelLow;
    m_channelHigh = other.m_channelHigh;
    m_normaliseToTime = other.m_normaliseToTime;
    m_autoConcentration = other.m_autoConcentration;
    m_selectByAnalysisTime = other.m_selectByAnalysisTime;
    m_workOnline = other.m_workOnline;
    m_unused668 = other.m_unused668;
    m_unused672 = other.m_unused672;
    CopyArray(m_unused676, other.m_unused676);
    m_unused688 = other.m_unused688;
    CopyArray(m_unused692, other.m_unused692);
    m_energyQuadratic = other.m_energyQuadratic;
    m_changerField712 = other.m_changerField712;
    m_positionsPerRow = other.m_positionsPerRow;
    m_positionCount = other.m_positionCount;
    m_originX = other.m_originX;
    m_originY = other.m_originY;
    m_stepX = other.m_stepX;
    CopyArray(m_unused736, other.m_unused736);
    m_stepY = other.m_stepY;
    m_unused800 = other.m_unused800;
    CopyArray(m_unused808, other.m_unused808);
    m_unused904 = other.m_unused904;
    m_deviceModel = other.m_deviceModel;
    m_unused908 = other.m_unused908;
    CopyArray(m_unused912, other.m_unused912);
    m_unused920 = other.m_unused920;
    m_methodByName = other.m_methodByName;
    return *this;
}

void CConfigInfoItem::SetDefaults()
{
    // The defaults are the member initialisers; the gaps and the tail are left as they are.
    *this = CConfigInfoItem();
}

// Each setter writes one text field and each getter reads one, both through FixedText; how
// overlong text is handled is left to FixedText.
void CConfigInfoItem::SetMethodName(std::string_view name) { FixedText::Set(m_methodName, name); }
void CConfigInfoItem::SetSampleMask(std::string_view mask) { FixedText::Set(m_sampleMask, mask); }
void CConfigInfoItem::SetMethodMask(std::string_view mask) { FixedText::Set(m_methodMask, mask); }
void CConfigInfoItem::SetDeviceProgramPath(std::string_view path) { FixedText::Set(m_deviceProgramPath, path); }
void CConfigInfoItem::SetMathProgramPath(std::string_view path) { FixedText::Set(m_mathProgramPath, path); }
std::string CConfigInfoItem::MethodName() const { return FixedText::Get(m_methodName); }
std::string CConfigInfoItem::GetTextB() const { return FixedText::Get(m_sampleMask); }
std::string CConfigInfoItem::GetTextC() const { return FixedText::Get(m_methodMask); }
std::string CConfigInfoItem::DeviceProgramPath() const { return FixedText::Get(m_deviceProgramPath); }
std::string CConfigInfoItem::MathProgramPath() const { return FixedText::Get(m_mathProgramPath); }

CConfigInfoItem::StagePoint CConfigInfoItem::SamplePosition(int position) const
{
    // 64 bits: the geometry comes from the file, and no writer sets positions per row, so a stored
    // 0 (or less) counts as 1 rather than dividing by zero.
    const std::int64_t perRow = std::max<std::int64_t>(m_positionsPerRow, 1);
    // Position 1 becomes index 0. A position of 0 or less gives a negative index, and % and /
    // truncate toward zero. For example, index -1 with 3 per row gives column -1 and row 0.
    const std::int64_t index = static_cast<std::int64_t>(position) - 1;
    const std::int64_t column = index % perRow;
    const std::int64_t row = index / perRow;
    // The products are 64-bit, and the division by 20 truncates. With the defaults, position 5
    // gives index 4, column 1 and row 1. X is -(-220000 + 96000) / 20 = 6200, and Y is -(-320000 +
    // 96000) / 20 = 11200.
    return {-(m_originX + column * m_stepX) / 20, -(m_originY + row * m_stepY) / 20};
}
