/*
 * Assigns colour records by kind and colour alone and builds the display's default colours.
 */
#include "exchange/CInterfaceColorItem.h"

CInterfaceColorItem& CInterfaceColorItem::operator=(const CInterfaceColorItem& other)
{
    m_nKind = other.m_nKind;
    m_crColor = other.m_crColor;
    return *this;
}

std::array<CInterfaceColorItem, 6> CInterfaceColorItem::DefaultSet()
{
    // Listed in Kind order, so entry i becomes the record of kind i.
    constexpr std::uint32_t colors[6] = {0x00C0DC, 0xFFFFFF, 0xFFFFFF, 0xC8C8C8, 0xC00000, 0xC0C0C0};
    std::array<CInterfaceColorItem, 6> set;
    for (int i = 0; i < 6; ++i) {
        set[i].m_nKind = i;
        set[i].m_crColor = colors[i];
    }
    return set;
}
