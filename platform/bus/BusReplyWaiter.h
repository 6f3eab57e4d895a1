#pragma once

#include <QDBusPendingCall>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Sleeps in the bus's blocking wait for a reply on a thread of its own and calls `wake` once the reply
// is in, so that the GUI thread can sleep until either that reply or a send for it arrives (a reply is
// no event of the GUI thread's). One thread per depth of nested waits (a handler served during a wait
// may send in turn), made when first needed and kept: a send costs no thread start.
class BusReplyWaiter {
public:
    explicit BusReplyWaiter(std::function<void()> wake);
    ~BusReplyWaiter();
    BusReplyWaiter(const BusReplyWaiter&) = delete;
    BusReplyWaiter& operator=(const BusReplyWaiter&) = delete;

    // Starts watching the call. Calls pair with Release, innermost first. One thread (the GUI's).
    void Watch(const QDBusPendingCall& call);
    // Ends the innermost watch; returns once its thread has let go of the call (at the latest when the
    // bus's own time-out finishes it).
    void Release();

private:
    struct Worker {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<QDBusPendingCall> call;  // set: being watched
        bool quit = false;
    };
    void Run(Worker& worker);

    std::function<void()> wake_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::size_t depth_ = 0;
};
