#include "platform/bus/BusDispatcher.h"

#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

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
    posts_.push_back({std::move(entries), wParam, lParam});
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
        jobs_.push_back({std::move(name), wParam, lParam, std::move(done)});
        Arm();
    }
    jobArrived_.notify_all();
}

void BusDispatcher::ServeJobs()
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job.done(BusReceivers::Run(BusReceivers::Snapshot(job.name), job.wParam, job.lParam));
    }
}

void BusDispatcher::OnWake()
{
    ServeJobs();
    std::optional<Posted> next;
    {
        std::lock_guard lock(mutex_);
        if (!posts_.empty()) {
            next = std::move(posts_.front());
            posts_.pop_front();
        }
        // Disarm only when nothing waits: while something does, the counter stays readable and the
        // event loop (or a modal loop inside the handler below) comes back for it.
        if (posts_.empty() && jobs_.empty() && armed_) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
            armed_ = false;
        }
    }
    if (next)
        BusReceivers::Run(std::move(next->entries), next->wParam, next->lParam);
}

void BusDispatcher::ServeUntil(const std::function<bool()>& finished, std::chrono::steady_clock::time_point deadline)
{
    // The reply of another program is not an event of ours: look at it every millisecond, and serve
    // the sends that reach us meanwhile, so that two programs sending to each other do not stall.
    while (!finished() && std::chrono::steady_clock::now() < deadline) {
        ServeJobs();
        std::unique_lock lock(mutex_);
        jobArrived_.wait_for(lock, std::chrono::milliseconds(1), [this] { return !jobs_.empty(); });
    }
}
