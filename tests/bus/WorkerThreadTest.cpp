#include "BusTestSupport.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "platform/bus/DBusMessageBus.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A worker (the server's optimal-conditions thread) makes its own post office; the handlers still run
// on the GUI thread, and a send from the worker returns once they have. The bus stays inside the program: this
// is about the hand-over between threads inside the program, and the session-bus library's own threads
// are not built for ThreadSanitizer.
TEST(WorkerThread, PostsAndSendsFromAWorkerRunOnTheGuiThread)
{
    TestFolder folder;
    DBusMessageBus bus(QStringLiteral("tqMath"), folder.Path(), QString());
    QObject dialog;
    std::atomic<int> posted{0}, sent{0};
    std::atomic<bool> offGuiThread{false};
    QThread* gui = QThread::currentThread();
    BusReceivers::Handle(&dialog, tqCalcOptimalConditionsDoneMsg, [&](std::int32_t w, std::int32_t) {
        offGuiThread = offGuiThread || QThread::currentThread() != gui;
        posted += w;
        return 0;
    });
    BusReceivers::Handle(&dialog, tqSaveDataMsg, [&](std::int32_t, std::int32_t) {
        offGuiThread = offGuiThread || QThread::currentThread() != gui;
        ++sent;
        return 0;
    });

    std::atomic<bool> done{false};
    int sentSeenByWorker = -1;
    std::thread worker([&] {
        CPostOffice office(&bus);
        for (int i = 0; i < 100; ++i)
            office.PostToAll(tqCalcOptimalConditionsDoneMsg, 1, 0, false, 15);
        office.SendToAll(tqSaveDataMsg, 0, 0, false, 2);
        sentSeenByWorker = sent;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done && posted == 100; }, 60000));
    worker.join();
    EXPECT_EQ(sentSeenByWorker, 1);
    EXPECT_EQ(posted, 100);
    EXPECT_FALSE(offGuiThread);
}
