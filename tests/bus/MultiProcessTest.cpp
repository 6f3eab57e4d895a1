#include "BusTestSupport.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "platform/bus/DBusMessageBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One tx_bus_peer process and the lines it has printed.
class Peer {
public:
    Peer(const std::filesystem::path& folder, const QString& program, const QStringList& extra = {})
    {
        const char* build = std::getenv("TX_BUILD_DIR");
        process_.setProgram(QString::fromUtf8(build ? build : ".") + QStringLiteral("/tests/support/tx_bus_peer"));
        process_.setArguments(QStringList{QStringLiteral("--program"), program, QStringLiteral("--folder"),
                                          QString::fromStdString(folder.string())} +
                              extra);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }

    ~Peer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(2000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }

    bool Ready() { return WaitFor("ready", 60000).has_value(); }
    void Command(const std::string& line) { process_.write((line + "\n").c_str()); }

    // The first line from `from` on that starts with `prefix`, waiting for it up to `ms`.
    std::optional<std::string> WaitFor(const std::string& prefix, int ms = 60000, std::size_t from = 0)
    {
        std::optional<std::string> found;
        (void)QTest::qWaitFor(
            [&] {
                Read();
                for (std::size_t i = from; i < lines_.size() && !found; ++i)
                    if (lines_[i].starts_with(prefix))
                        found = lines_[i];
                return found.has_value();
            },
            ms);
        return found;
    }

    // The received messages of one name, as "W L".
    std::vector<std::string> Got(const std::string& name)
    {
        Read();
        std::vector<std::string> params;
        const std::string prefix = "got " + name + " ";
        for (const std::string& l : lines_)
            if (l.starts_with(prefix))
                params.push_back(l.substr(prefix.size()));
        return params;
    }

    std::size_t IndexOf(const std::string& prefix)
    {
        Read();
        const auto it = std::find_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.starts_with(prefix); });
        return static_cast<std::size_t>(it - lines_.begin());
    }

    std::size_t LineCount()
    {
        Read();
        return lines_.size();
    }

private:
    void Read()
    {
        partial_ += process_.readAllStandardOutput().toStdString();
        std::size_t nl;
        while ((nl = partial_.find('\n')) != std::string::npos) {
            lines_.push_back(partial_.substr(0, nl));
            partial_.erase(0, nl + 1);
        }
    }

    QProcess process_;
    std::string partial_;
    std::vector<std::string> lines_;
};

// This test program is the shell on a data folder of its own.
class MultiProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.Join()) << "no session bus: run under dbus-run-session"; }

    // Every earlier post of this program to the peer has been handled once a later one has (order per
    // sender). A send would do too, but the peer may block on a full output pipe while this program waits.
    void Barrier(Peer& peer, int mask)
    {
        CPostOffice(&bus).PostToAll(tqSaveDataMsg, 0, 0, false, mask);
        ASSERT_TRUE(peer.WaitFor("got tqSaveDataMsg"));
    }

    // A window of this program that handles `msg`: the parameters it has received.
    const std::vector<std::pair<int, int>>& Receive(unsigned msg)
    {
        auto& got = received[msg];
        BusReceivers::Handle(&window, msg, [&got](std::int32_t w, std::int32_t l) {
            got.emplace_back(w, l);
            return 0;
        });
        return got;
    }

    TestFolder folder;
    DBusMessageBus bus{QStringLiteral("Tellarix"), folder.Path()};
    QObject window;
    std::map<unsigned, std::vector<std::pair<int, int>>> received;
};

using Params = std::vector<std::string>;

}  // namespace

TEST_F(MultiProcess, MaskSelectsProgramsByNameWithoutRegardToCase)
{
    Peer math(folder.Path(), "TQMATH"), device(folder.Path(), "tqdevice"), stranger(folder.Path(), "tqMCAX");
    ASSERT_TRUE(math.Ready() && device.Ready() && stranger.Ready());
    CPostOffice office(&bus);
    EXPECT_EQ(office.Processes().size(), 4u);
    office.PostToAll(tqCalcConcFPMsg, 0, 1, false, 2);
    office.PostToAll(tqEjectSampleMsg, 0, 0, false, 4);
    office.PostToAll(tqExitFromShellMsg, 0, 0, true, 0);  // bAll: every program on this folder
    Barrier(math, 2);
    Barrier(device, 4);
    ASSERT_TRUE(stranger.WaitFor("got tqExitFromShellMsg"));
    EXPECT_EQ(math.Got("tqCalcConcFPMsg"), Params{"0 1"});
    EXPECT_EQ(math.Got("tqEjectSampleMsg"), Params{});
    EXPECT_EQ(device.Got("tqEjectSampleMsg"), Params{"0 0"});
    EXPECT_EQ(device.Got("tqCalcConcFPMsg"), Params{});
    EXPECT_EQ(stranger.Got("tqCalcConcFPMsg").size() + stranger.Got("tqEjectSampleMsg").size(), 0u);
    for (Peer* p : {&math, &device})
        EXPECT_EQ(p->Got("tqExitFromShellMsg"), Params{"0 0"});
}

