#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CDevice;

// One process-wide job slot of the automation objects: the model of the running job, its worker
// thread and its cancel flag. Start, Break, Progress, Complete and Stop run on the main thread; the
// worker runs only the job's calculation and then posts the completion to the main thread.
//   idle -> preparing (inside Start) -> running -> ended (completion posted) -> idle (Complete)
class CJobSlot {
public:
    // Hands fn to the main thread; it may drop fn (the program is ending): Stop then releases the job.
    using Post = std::function<void(std::function<void()>)>;
    // Preparation on the main thread; false: the job runs but writes nothing back (its input is missing).
    using Prepare = std::function<bool(CDevice&)>;
    using Work = std::function<void(CDevice&)>;
    // Write-back on the main thread; not called for a cancelled job.
    using Finish = std::function<void(CDevice&)>;

    explicit CJobSlot(Post post);
    ~CJobSlot();
    CJobSlot(const CJobSlot&) = delete;
    CJobSlot& operator=(const CJobSlot&) = delete;

    bool IsBusy() const { return m_pDevice != nullptr; }
    // False, with nothing started, while the slot is taken or when no model could be made; a model
    // that cannot be made or a thread that cannot start leaves the slot free.
    bool Start(std::unique_ptr<CDevice> device, const Prepare& prepare, Work work, Finish finish);
    // Cancels the job at any stage, preparation included; the flag is never cleared for this job.
    void Break();
    bool IsCancelled() const { return m_bCancel.load(); }
    // Percent of the running job; 0 when idle.
    double Progress() const;
    // The completion handler: joins the ended worker, writes back unless cancelled, frees the slot.
    // Does nothing when the slot is idle.
    void Complete();
    // Shut-down: cancels, joins the worker and releases the model without writing anything.
    void Stop();

private:
    void Release();

    Post m_post;
    std::unique_ptr<CDevice> m_pDevice;  // written on the main thread only
    std::thread m_worker;
    Finish m_finish;
    bool m_bWrite = true;
    bool m_bPreparing = false;
    bool m_bStopped = false;
    std::uint64_t m_nJob = 0;  // a completion posted for an earlier job is ignored
    std::atomic<bool> m_bCancel{false};
};
