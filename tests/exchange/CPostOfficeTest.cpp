#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/ProgramTable.h"
#include "platform/InMemoryMessageBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The shell (this program) and, on the same bus, the other three programs and a stranger; the device
// program joined with its name in capitals.
class PostOfficeTest : public ::testing::Test {
protected:
    PostOfficeTest()
    {
        Add(shell);
        for (const auto& [name, pid] : std::vector<std::pair<std::string, std::uint32_t>>{
                 {"tqMath", 2}, {"TQDEVICE", 3}, {"tqMCA", 4}, {"tqMathX", 5}}) {
            others.push_back(std::make_unique<InMemoryMessageBus>(shell, name, pid));
            Add(*others.back());
        }
    }

    void Add(InMemoryMessageBus& bus)
    {
        const std::string program = bus.Peers().back().program;
        for (const unsigned id : {tqMultiSpectrumChangedMsg, tqSaveDataMsg, TellarixEndSpectrumModel})
            bus.Handle(std::string(*MessageTable::NameOf(id)), [this, program](std::int32_t, std::int32_t) {
                got.insert(program);
                return 0;
            });
    }

    std::set<std::string> PumpAll()
    {
        shell.DeliverPosted();
        for (auto& b : others)
            b->DeliverPosted();
        return std::exchange(got, {});
    }

    InMemoryMessageBus shell{"Tellarix", 1};
    std::vector<std::unique_ptr<InMemoryMessageBus>> others;
    std::set<std::string> got;
};

using Names = std::set<std::string>;

}  // namespace

TEST_F(PostOfficeTest, MaskSelectsProgramsByNameWithoutRegardToCase)
{
    const Names four{"Tellarix", "tqMath", "TQDEVICE", "tqMCA"};
    const struct {
        int mask;
        bool bAll;
        Names expected;
    } cases[] = {
        {0, false, {}},
        {1, false, {"Tellarix"}},
        {2, false, {"tqMath"}},
        {4, false, {"TQDEVICE"}},
        {8, false, {"tqMCA"}},
        {15, false, four},
        {0xFFF0, false, {}},  // bits above 3 select nothing
        {-1, false, four},
        {0, true, {"Tellarix", "tqMath", "TQDEVICE", "tqMCA", "tqMathX"}},  // every program on this bus
    };
    for (const auto& c : cases) {
        CPostOffice office(&shell);
        office.PostToAll(tqMultiSpectrumChangedMsg, 0, 0, c.bAll, c.mask);
        EXPECT_EQ(PumpAll(), c.expected) << "mask " << c.mask << " bAll " << c.bAll;
        office.SendToAll(tqSaveDataMsg, 0, 0, c.bAll, c.mask);
        EXPECT_EQ(std::exchange(got, {}), c.expected) << "send, mask " << c.mask << " bAll " << c.bAll;
    }
}

TEST_F(PostOfficeTest, SendersOwnCopyWaitsUntilTheSendingHandlerReturns)
{
    int order = 0, copyRanAt = -1, handlerEndedAt = -1;
    shell.Handle("tqCalcConcDoneMsg", [&](std::int32_t, std::int32_t) {
        CPostOffice(&shell).PostToAll(tqLoadDataMsg, 0, 2, false, 15);
        handlerEndedAt = ++order;
        return 0;
    });
    shell.Handle("tqLoadDataMsg", [&](std::int32_t, std::int32_t lParam) {
        EXPECT_EQ(lParam, 2);
        copyRanAt = ++order;
        return 0;
    });
    CPostOffice(&shell).SendToAll(tqCalcConcDoneMsg, 0, 1, false, 1);
    EXPECT_EQ(copyRanAt, -1);
    shell.DeliverPosted();
    EXPECT_EQ(handlerEndedAt, 1);
    EXPECT_EQ(copyRanAt, 2);
}

TEST_F(PostOfficeTest, ReachesOnlyTheProgramsOfItsSnapshot)
{
    CPostOffice office(&shell);
    InMemoryMessageBus later(shell, "tqMath", 6);
    later.Handle("tqMultiSpectrumChangedMsg", [this](std::int32_t, std::int32_t) {
        got.insert("later");
        return 0;
    });
    others.pop_back();  // tqMathX ends after the snapshot: no delivery, no failure
    office.PostToAll(tqMultiSpectrumChangedMsg, 0, 0, true, 15);
    later.DeliverPosted();
    EXPECT_EQ(PumpAll(), (Names{"Tellarix", "tqMath", "TQDEVICE", "tqMCA"}));

    CPostOffice fresh(&shell);
    fresh.PostToAll(tqMultiSpectrumChangedMsg, 0, 0, false, 2);
    later.DeliverPosted();
    EXPECT_EQ(PumpAll(), (Names{"tqMath", "later"}));
    EXPECT_EQ(fresh.Processes().size(), 5u);  // later joined, tqMathX left
}

