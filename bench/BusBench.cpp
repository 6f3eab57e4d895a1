// Posting between two programs on one data folder: this program (the shell) posts a message to tqMath
// (tx_bus_peer), which posts one back. Run under dbus-run-session.
//   BM_RoundTrip    one message there and back, waiting for each answer: the latency (report the median
//                   with --benchmark_repetitions, or read the percentiles counted here)
// The round trips and sends run for the library's time, not a fixed count, so that CTest's run for the
// least time is a few of them; --benchmark_min_time=2 gives the percentiles thousands of samples.
//   BM_Throughput   a burst of posts, all answers awaited: messages handled per second each way
//   BM_Snapshot     making a post office (its list of the programs on the bus)
//   BM_SendVsPlainCall  a synchronous send (CPostOffice::SendForResult, which serves the sends that
//                   reach this program while it waits) against a plain blocking QtDBus call of the same
//                   method on the same peer, taken in turn in one run: both medians and their ratio
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "platform/BusWire.h"
#include "platform/bus/DBusMessageBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

struct Setup {
    Setup()
    {
        static int argc = 1;
        static char name[] = "bus_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        bus = std::make_unique<DBusMessageBus>(QStringLiteral("Tellarix"), folder.path().toStdString());
        ok = bus->Join();
        BusReceivers::Handle(&window, tqSetCurrentKLMMsg, [this](std::int32_t, std::int32_t) {
            ++answers;
            return 0;
        });
        peer.setProgram(QStringLiteral(TX_BUS_PEER));
        peer.setArguments({"--program", "tqMath", "--folder", folder.path(), "--quiet", "--echo",
                           "tqEnergyCursorChangedMsg=tqSetCurrentKLMMsg"});
        peer.start();
        ok = ok && peer.waitForReadyRead(10000) && peer.readLine().startsWith("ready");
        office = std::make_unique<CPostOffice>(bus.get());
    }
    ~Setup()
    {
        peer.closeWriteChannel();
        peer.waitForFinished(2000);
    }

    // Runs the event loop until `count` answers have arrived in all; false after 10 s.
    bool WaitAnswers(long count)
    {
        // The untimed wait sleeps until an event comes (the timed one returns at once when none is
        // queued, and the loop around it would spin); the limit's own timer is such an event.
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(10000);
        while (answers < count && limit.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return answers >= count;
    }

    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir folder;
    std::unique_ptr<DBusMessageBus> bus;
    QObject window;
    QProcess peer;
    std::unique_ptr<CPostOffice> office;
    long answers = 0;
    bool ok = false;
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void BM_RoundTrip(benchmark::State& state)
{
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no session bus or no peer (run under dbus-run-session)");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.office->PostToAll(tqEnergyCursorChangedMsg, 1, 2, false, 2);
        if (!s.WaitAnswers(s.answers + 1)) {
            state.SkipWithError("answer lost");
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_RoundTrip)->UseRealTime();

void BM_Throughput(benchmark::State& state)
{
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no session bus or no peer (run under dbus-run-session)");
        return;
    }
    const long burst = state.range(0);
    for (auto _ : state) {
        const long target = s.answers + burst;
        for (long i = 0; i < burst; ++i)
            s.office->PostToAll(tqEnergyCursorChangedMsg, std::int32_t(i), 0, false, 2);
        if (!s.WaitAnswers(target)) {
            state.SkipWithError("answers lost");
            return;
        }
    }
    state.counters["messages_per_s"] = benchmark::Counter(double(burst) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Throughput)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Snapshot(benchmark::State& state)
{
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no session bus or no peer (run under dbus-run-session)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CPostOffice(s.bus.get()).Processes().size());
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);

void BM_SendVsPlainCall(benchmark::State& state)
{
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no session bus or no peer (run under dbus-run-session)");
        return;
    }
    const auto& processes = s.office->Processes();
    const auto server = std::find_if(processes.begin(), processes.end(),
                                     [](const CProcessEntry& e) { return e.exeFile == "TQMATH"; });
    if (server == processes.end()) {
        state.SkipWithError("the peer is not on the bus");
        return;
    }
    QDBusConnection plain = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-plain"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromStdString(server->peer.address), QString::fromLatin1(BusWire::ObjectPath),
        QString::fromLatin1(BusWire::Interface), QString::fromLatin1(BusWire::SendMember));
    call.setAutoStartService(false);
    call << QStringLiteral("tqGetVersionMsg") << 0 << 0;
    using Clock = std::chrono::steady_clock;
    std::vector<double> send, direct;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto answer = s.office->SendForResult(tqGetVersionMsg, 0, 0, 2);
        const auto t1 = Clock::now();
        const QDBusMessage reply = plain.call(call, QDBus::Block, 5000);
        const auto t2 = Clock::now();
        if (!answer || reply.type() != QDBusMessage::ReplyMessage) {
            state.SkipWithError("no answer");
            return;
        }
        send.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        direct.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    std::sort(send.begin(), send.end());
    std::sort(direct.begin(), direct.end());
    const double sendMedian = send[send.size() / 2], directMedian = direct[direct.size() / 2];
    state.counters["send_median_us"] = sendMedian;
    state.counters["plain_median_us"] = directMedian;
    state.counters["ratio"] = sendMedian / directMedian;
}
BENCHMARK(BM_SendVsPlainCall)->UseRealTime();

}  // namespace
