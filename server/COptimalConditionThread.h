#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class CDevice;

// The worker of the optimal-conditions request: models the current element list, writes the chosen
// conditions into the current method and list and broadcasts tqCalcOptimalConditionsDoneMsg, unless
// it was cancelled. The progress dialog reads its counters and cancels it from the GUI thread; the
// device pointer is handed over under one lock, so the dialog never touches a released device, and the
// worker never touches the dialog.
class COptimalConditionThread {
public:
    using DeviceFactory = std::function<std::unique_ptr<CDevice>()>;
    struct Progress {
        int nDone = 0;
        int nTotal = 0;
    };

    COptimalConditionThread(int nAtmosphere, int nTime, std::uint8_t bFixedTime,
                            DeviceFactory makeDevice = nullptr);
    // Cancels and joins a worker still running.
    ~COptimalConditionThread();
    COptimalConditionThread(const COptimalConditionThread&) = delete;
    COptimalConditionThread& operator=(const COptimalConditionThread&) = delete;

    // Starts the worker; false when no thread could be started.
    bool Start();
    // Any time, also before the worker has made its device: the job then writes and announces nothing.
    void Cancel();
    // Waits up to msTimeout for the worker's end; true when it has ended.
    bool WaitForEnd(int msTimeout);
    bool HasEnded() const;
    // The job has ended with its result written and announced (not cancelled).
    bool Announced() const;
    bool HasDevice() const;
    // The model counters of the running job, nothing while there is no device.
    std::optional<Progress> ReadProgress() const;
    // Cancels and joins: the shut-down of the program.
    void Stop();

    // Loads the current element list the search models into the device: why there is nothing to search
    // for (a list that could not be read, or one without elements), or empty.
    static std::string LoadSearchedList(CDevice& device);
    // The atmosphere the current method measures in (0 air, 1 vacuum, 2 helium), where the search
    // starts from; nothing when the method cannot be read or its medium is none of these.
    static std::optional<int> AtmosphereInUse();

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable ended;
        CDevice* pDevice = nullptr;
        bool bCancel = false;
        bool bEnded = false;
        bool bAnnounced = false;
    };

    static void InitInstance(std::shared_ptr<State> state, int nAtmosphere, int nTime, std::uint8_t bFixedTime,
                             DeviceFactory makeDevice);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
    int m_nAtmosphere;
    int m_nTime;
    std::uint8_t m_bFixedTime;
    DeviceFactory m_makeDevice;
};
