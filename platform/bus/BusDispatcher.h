#pragma once

#include "platform/bus/BusReceivers.h"

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Runs the program's handlers on the GUI thread (the thread it is made on). Posted messages and
// synchronous sends from other threads or programs wait in one queue of its own, in arrival order; an
// event counter wakes the GUI thread's event loop, modal loops included, and stays readable while
// anything waits, so that a handler that runs a modal loop still sees the messages behind its own. While
// the GUI thread waits for another program's reply it serves the sends only, ahead of the posts, as a
// program waiting in a send does.
class BusDispatcher : public QObject {
public:
    using Done = std::function<void(std::optional<std::int32_t> lastResult)>;

    BusDispatcher();
    ~BusDispatcher() override;

    // Queues the message for the receivers registered now (a receiver made later does not see it).
    // Any thread.
    void Post(const std::string& name, std::int32_t wParam, std::int32_t lParam);
    // Runs the handlers on the GUI thread and calls `done` there; from the GUI thread itself, at once.
    void Send(std::string name, std::int32_t wParam, std::int32_t lParam, Done done);
    // Serves queued sends until `finished` holds or the deadline passes, sleeping in between: a send
    // arriving or WakeWaiter wakes it. `finished` is also asked under the queue's lock. GUI thread.
    void ServeUntil(const std::function<bool()>& finished, std::chrono::steady_clock::time_point deadline);
    // Tells ServeUntil that what it waits for may have come (a reply, from the thread that saw it).
    // Any thread.
    void WakeWaiter();

    bool OnGuiThread() const;

private:
    // A posted message carries the receivers of its posting; a send finds them when it runs and
    // reports through `done`.
    struct Item {
        std::vector<BusReceivers::Entry> entries;
        std::string name;
        std::int32_t wParam = 0;
        std::int32_t lParam = 0;
        Done done;
    };

    void Arm();     // with mutex_ held
    void OnWake();  // runs the waiting items, oldest first
    void ServeSends();
    static void RunItem(Item& item);

    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::mutex mutex_;  // guards queue_, sendsQueued_ and armed_
    std::condition_variable sendArrived_;
    std::deque<Item> queue_;
    int sendsQueued_ = 0;
    bool armed_ = false;  // the counter is readable
};
