// Posting between two programs on one data folder: this program (the shell) posts a message to tqMath
// (tx_bus_peer), which posts one back. Run under dbus-run-session.
//   BM_RoundTrip    one message there and back, waiting for each answer: the latency (report the median
//                   with --benchmark_repetitions, or read the percentiles counted here)
//   BM_Throughput   a burst of posts, all answers awaited: messages handled per second each way
//   BM_Snapshot     making a post office (its list of the programs on the bus)
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "platform/bus/DBusMessageBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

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
        QDeadlineTimer deadline(10000);
        while (answers < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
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
BENCHMARK(BM_RoundTrip)->Iterations(5000)->UseRealTime();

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

}  // namespace
