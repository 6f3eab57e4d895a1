#include "platform/bus/BusDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {

const QEvent::Type DeliverType = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type WakeType = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type NudgeType = static_cast<QEvent::Type>(QEvent::registerEventType());

// One posted message with the receivers that were registered when it was posted: a window made later
// does not see it, as with a window message.
class DeliverEvent : public QEvent {
public:
    DeliverEvent(std::vector<BusReceivers::Entry> entries, std::int32_t wParam, std::int32_t lParam)
        : QEvent(DeliverType), entries(std::move(entries)), wParam(wParam), lParam(lParam)
    {
    }
    std::vector<BusReceivers::Entry> entries;
    std::int32_t wParam;
    std::int32_t lParam;
};

}  // namespace

bool BusDispatcher::OnGuiThread() const
{
    return QThread::currentThread() == thread();
}

void BusDispatcher::Post(const std::string& name, std::int32_t wParam, std::int32_t lParam)
{
    auto entries = BusReceivers::Snapshot(name);
    if (entries.empty())
        return;
    ++queuedPosts_;
    QCoreApplication::postEvent(this, new DeliverEvent(std::move(entries), wParam, lParam));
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
    }
    arrived_.notify_all();
    QCoreApplication::postEvent(this, new QEvent(WakeType));
}

void BusDispatcher::ServeQueued()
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

void BusDispatcher::ServeUntil(const std::function<bool()>& finished, std::chrono::steady_clock::time_point deadline)
{
    // The reply of another program is not an event of ours: look at it every millisecond, and serve
    // the sends that reach us meanwhile, so that two programs sending to each other do not stall.
    while (!finished() && std::chrono::steady_clock::now() < deadline) {
        ServeQueued();
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::milliseconds(1), [this] { return !jobs_.empty(); });
    }
}

bool BusDispatcher::event(QEvent* e)
{
    if (e->type() == DeliverType) {
        auto* d = static_cast<DeliverEvent*>(e);
        // A handler may run a modal loop. The event loop hands out posted events only when one arrives
        // after it last did, so the posts already waiting would sit there until the loop ends: post a
        // fresh event to let the modal loop take them.
        if (--queuedPosts_ > 0)
            QCoreApplication::postEvent(this, new QEvent(NudgeType));
        BusReceivers::Run(std::move(d->entries), d->wParam, d->lParam);
        return true;
    }
    if (e->type() == NudgeType)
        return true;
    if (e->type() == WakeType) {
        ServeQueued();
        return true;
    }
    return QObject::event(e);
}
