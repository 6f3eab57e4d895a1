// The real tqMath on a temporary data folder with a measured spectrum and a 10-element list; this
// program, as the shell, posts tqCalcConcFPMsg and waits for tqCalcConcDoneMsg. Run under
// dbus-run-session.
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "physics/CSpectrumItem.h"
#include "platform/bus/BusReceivers.h"
#include "platform/bus/DBusMessageBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Ti .. Mo by their Ka regions (keV); the spectrum a flat background with a peak in each.
struct Line {
    const char* symbol;
    double dEnergy;
};
constexpr Line kLines[10] = {{"Ti", 4.51}, {"V", 4.95}, {"Cr", 5.41}, {"Mn", 5.90}, {"Fe", 6.40},
                             {"Co", 6.93}, {"Ni", 7.48}, {"Cu", 8.05}, {"Zn", 8.64}, {"Mo", 17.48}};

bool StoreSample()
{
    CFileArray<CElementItem> elements;
    elements.SetName("CElementArray");
    elements.SetSize(10);
    for (int i = 0; i < 10; ++i) {
        elements[i].SetSymbol(kLines[i].symbol);
        elements[i].SetName(kLines[i].symbol);
        elements[i].m_dLeftEdge = kLines[i].dEnergy - 0.1;
        elements[i].m_dRightEdge = kLines[i].dEnergy + 0.1;
        elements[i].m_nAreaKind = 0;
    }
    CFileArray<CSpectrumItem> spectrum;
    spectrum.SetName("CMultiSpectrumFileArray");
    spectrum.SetSize(1);
    CSpectrumItem& mode = spectrum[0];
    mode.m_dVoltage = 40.0;
    mode.m_dCurrent = 100.0;
    mode.m_dRealTime = mode.m_dLiveTime = 100.0;
    mode.m_nChannels = CSpectrumItem::kChannels;
    mode.m_dZero = 0.0;
    mode.m_dGain = 0.02;
    CSpectrumItem::Channels values{};
    for (int ch = 0; ch < CSpectrumItem::kChannels; ++ch) {
        double counts = 20.0;
        for (const Line& line : kLines) {
            const double d = (0.02 * ch - line.dEnergy) / 0.07;
            counts += 5000.0 * std::exp(-0.5 * d * d);
        }
        values[ch] = counts;
    }
    mode.WriteCounts(values);
    return elements.Save() == IoStatus::Ok && spectrum.Save() == IoStatus::Ok;
}

struct Setup {
    Setup()
    {
        static int argc = 1;
        static char name[] = "server_requests_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        qputenv("TELLARIX_FILES", folder.path().toUtf8());
        ok = StoreSample();
        bus = std::make_unique<DBusMessageBus>(QStringLiteral("Tellarix"), folder.path().toStdString());
        ok = ok && bus->Join();
        BusReceivers::Handle(&window, tqCalcConcDoneMsg, [this](std::int32_t w, std::int32_t) {
            ++answers;
            failed += w != 0;
            return 0;
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TELLARIX_FILES", folder.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        server.setProcessEnvironment(env);
        server.start(QStringLiteral(TX_TQMATH), {});
        ok = ok && server.waitForStarted(5000);
        office = std::make_unique<CPostOffice>(bus.get());
        // The server has joined when it answers the version.
        QDeadlineTimer deadline(10000);
        while (ok && !deadline.hasExpired()) {
            office = std::make_unique<CPostOffice>(bus.get());
            if (office->SendForResult(tqGetVersionMsg, 0, 0, 2) == 1004003)
                return;
            QThread::msleep(50);
        }
        ok = false;
    }
    ~Setup()
    {
        if (office)
            office->PostToAll(tqExitFromShellMsg, 0, 0, false, 2);
        if (!server.waitForFinished(3000))
            server.kill();
    }

    bool WaitAnswers(long count)
    {
        // The untimed wait sleeps until an event comes (the timed one returns at once when none is
        // queued, and the loop around it would spin); the limit's own timer is such an event.
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(30000);
        while (answers < count && limit.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return answers >= count;
    }

    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir folder;
    std::unique_ptr<DBusMessageBus> bus;
    QObject window;
    QProcess server;
    std::unique_ptr<CPostOffice> office;
    long answers = 0;
    long failed = 0;
    bool ok = false;
};

void BM_ConcFpRequest(benchmark::State& state)
{
    static Setup s;
    if (!s.ok) {
        state.SkipWithError("no session bus or the server did not start (run under dbus-run-session)");
        return;
    }
    for (auto _ : state) {
        s.office->PostToAll(tqCalcConcFPMsg, 0, 1, false, 2);
        if (!s.WaitAnswers(s.answers + 1)) {
            state.SkipWithError("answer lost");
            return;
        }
    }
    state.counters["failed_answers"] = static_cast<double>(s.failed);
}
BENCHMARK(BM_ConcFpRequest)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
