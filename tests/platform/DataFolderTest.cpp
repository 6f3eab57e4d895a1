/*
 * Checks that the data folder comes from an environment variable or else a folder under home, that
 * names map to .sav files there, and that names leaving the folder are refused.
 */
#include "platform/DataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(DataFolder, EnvironmentChoosesFolderElseHome)
{
    ::setenv("TELLARIX_FILES", "/tmp/tx-data", 1);
    EXPECT_EQ(DataFolder::Path(), "/tmp/tx-data");
    EXPECT_EQ(DataFolder::FileFor("CConfigInfoArray"), "/tmp/tx-data/CConfigInfoArray.sav");
    ::setenv("TELLARIX_FILES", "", 1);
    ::setenv("HOME", "/home/op", 1);
    // An empty variable is treated like an unset one, so the path falls back to the home
    // directory.
    EXPECT_EQ(DataFolder::Path(), "/home/op/TellarixFiles");
}

TEST(DataFolder, NamesThatLeaveTheFolderAreInvalid)
{
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "../x"})
        EXPECT_FALSE(DataFolder::IsValidName(bad)) << bad;
    for (const char* good : {"CElementArray", "CSpectrumArchive_bad", "Проба"})
        EXPECT_TRUE(DataFolder::IsValidName(good)) << good;
}
