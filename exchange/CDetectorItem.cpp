/*
 * Copies one detector record field by field and keeps its element symbol in a fixed four-byte
 * array through FixedText, which bounds the text to that array.
 */
#include "exchange/CDetectorItem.h"

#include "exchange/FixedText.h"

// Only the named fields are assigned; the reserved bytes at 4 and 20 and the 120-byte tail keep
// the target's values, so a copy-constructed item has them at their zero defaults.
CDetectorItem& CDetectorItem::operator=(const CDetectorItem& other)
{
    m_nDetectorType = other.m_nDetectorType;
    m_dArea = other.m_dArea;
    FixedText::Copy(m_szElement, other.m_szElement);
    m_dThickness = other.m_dThickness;
    m_dCountRate = other.m_dCountRate;
    m_dPeakEnergy = other.m_dPeakEnergy;
    m_dPeakResolution = other.m_dPeakResolution;
    m_dShelfCoeff = other.m_dShelfCoeff;
    m_dSumPeaks = other.m_dSumPeaks;
    m_dTailDecay = other.m_dTailDecay;
    m_dSampleDistance = other.m_dSampleDistance;
    m_dTakeOffAngle = other.m_dTakeOffAngle;
    m_dBeWindow = other.m_dBeWindow;
    m_dWindowOffset = other.m_dWindowOffset;
    m_dDeadLayer = other.m_dDeadLayer;
    return *this;
}

void CDetectorItem::SetElement(std::string_view symbol) { FixedText::Set(m_szElement, symbol); }

std::string CDetectorItem::GetElement() const { return FixedText::Get(m_szElement); }
