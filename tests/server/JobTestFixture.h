#pragma once

#include "engine/CDevice.h"
#include "engine/CElementList.h"
#include "server/CAutomationJobs.h"
#include "server/CJobSlot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

// The main dialog's queue and a data folder for the job tests.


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
    // Waits for one post and runs it; false when none arrives in time. A job's end is awaited, never
    // timed: the bound only keeps a lost post from hanging the run, and a sanitizer on a busy machine
    // takes many seconds for what takes milliseconds here.
    bool RunOne(std::chrono::milliseconds timeout = std::chrono::seconds(120))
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

inline std::unique_ptr<CDevice> SmallDevice()
{
    return std::make_unique<CDevice>(CDeviceParams{});
}

// A calculation that stops only on the model's break flag, advancing the progress meanwhile.

// A data folder of its own holding a current element list of iron and copper.
class OptimalJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path()
            / ("tx-jobs-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
        std::vector<CElement> list(2);
        list[0].InitializeBySymbol("Fe");
        list[1].InitializeBySymbol("Cu");
        list[0].Concentration() = 0.5;
        list[1].Concentration() = 0.5;
        ASSERT_EQ(CElementList::Save("", list, 0), IoStatus::Ok);
        m_listBefore = Bytes("CElementArray");
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Bytes(const std::string& name) const
    {
        std::ifstream in(m_folder / (name + ".sav"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_folder / (name + ".sav")); }

    // Voltages nMin..nMax kV with no filter, or with three more for a search that lasts.
    static CAutomationJobs::DeviceFactory Device(int nMin, int nMax, bool bFilters = false)
    {
        return [nMin, nMax, bFilters] {
            CDeviceParams params;
            if (bFilters)
                params.filters = {{"Al", 0.1f}, {"Ti", 0.05f}, {"Cu", 0.05f}};
            auto device = std::make_unique<CDevice>(params);
            device->m_nMinVoltage = nMin;
            device->m_nMaxVoltage = nMax;
            return device;
        };
    }

    std::filesystem::path m_folder;
    std::string m_listBefore;
    PostQueue m_queue;
};
