#include "exchange/CFileArray.h"
#include "exchange/CKlmItem.h"
#include "exchange/SharedFileNames.h"

#include "DataFolderFixture.h"

#include <gtest/gtest.h>

namespace {

using CKlmItemTest = DataFolderFixture;

// A stored record of 2 bytes fills the low half of each number; the high half starts at 0.
TEST_F(CKlmItemTest, ShortStoredRecordsLeaveTheRestZero)
{
    const unsigned char records[] = {0x1A, 0x00, 0xFF, 0x7F};
    WriteBytes(File("CKlmFileArray"), ImageBuilder().Prefix(2, 2).Bytes(records, sizeof records).Get());
    CFileArray<CKlmItem> klm;
    klm.SetName(SharedFileNames::kKlmFileArray);
    ASSERT_EQ(klm.Load(), IoStatus::Ok);
    ASSERT_EQ(klm.GetSize(), 2);
    EXPECT_EQ(klm[0].m_z, 26);
    EXPECT_EQ(klm[1].m_z, 0x7FFF);
}

} // namespace
