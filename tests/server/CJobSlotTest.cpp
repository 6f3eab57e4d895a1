#include "engine/CDevice.h"
#include "server/CAutomationJobs.h"
#include "server/CJobSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The main dialog's queue: workers post from their thread, the test thread runs what was posted.
class PostQueue {
public:
    CJobSlot::Post Poster()
    {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(m_mutex);
            m_posted.push_back(std::move(fn));
            m_arrived.notify_all();
        };
    }
    // Waits for one post and runs it; false when none arrives in time.
    bool RunOne(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::function<void()> fn;
        {
            std::unique_lock lock(m_mutex);
            if (!m_arrived.wait_for(lock, timeout, [this] { return !m_posted.empty(); }))
                return false;
            fn = std::move(m_posted.front());
            m_posted.erase(m_posted.begin());
        }
        fn();
        return true;
    }
    std::size_t Pending()
    {
        std::lock_guard lock(m_mutex);
        return m_posted.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::function<void()>> m_posted;
};

std::unique_ptr<CDevice> SmallDevice()
{
    return std::make_unique<CDevice>(CDeviceParams{});
}

// A calculation that stops only on the model's break flag, advancing the progress meanwhile.
void RunUntilBreak(CDevice& device)
{
    for (int i = 0; i < 5000 && !device.m_bBreak.load(); ++i) {
        device.m_dProgress.store(std::min(100.0, i * 0.1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

TEST(JobSlot, SecondStartIsRefusedUntilTheCompletionHasRun)
{
    PostQueue queue;
    CJobSlot slot(queue.Poster());
    int nWritten = 0;
    ASSERT_TRUE(slot.Start(SmallDevice(), nullptr, [](CDevice&) {}, [&](CDevice&) { ++nWritten; }));
    EXPECT_FALSE(slot.Start(SmallDevice(), nullptr, [](CDevice&) {}, [&](CDevice&) { nWritten += 10; }));
    ASSERT_TRUE(queue.RunOne());
    EXPECT_EQ(nWritten, 1);
    EXPECT_FALSE(slot.IsBusy());
    EXPECT_TRUE(slot.Start(SmallDevice(), nullptr, [](CDevice&) {}, [&](CDevice&) { ++nWritten; }));
    ASSERT_TRUE(queue.RunOne());
    EXPECT_EQ(nWritten, 2);
}

TEST(JobSlot, NoModelLeavesTheSlotFree)
{
    PostQueue queue;
    CJobSlot slot(queue.Poster());
    EXPECT_FALSE(slot.Start(nullptr, nullptr, [](CDevice&) {}, nullptr));
    EXPECT_FALSE(slot.IsBusy());
    EXPECT_TRUE(slot.Start(SmallDevice(), nullptr, [](CDevice&) {}, nullptr));
    EXPECT_TRUE(queue.RunOne());
}

TEST(JobSlot, BreakWhileRunningEndsTheJobAndWritesNothing)
{
    PostQueue queue;
    CJobSlot slot(queue.Poster());
    bool bWritten = false;
    ASSERT_TRUE(slot.Start(SmallDevice(), nullptr, RunUntilBreak, [&](CDevice&) { bWritten = true; }));
    // The progress is read on this thread while the worker writes it.
    while (slot.Progress() < 0.5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    slot.Break();
    ASSERT_TRUE(queue.RunOne(std::chrono::seconds(2)));
    EXPECT_FALSE(bWritten);
    EXPECT_FALSE(slot.IsBusy());
    EXPECT_EQ(slot.Progress(), 0.0);
}

TEST(JobSlot, BreakDuringPreparationIsNotLost)
{
    PostQueue queue;
    CJobSlot slot(queue.Poster());
    bool bWritten = false;
    bool bSawBreak = false;
    // As a BreakCalculation arriving inside a preparation's message box.
    ASSERT_TRUE(slot.Start(
        SmallDevice(),
        [&](CDevice&) {
            slot.Break();
            return true;
        },
        [&](CDevice& device) { bSawBreak = device.m_bBreak.load(); }, [&](CDevice&) { bWritten = true; }));
    ASSERT_TRUE(queue.RunOne());
    EXPECT_TRUE(bSawBreak);
    EXPECT_FALSE(bWritten);
}

TEST(JobSlot, PreparationWithoutInputRunsTheJobButWritesNothing)
{
    PostQueue queue;
    CJobSlot slot(queue.Poster());
    bool bRan = false;
    bool bWritten = false;
    ASSERT_TRUE(slot.Start(SmallDevice(), [](CDevice&) { return false; }, [&](CDevice&) { bRan = true; },
                           [&](CDevice&) { bWritten = true; }));
    ASSERT_TRUE(queue.RunOne());
    EXPECT_TRUE(bRan);
    EXPECT_FALSE(bWritten);
    EXPECT_FALSE(slot.IsBusy());
}

TEST(JobSlot, StopJoinsTheWorkerAndALateCompletionIsIgnored)
{
    PostQueue queue;
    CJobSlot slot(queue.Poster());
    int nWritten = 0;
    ASSERT_TRUE(slot.Start(SmallDevice(), nullptr, RunUntilBreak, [&](CDevice&) { ++nWritten; }));
    slot.Stop();
    EXPECT_FALSE(slot.IsBusy());
    // The stopped job's completion is still queued; it must not end the next job.
    ASSERT_EQ(queue.Pending(), 1u);
    std::atomic<bool> bRelease{false};
    ASSERT_TRUE(slot.Start(SmallDevice(), nullptr,
                           [&](CDevice&) {
                               while (!bRelease.load())
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           },
                           [&](CDevice&) { ++nWritten; }));
    ASSERT_TRUE(queue.RunOne());
    EXPECT_TRUE(slot.IsBusy());
    bRelease.store(true);
    ASSERT_TRUE(queue.RunOne());
    EXPECT_EQ(nWritten, 1);
    EXPECT_FALSE(slot.IsBusy());
}

TEST(JobSlot, StopDuringPreparationReleasesTheModelOnce)
{
    PostQueue queue;
    CJobSlot slot(queue.Poster());
    bool bRan = false;
    // As a shut-down arriving inside a preparation's message box.
    EXPECT_FALSE(slot.Start(
        SmallDevice(),
        [&](CDevice&) {
            slot.Stop();
            return true;
        },
        [&](CDevice&) { bRan = true; }, nullptr));
    EXPECT_FALSE(slot.IsBusy());
    EXPECT_FALSE(bRan);
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST(AutomationJobs, OptimalConditionsRefuseATimeThatIsNotANumber)
{
    PostQueue queue;
    int nMade = 0;
    CAutomationJobs jobs(queue.Poster(), [&] { ++nMade; return SmallDevice(); }, nullptr);
    EXPECT_FALSE(jobs.CalcOptimal(std::numeric_limits<double>::quiet_NaN(), true));
    EXPECT_FALSE(jobs.CalcOptimal(std::numeric_limits<double>::infinity(), false));
    EXPECT_FALSE(jobs.ConditionsSlot().IsBusy());
    EXPECT_EQ(nMade, 0);
    EXPECT_EQ(jobs.GetProgressIndicator(), 0.0);
    jobs.BreakCalculation();  // no job: nothing happens
    EXPECT_FALSE(jobs.ConditionsSlot().IsBusy());
}

TEST(AutomationJobs, TheTwoSlotsAreIndependent)
{
    PostQueue queue;
    CAutomationJobs jobs(queue.Poster(), SmallDevice, nullptr);
    std::atomic<bool> bRelease{false};
    ASSERT_TRUE(jobs.CalcSlot().Start(SmallDevice(), nullptr,
                                      [&](CDevice&) {
                                          while (!bRelease.load())
                                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                      },
                                      nullptr));
    EXPECT_FALSE(jobs.SpectrumModel(""));
    EXPECT_FALSE(jobs.ElementIntensivity("", ""));
    EXPECT_FALSE(jobs.FundamentalParameters("", ""));
    EXPECT_TRUE(jobs.ConditionsSlot().Start(SmallDevice(), nullptr, RunUntilBreak, nullptr));
    jobs.BreakCalculation();
    ASSERT_TRUE(queue.RunOne());
    EXPECT_FALSE(jobs.ConditionsSlot().IsBusy());
    bRelease.store(true);
    ASSERT_TRUE(queue.RunOne());
    EXPECT_FALSE(jobs.CalcSlot().IsBusy());
}
