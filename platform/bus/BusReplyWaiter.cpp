#include "platform/bus/BusReplyWaiter.h"

BusReplyWaiter::BusReplyWaiter(std::function<void()> wake) : wake_(std::move(wake)) {}

BusReplyWaiter::~BusReplyWaiter()
{
    for (auto& worker : workers_) {
        {
            std::lock_guard lock(worker->mutex);
            worker->quit = true;
        }
        worker->changed.notify_all();
        worker->thread.join();
    }
}

void BusReplyWaiter::Watch(const QDBusPendingCall& call)
{
    if (depth_ == workers_.size()) {
        workers_.push_back(std::make_unique<Worker>());
        Worker* worker = workers_.back().get();
        worker->thread = std::thread([this, worker] { Run(*worker); });
    }
    Worker& worker = *workers_[depth_++];
    {
        std::lock_guard lock(worker.mutex);
        worker.call = call;
    }
    worker.changed.notify_all();
}

void BusReplyWaiter::Release()
{
    if (depth_ == 0)
        return;
    Worker& worker = *workers_[--depth_];
    std::unique_lock lock(worker.mutex);
    worker.changed.wait(lock, [&] { return !worker.call; });
}

void BusReplyWaiter::Run(Worker& worker)
{
    std::unique_lock lock(worker.mutex);
    for (;;) {
        worker.changed.wait(lock, [&] { return worker.call || worker.quit; });
        if (!worker.call)
            return;
        QDBusPendingCall call = *worker.call;
        lock.unlock();
        call.waitForFinished();
        wake_();
        lock.lock();
        worker.call.reset();
        worker.changed.notify_all();
    }
}