TEST_F(PostOfficeTest, HungProgramIsSkippedAndReportedWhileTheOthersAreServed)
{
    others[0]->SetHung(true);  // tqMath
    EXPECT_EQ(CPostOffice(&shell).SendToAll(tqSaveDataMsg, 0, 0, false, 15), BusSendStatus::TimedOut);
    EXPECT_EQ(std::exchange(got, {}), (Names{"Tellarix", "TQDEVICE", "tqMCA"}));
    others[0]->SetHung(false);
    EXPECT_EQ(CPostOffice(&shell).SendToAll(tqSaveDataMsg, 0, 0, false, 15), BusSendStatus::Ok);
}

TEST_F(PostOfficeTest, SendForResultReturnsTheLastHandlersResult)
{
    others[0]->Handle("tqGetVersionMsg", [](std::int32_t, std::int32_t) { return MessageTable::VersionAnswer; });
    EXPECT_EQ(CPostOffice(&shell).SendForResult(tqGetVersionMsg, 0, 0, 2), 1004003);
    EXPECT_EQ(CPostOffice(&shell).SendForResult(tqGetVersionMsg, 0, 0, 4), std::nullopt);  // nobody handles it
}

TEST_F(PostOfficeTest, ServerPrivateMessagesNeverLeaveTheProgram)
{
    CPostOffice(&shell).PostToAll(TellarixEndSpectrumModel, 0, 0, true, 15);
    EXPECT_EQ(PumpAll(), (Names{"Tellarix"}));
}

TEST_F(PostOfficeTest, UnregisteredIdsAndAMissingBusDeliverNothing)
{
    CPostOffice(&shell).PostToAll(0xC000 + 500, 0, 0, true, 15);
    CPostOffice(&shell).PostToAll(42, 0, 0, true, 15);
    EXPECT_EQ(PumpAll(), Names{});

    ASSERT_EQ(MessageBus::Installed(), nullptr);
    CPostOffice none;
    EXPECT_TRUE(none.Processes().empty());
    none.PostToAll(tqMultiSpectrumChangedMsg, 0, 0, true, 15);
    EXPECT_EQ(none.SendToAll(tqSaveDataMsg, 0, 0, true, 15), BusSendStatus::Ok);
    EXPECT_EQ(PumpAll(), Names{});

    MessageBus::Install(&shell);
    CPostOffice installed;
    installed.PostToAll(tqMultiSpectrumChangedMsg, 0, 0, false, 2);
    MessageBus::Install(nullptr);
    EXPECT_EQ(PumpAll(), Names{"tqMath"});
}

TEST_F(PostOfficeTest, ParametersKeepTheirSign)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> seen;
    others[0]->Handle("tqSetCurrConditionMsg", [&](std::int32_t w, std::int32_t l) {
        seen.emplace_back(w, l);
        return 0;
    });
    CPostOffice office(&shell);
    office.PostToAll(tqSetCurrConditionMsg, -1, INT32_MIN, false, 2);
    office.PostToAll(tqSetCurrConditionMsg, INT32_MAX, -1, false, 2);
    others[0]->DeliverPosted();
    EXPECT_EQ(seen, (std::vector<std::pair<std::int32_t, std::int32_t>>{{-1, INT32_MIN}, {INT32_MAX, -1}}));
}

TEST(ProgramTable, NamesMatchUpperCasedWithOrWithoutTheExeEnding)
{
    EXPECT_TRUE(ProgramTable::Matches(0, "TELLARIX.EXE"));
    EXPECT_TRUE(ProgramTable::Matches(0, "tellarix"));
    EXPECT_TRUE(ProgramTable::Matches(1, "TqMath.exe"));
    EXPECT_TRUE(ProgramTable::Matches(3, "TQMCA"));
    EXPECT_FALSE(ProgramTable::Matches(1, "tqMathX"));
    EXPECT_FALSE(ProgramTable::Matches(1, "tqMat"));
    EXPECT_FALSE(ProgramTable::Matches(2, ".exe"));
    EXPECT_FALSE(ProgramTable::Matches(4, "Tellarix"));
}
