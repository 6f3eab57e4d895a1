/*
 * Sets and reads the fixed title and group texts, stamps the save time, and tests an open file for
 * a damaged short header length.
 */
#include "exchange/CFileArrayHeader.h"

#include "exchange/FixedText.h"
#include "platform/LockedFile.h"

#include <ctime>

void CFileArrayHeader::SetTitle(std::string_view title) { FixedText::Set(m_title, title); }

void CFileArrayHeader::SetGroup(std::string_view group) { FixedText::Set(m_group, group); }

std::string CFileArrayHeader::GetTitle() const { return FixedText::Get(m_title); }

std::string CFileArrayHeader::GetGroup() const { return FixedText::Get(m_group); }

std::string_view CFileArrayHeader::TitleView() const { return FixedText::View(m_title); }

std::string_view CFileArrayHeader::GroupView() const { return FixedText::View(m_group); }

void CFileArrayHeader::StampTime() { m_time = static_cast<std::int32_t>(std::time(nullptr)); }

bool CFileArrayHeader::LengthIsDamaged(LockedFile& file, std::int32_t length)
{
    const std::int32_t whole = static_cast<std::int32_t>(sizeof(CFileArrayHeader));
    // A full 68-byte length claims no older header, so nothing is read.
    if (length >= whole)
        return false;
    const auto position = file.Position();
    if (!position)
        return false;
    std::int32_t words[2] = {0, 0};
    // For length 32, one word is read at the current position and the other 36 bytes on, where a
    // whole header would end.
    const std::int64_t at[2] = {*position, *position + (whole - length)};
    for (int i = 0; i < 2; ++i) {
        const auto got = file.ReadAt(at[i], &words[i], sizeof words[i]);
        // A failed or short read keeps the length: only two full words can condemn it.
        if (!got || *got < sizeof words[i])
            return false;
    }
    return LengthIsDamaged(length, words[0], words[1]);
}