TEST_F(MultiProcess, BroadcastToAllReachesTheSendersOwnReceiversAfterItsHandler)
{
    const auto& got = Receive(tqMultiSpectrumChangedMsg);
    Peer math(folder.Path(), "tqMath");
    ASSERT_TRUE(math.Ready());
    math.Command("post 15 tqMultiSpectrumChangedMsg 0 7");
    ASSERT_TRUE(math.WaitFor("got tqMultiSpectrumChangedMsg"));
    EXPECT_LT(math.IndexOf("posted"), math.IndexOf("got tqMultiSpectrumChangedMsg"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !got.empty(); }, 60000));
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 7}}));
}

TEST_F(MultiProcess, OrderPerSenderIsKeptOverTenThousandPosts)
{
    Peer math(folder.Path(), "tqMath");
    ASSERT_TRUE(math.Ready());
    CPostOffice office(&bus);
    constexpr int N = 10000;
    for (int i = 0; i < N; ++i)
        office.PostToAll(tqEnergyCursorChangedMsg, i, -i, false, 2);
    Barrier(math, 2);
    const Params got = math.Got("tqEnergyCursorChangedMsg");
    ASSERT_EQ(got.size(), std::size_t(N));
    for (int i = 0; i < N; ++i)
        ASSERT_EQ(got[i], std::to_string(i) + " " + std::to_string(-i)) << "at " << i;
}

TEST_F(MultiProcess, BusyReceiverLosesNothing)
{
    Peer math(folder.Path(), "tqMath", {"--busy", "tqCalcConcFPMsg=2000"});
    ASSERT_TRUE(math.Ready());
    CPostOffice office(&bus);
    office.PostToAll(tqCalcConcFPMsg, 0, 1, false, 2);
    for (int i = 0; i < 1000; ++i)
        office.PostToAll(tqSetCountConditionMsg, i, 0, false, 2);
    Barrier(math, 2);
    const Params got = math.Got("tqSetCountConditionMsg");
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_EQ(got.back(), "999 0");
    EXPECT_LT(math.IndexOf("got tqCalcConcFPMsg"), math.IndexOf("got tqSetCountConditionMsg"));
}

TEST_F(MultiProcess, ProgramStartedAfterThePostOfficeWasMadeReceivesNothingFromIt)
{
    CPostOffice early(&bus);
    Peer math(folder.Path(), "tqMath");
    ASSERT_TRUE(math.Ready());
    early.PostToAll(tqCalcConcFPMsg, 0, 1, false, 15);
    CPostOffice(&bus).PostToAll(tqCalcConcAlphaMsg, 0, 1, false, 15);
    Barrier(math, 2);
    EXPECT_EQ(math.Got("tqCalcConcFPMsg"), Params{});
    EXPECT_EQ(math.Got("tqCalcConcAlphaMsg"), Params{"0 1"});
}

TEST_F(MultiProcess, ProgramOnAnotherDataFolderReceivesNothing)
{
    TestFolder other;
    Peer elsewhere(other.Path(), "tqMath"), here(folder.Path(), "tqDevice");
    const auto ready = elsewhere.WaitFor("ready ");
    ASSERT_TRUE(ready && here.Ready());
    CPostOffice office(&bus);
    ASSERT_EQ(office.Processes().size(), 2u);  // this program and tqDevice
    office.PostToAll(tqCalcConcFPMsg, 0, 1, true, 15);
    Barrier(here, 4);
    EXPECT_EQ(here.Got("tqCalcConcFPMsg"), Params{"0 1"});
    // A post addressed to the other folder's program by its bus name is handled after anything this
    // program sent it before (order per sender): once it has arrived, a stray broadcast would have too.
    bus.Post(BusPeer{"tqMath", 0, ready->substr(6)}, "tqSaveDataMsg", 0, 0);
    ASSERT_TRUE(elsewhere.WaitFor("got tqSaveDataMsg"));
    EXPECT_EQ(elsewhere.LineCount(), 2u) << "only its ready line and the addressed post";
}

TEST_F(MultiProcess, SendReturnsOnlyAfterTheRemoteHandlerRan)
{
    Peer math(folder.Path(), "tqMath",
              {"--busy", "tqSaveDataMsg=300", "--reply", "tqGetVersionMsg=1004003"});
    ASSERT_TRUE(math.Ready());
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(CPostOffice(&bus).SendToAll(tqSaveDataMsg, 0, 0, false, 2), BusSendStatus::Ok);
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_TRUE(math.WaitFor("got tqSaveDataMsg"));
    EXPECT_EQ(CPostOffice(&bus).SendForResult(tqGetVersionMsg, 0, 0, 2), MessageTable::VersionAnswer);
}

