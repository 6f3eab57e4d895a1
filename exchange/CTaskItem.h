#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// One row of the task list, a sample to measure: record of "CTaskFileArray" and of the task archive
// (652 bytes, a file format). Stage positions and the diaphragm are in tenths.
// The assignment carries both texts (bounded) and every field up to byte 559 but the gap at 523.
struct CTaskItem {
    char m_szMethodName[256] = {};
    char m_szSampleName[256] = {};
    std::int32_t m_nPosition = 0;
    std::int32_t m_nRepeat = 1;
    std::uint8_t m_bStoreResult = 0;
    std::uint8_t m_bStoreSpectrum = 0;
    std::uint8_t m_bPrint = 0;
    std::uint8_t m_gap523 = 0;
    std::int32_t m_nWords[6] = {};  // task words 1 to 6, kept and copied
    std::int32_t m_nStageX = 0;
    std::int32_t m_nStageY = 0;
    std::int32_t m_nDiaphragm = 0;
    std::uint8_t m_reserved560[92] = {};

    CTaskItem() = default;
    CTaskItem(const CTaskItem& other) { *this = other; }
    CTaskItem& operator=(const CTaskItem& other);

    // Texts keep at most 255 characters.
    void SetMethodName(std::string_view name);
    std::string GetMethodName() const;
    void SetSampleName(std::string_view name);
    std::string GetSampleName() const;
};

static_assert(sizeof(CTaskItem) == 652);
static_assert(std::is_standard_layout_v<CTaskItem>);
static_assert(offsetof(CTaskItem, m_szMethodName) == 0);
static_assert(offsetof(CTaskItem, m_szSampleName) == 256);
static_assert(offsetof(CTaskItem, m_nPosition) == 512);
static_assert(offsetof(CTaskItem, m_nRepeat) == 516);
static_assert(offsetof(CTaskItem, m_bStoreResult) == 520);
static_assert(offsetof(CTaskItem, m_bStoreSpectrum) == 521);
static_assert(offsetof(CTaskItem, m_bPrint) == 522);
static_assert(offsetof(CTaskItem, m_gap523) == 523);
static_assert(offsetof(CTaskItem, m_nWords) == 524);
static_assert(offsetof(CTaskItem, m_nStageX) == 548);
static_assert(offsetof(CTaskItem, m_nStageY) == 552);
static_assert(offsetof(CTaskItem, m_nDiaphragm) == 556);
static_assert(offsetof(CTaskItem, m_reserved560) == 560);
