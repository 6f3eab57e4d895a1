/*
 * Wraps an owned CElement: Initialize builds one for z and caches its number and symbol.
 */
#include "controls/CKlmElement.h"

void CKlmElement::Initialize(int z)
{
    auto element = std::make_unique<CElement>();
    element->Initialize(z);
    m_pElement = std::move(element);
    m_nZ = static_cast<std::int16_t>(m_pElement->Number());
    m_strSymbol = std::string(m_pElement->GetSymbol());
}

double CKlmElement::LineEnergy(int line) const
{
    return m_pElement->Line(line)->Energy();
}

double CKlmElement::LineIntensity(int line) const
{
    // Turns the element's relative intensity into percent.
    return m_pElement->Line(line)->RelIntensity() * 100.0;
}