// The handler never returns: the send coming back at all, with its status, shows the sender's own
// timeout ended the wait; the other target was served meanwhile.
TEST_F(MultiProcess, RemoteHandlerThatNeverReturnsTimesTheSenderOut)
{
    Peer math(folder.Path(), "tqMath", {"--hang", "tqSaveDataMsg"});
    Peer device(folder.Path(), "tqDevice");
    ASSERT_TRUE(math.Ready() && device.Ready());
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(CPostOffice(&bus).SendToAll(tqSaveDataMsg, 0, 0, false, 6), BusSendStatus::TimedOut);
    EXPECT_GE(t.elapsed(), 4500);
    EXPECT_TRUE(device.WaitFor("got tqSaveDataMsg")) << "the other target is still served";
}

TEST_F(MultiProcess, ParametersArriveUnchanged)
{
    Peer math(folder.Path(), "tqMath");
    ASSERT_TRUE(math.Ready());
    CPostOffice office(&bus);
    office.PostToAll(tqSetCurrConditionMsg, -1, INT32_MIN, false, 2);
    office.PostToAll(tqSetCurrConditionMsg, INT32_MIN, INT32_MAX, false, 2);
    office.SendToAll(tqSetCurrConditionMsg, INT32_MAX, -1, false, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return math.Got("tqSetCurrConditionMsg").size() == 3; }, 60000));
    EXPECT_EQ(math.Got("tqSetCurrConditionMsg"),
              (Params{"-1 -2147483648", "-2147483648 2147483647", "2147483647 -1"}));
}

TEST_F(MultiProcess, TwoProgramsSendingToEachOtherDoNotStall)
{
    const auto& got = Receive(tqLoadDataMsg);
    // tqMath's handler sends to the shell while the shell waits for it.
    Peer math(folder.Path(), "tqMath", {"--on", "tqCalcMatrixMsg=send 1 tqLoadDataMsg 5 6"});
    ASSERT_TRUE(math.Ready());
    // A stall would end in the sender's timeout: Ok says the nested send was served meanwhile.
    EXPECT_EQ(CPostOffice(&bus).SendToAll(tqCalcMatrixMsg, 0, 0, false, 2), BusSendStatus::Ok);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{5, 6}}));
    const auto sent = math.WaitFor("sent ");
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->starts_with("sent ok")) << *sent;
}

TEST_F(MultiProcess, MalformedCallsAreRefusedAndTheReceiverCarriesOn)
{
    Peer math(folder.Path(), "tqMath");
    const auto ready = math.WaitFor("ready ");
    ASSERT_TRUE(ready);
    const QString peerName = QString::fromStdString(ready->substr(6));
    QDBusConnection raw = QDBusConnection::sessionBus();
    auto call = [&](const QString& member, const QList<QVariant>& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(peerName, "/", "org.tellarix.Bus", member);
        m.setArguments(args);
        return raw.call(m, QDBus::Block, 60000);  // a bound for a hang only: the good call must not time out
    };
    // A post is answered by nothing: sent without waiting, in order with the calls.
    auto post = [&](const QList<QVariant>& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(peerName, "/", "org.tellarix.Bus", QStringLiteral("Post"));
        m.setArguments(args);
        return raw.send(m);
    };
    const QList<QList<QVariant>> bad = {
        {},
        {QStringLiteral("tqCalcConcFPMsg")},
        {QStringLiteral("tqCalcConcFPMsg"), 1, 2, 3},
        {QStringLiteral("tqNoSuchMsg"), 1, 2},
        {QStringLiteral("TellarixEndSpectrumModel"), 1, 2},  // private to the server
        {QStringLiteral("tqCalcConcFPMsg"), 1u, 2u},
        {QStringLiteral("tqCalcConcFPMsg"), qlonglong(1), 2},
        {1, 2, QStringLiteral("tqCalcConcFPMsg")},
        {QString(100000, QChar('x')), 1, 2},
    };
    for (const auto& args : bad) {
        EXPECT_EQ(call("Send", args).type(), QDBusMessage::ErrorMessage);
        post(args);
    }
    EXPECT_EQ(call("Frobnicate", {QStringLiteral("tqCalcConcFPMsg"), 1, 2}).type(), QDBusMessage::ErrorMessage);
    const QDBusMessage good = call("Send", {QStringLiteral("tqCalcConcFPMsg"), 3, 4});
    ASSERT_EQ(good.type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(math.WaitFor("got tqCalcConcFPMsg"));
    // Posts are handled in their sender's order: once a good one posted last has arrived, a refused
    // post that was queued after all would have been handled before it.
    ASSERT_TRUE(post({QStringLiteral("tqSaveDataMsg"), 5, 6}));
    ASSERT_TRUE(math.WaitFor("got tqSaveDataMsg"));
    EXPECT_EQ(math.Got("tqCalcConcFPMsg"), Params{"3 4"});
    EXPECT_EQ(math.LineCount(), 3u) << "ready, then the two good calls";
}
