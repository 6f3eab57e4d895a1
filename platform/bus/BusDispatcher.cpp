#include "platform/bus/BusDispatcher.h"

#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

BusDispatcher::BusDispatcher()
{
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        std::perror("message bus: eventfd");  // posted messages would never be handled
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnWake(); });
}

BusDispatcher::~BusDispatcher()
{
    notifier_.reset();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool BusDispatcher::OnGuiThread() const
{
    return QThread::currentThread() == thread();
}

void BusDispatcher::Arm()
{
    if (armed_ || wakeFd_ < 0)
        return;
    const std::uint64_t one = 1;
    // Cannot fail short of 2^64 - 1 unread wake-ups; the counter is read back to 0 below.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    armed_ = true;
}

void BusDispatcher::Post(const std::string& name, std::int32_t wParam, std::int32_t lParam)
{
    auto entries = BusReceivers::Snapshot(name);
    if (entries.empty())
        return;
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(entries), {}, wParam, lParam, {}});
    Arm();
}

void BusDispatcher::Send(std::string name, std::int32_t wParam, std::int32_t lParam, Done done)
{
    if (OnGuiThread()) {
        done(BusReceivers::Run(BusReceivers::Snapshot(name), wParam, lParam));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({{}, std::move(name), wParam, lParam, std::move(done)});
        ++sendsQueued_;
        Arm();
    }
    sendArrived_.notify_all();
}

void BusDispatcher::RunItem(Item& item)
{
    if (item.done)
        item.done(BusReceivers::Run(BusReceivers::Snapshot(item.name), item.wParam, item.lParam));
    else
        BusReceivers::Run(std::move(item.entries), item.wParam, item.lParam);
}

void BusDispatcher::OnWake()
{
    // A bounded batch per wake-up keeps the other events of the loop going under a flood of messages.
    for (int budget = 256; budget > 0; --budget) {
        std::optional<Item> next;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                next = std::move(queue_.front());
                queue_.pop_front();
                if (next->done)
                    --sendsQueued_;
            }
            // Disarm only when nothing waits (a wait for a reply may have taken the sends already):
            // while something does, the counter stays readable and the event loop, or a modal loop
            // inside the handler below, comes back for it.
            if (queue_.empty() && armed_) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
                armed_ = false;
            }
        }
        if (!next)
            return;
        RunItem(*next);
    }
}

void BusDispatcher::ServeSends()
{
    for (;;) {
        Item send;
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(queue_.begin(), queue_.end(), [](const Item& i) { return bool(i.done); });
            if (it == queue_.end())
                return;
            send = std::move(*it);
            queue_.erase(it);
            --sendsQueued_;
        }
        RunItem(send);
    }
}

void BusDispatcher::ServeUntil(const std::function<bool()>& finished, std::chrono::steady_clock::time_point deadline)
{
    // Sleep until a send reaches us (served at once, so that two programs sending to each other do
    // not stall) or the reply is in: whoever makes `finished` true calls WakeWaiter after it.
    while (!finished() && std::chrono::steady_clock::now() < deadline) {
        ServeSends();
        std::unique_lock lock(mutex_);
        sendArrived_.wait_until(lock, deadline, [&] { return sendsQueued_ > 0 || finished(); });
    }
}

void BusDispatcher::WakeWaiter()
{
    {
        // Taken and dropped: a waiter between its look at `finished` and its sleep cannot miss this.
        std::lock_guard lock(mutex_);
    }
    sendArrived_.notify_all();
}
