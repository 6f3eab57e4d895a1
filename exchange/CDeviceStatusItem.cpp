/*
 * Copies the device status record field by field, keeps its status text in a fixed array through
 * FixedText, and maps the environment code to a list index.
 */
#include "exchange/CDeviceStatusItem.h"

#include <algorithm>

#include "exchange/FixedText.h"

// m_nWord480, the reserved gaps and the 992-byte tail are not assigned, so a copy-constructed item
// keeps them at their zero defaults rather than the source's values.
CDeviceStatusItem& CDeviceStatusItem::operator=(const CDeviceStatusItem& other)
{
    m_nWord0 = other.m_nWord0;
    m_nTube = other.m_nTube;
    m_dVoltage = other.m_dVoltage;
    m_dCurrent = other.m_dCurrent;
    m_nFilter = other.m_nFilter;
    m_dRealTime = other.m_dRealTime;
    m_dLiveTime = other.m_dLiveTime;
    m_dInputRate = other.m_dInputRate;
    m_dOutputRate = other.m_dOutputRate;
    m_dValue64 = other.m_dValue64;
    m_dValue72 = other.m_dValue72;
    m_nWord80 = other.m_nWord80;
    m_bFlag84 = other.m_bFlag84;
    m_nEnvironment = other.m_nEnvironment;
    m_dDetectorHV = other.m_dDetectorHV;
    m_bFlag104 = other.m_bFlag104;
    m_nWord108 = other.m_nWord108;
    m_nWord112 = other.m_nWord112;
    std::copy(std::begin(other.m_dValues120), std::end(other.m_dValues120), m_dValues120);
    std::copy(std::begin(other.m_dValues200), std::end(other.m_dValues200), m_dValues200);
    std::copy(std::begin(other.m_dValues328), std::end(other.m_dValues328), m_dValues328);
    FixedText::Copy(m_szStatusText, other.m_szStatusText);
    m_dDeadTime = other.m_dDeadTime;
    m_dDetectorTemp = other.m_dDetectorTemp;
    m_bDetectorReady = other.m_bDetectorReady;
    m_dTubeOilTemp = other.m_dTubeOilTemp;
    m_dValue512 = other.m_dValue512;
    return *this;
}

std::string CDeviceStatusItem::GetStatusText() const { return FixedText::Get(m_szStatusText); }

void CDeviceStatusItem::SetStatusText(std::string_view text) { FixedText::Set(m_szStatusText, text); }

std::optional<int> CDeviceStatusItem::EnvironmentIndex() const
{
    // Codes 1 to 3 map to indices 0 to 2: 2 (vacuum) gives 1, while 0, a negative code or 4 and
    // above give no index.
    if (m_nEnvironment < 1 || m_nEnvironment > 3)
        return std::nullopt;
    return m_nEnvironment - 1;
}
