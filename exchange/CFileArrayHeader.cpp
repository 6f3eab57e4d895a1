#include "exchange/CFileArrayHeader.h"

#include "exchange/FixedText.h"

#include <ctime>

void CFileArrayHeader::SetTitle(std::string_view title) { FixedText::Set(m_title, title); }

void CFileArrayHeader::SetGroup(std::string_view group) { FixedText::Set(m_group, group); }

std::string CFileArrayHeader::GetTitle() const { return FixedText::Get(m_title); }

std::string CFileArrayHeader::GetGroup() const { return FixedText::Get(m_group); }

std::string_view CFileArrayHeader::TitleView() const { return FixedText::View(m_title); }

std::string_view CFileArrayHeader::GroupView() const { return FixedText::View(m_group); }

void CFileArrayHeader::StampTime() { m_time = static_cast<std::int32_t>(std::time(nullptr)); }
