#pragma once

#include <cstddef>
#include <cstdint>

// One KLM marker of the spectrum display, as kept in "CKlmFileArray": the atomic number it marks.
// A file record smaller than 4 bytes leaves the rest of the number 0.
struct CKlmItem {
    std::int32_t m_z = 0;
};

static_assert(sizeof(CKlmItem) == 4);
static_assert(offsetof(CKlmItem, m_z) == 0);
