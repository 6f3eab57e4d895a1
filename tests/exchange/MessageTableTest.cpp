#include "exchange/MessageTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(MessageTable, HoldsTheSharedNamesInRegistrationOrderWithoutDuplicates)
{
    EXPECT_EQ(MessageTable::SharedNames.size(), 116u);
    EXPECT_EQ(MessageTable::SharedNames.front(), "tqShellComboBoxSelChanged");
    EXPECT_EQ(MessageTable::SharedNames.back(), "tqScanPointSelectedMsg");
    std::set<std::string_view> all(MessageTable::SharedNames.begin(), MessageTable::SharedNames.end());
    all.insert(MessageTable::PrivateNames.begin(), MessageTable::PrivateNames.end());
    EXPECT_EQ(all.size(), 120u);
}

TEST(MessageTable, IdsCountFromC000InTableOrderAndMapBackToTheirNames)
{
    for (std::size_t i = 0; i < MessageTable::SharedCount; ++i) {
        const unsigned id = 0xC000 + static_cast<unsigned>(i);
        EXPECT_EQ(MessageTable::Find(MessageTable::SharedNames[i]), id);
        EXPECT_EQ(MessageTable::NameOf(id), MessageTable::SharedNames[i]);
        EXPECT_TRUE(MessageTable::IsShared(id));
    }
    EXPECT_EQ(tqShellComboBoxSelChanged, 0xC000u);
    EXPECT_EQ(tqCalcConcFPMsg, 0xC000u + 21);
    EXPECT_EQ(tqGetVersionMsg, 0xC000u + 51);
    EXPECT_EQ(WM_dvclStartMeasure, 0xC000u + 74);
    EXPECT_EQ(tqScanPointSelectedMsg, 0xC000u + 115);
}

TEST(MessageTable, ServerPrivateNamesFollowTheTableAndAreNotShared)
{
    EXPECT_EQ(TellarixEndCalcConditions, 0xC000u + 116);
    EXPECT_EQ(TellarixEndFundamentalParameters, 0xC000u + 119);
    EXPECT_FALSE(MessageTable::IsShared(TellarixEndSpectrumModel));
    EXPECT_EQ(MessageTable::NameOf(TellarixEndElementIntensivity), "TellarixEndElementIntensivity");
}

TEST(MessageTable, UnknownNamesAndIdsHaveNoEntry)
{
    for (const char* name : {"", "tqcalcconcfpmsg", "tqCalcConcFPMsg ", "WM_USER", "tqCalcConcFP"})
        EXPECT_FALSE(MessageTable::Find(name)) << name;
    for (const unsigned id : {0u, 0xBFFFu, 0xC000u + 120, 0xFFFFFFFFu})
        EXPECT_FALSE(MessageTable::NameOf(id)) << id;
}

TEST(MessageTable, NamesNeitherProgramUsesAreRegisteredAllTheSame)
{
    const char* unused[] = {
        "tqSetMeasureRepeatMsg",
        "tqCalcConcMsg",
        "tqRunCircleMeasureMsg",
        "tqRunStreamMeasureMsg",
        "tqSelectedStandardChangedMsg",
        "tqSetVacuumMsg",
        "tqSetVacuumDoneMsg",
        "tqToolBarLoadOrSaveMsg",
        "tqDeviceThreadExitMsg",
        "tqBeginBoardMeasureMsg",
        "tqEndBoardMeasureMsg",
        "tqEndDeviceProgrammMsg",
        "tqUpdateInfoMsg",
        "WM_dvclConnectionTest",
        "WM_dvclStartMeasure",
        "WM_dvclBreakMeasure",
        "WM_dvclWriteDeviceStatus",
        "WM_dvclWriteSpectrum",
        "WM_dvclConnectionConfirm",
        "WM_dvclStartMeasureReady",
        "WM_dvclBreakMeasureReady",
        "WM_dvclReadDeviceStatus",
        "WM_dvclReadSpectrum",
        "WM_dvclDeviceError",
        "tqSaveMoveDriverInfoMsg",
        "tqLoadMoveDriverInfoMsg",
        "tqMoveDriverCommandMsg",
        "tqMoveDriverReadyMsg",
        "tqSaveMoveDriverStatusMsg",
        "tqLoadMoveDriverStatusMsg",
        "tqMoveSampleMsg",
        "tqMoveSampleAbsMsg",
        "tqStartNextTaskMsg",
        "tqWriteDiafragmaSizeMsg",
        "tqReadDiafragmaSizeMsg",
        "tqSetFilterMsg",
        "tqWriteFilterMsg",
        "tqReadFilterMsg",
        "tqSetPositionMsg",
        "tqWritePositionMsg",
        "tqSetLEDMsg",
        "tqSetVoltageCurrentMsg",
        "tqSetDevicePowerOnMsg",
        "tqSetDevicePowerOffMsg",
        "tqSetFocusMsg",
        "tqScanNewMsg",
        "tqScanChangeMsg",
        "tqScanPointSelectedMsg"};
    EXPECT_EQ(std::size(unused), 48u);
    for (const char* name : unused)
        EXPECT_TRUE(MessageTable::Find(name).has_value()) << name;
}
