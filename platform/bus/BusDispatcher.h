#pragma once

#include "platform/bus/BusReceivers.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// Runs the program's handlers on the GUI thread (the thread it lives in): posted messages as Qt events,
// so that modal loops handle them too, and synchronous sends from other threads or programs from a queue
// of their own, which the GUI thread also serves while it waits for a reply of another program.
class BusDispatcher : public QObject {
public:
    using Done = std::function<void(std::optional<std::int32_t> lastResult)>;

    // Queues the message for the receivers registered now. Any thread.
    void Post(const std::string& name, std::int32_t wParam, std::int32_t lParam);
    // Runs the handlers on the GUI thread and calls `done` there; from the GUI thread itself, at once.
    void Send(std::string name, std::int32_t wParam, std::int32_t lParam, Done done);
    // Runs queued sends until `finished` holds or the deadline passes. GUI thread.
    void ServeUntil(const std::function<bool()>& finished, std::chrono::steady_clock::time_point deadline);

    bool OnGuiThread() const;

protected:
    bool event(QEvent* e) override;

private:
    struct Job {
        std::string name;
        std::int32_t wParam;
        std::int32_t lParam;
        Done done;
    };

    void ServeQueued();

    std::atomic<int> queuedPosts_{0};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Job> jobs_;
};
