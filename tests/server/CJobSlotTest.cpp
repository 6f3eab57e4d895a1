#include "server/ServerFixture.h"

#include "engine/CDevice.h"
#include "engine/CElementList.h"
#include "server/CAutomationJobs.h"
#include "platform/InMemoryMessageBus.h"
#include "server/CJobSlot.h"
#include "server/COptCondCalcParamDlg.h"
#include "server/COptCondProgressDlg.h"
#include "server/COptimalConditionThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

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

namespace {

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

}  // namespace

TEST_F(OptimalJobTest, CompletedJobWritesTheConditionsAndTheList)
{
    CAutomationJobs jobs(m_queue.Poster(), Device(20, 24), nullptr);
    ASSERT_TRUE(jobs.CalcOptimal(50.0, false));
    EXPECT_FALSE(jobs.CalcOptimal(50.0, false));   // the slot stays taken until the completion has run
    EXPECT_TRUE(jobs.CalcSlot().Start(SmallDevice(), nullptr, [](CDevice&) {}, nullptr));  // other slot
    ASSERT_TRUE(m_queue.RunOne());
    ASSERT_TRUE(m_queue.RunOne());
    EXPECT_FALSE(jobs.ConditionsSlot().IsBusy());
    EXPECT_FALSE(jobs.CalcSlot().IsBusy());
    EXPECT_TRUE(Exists("CMethodFileArray"));
    EXPECT_EQ(jobs.GetProgressIndicator(), 0.0);  // no job any more
}

TEST_F(OptimalJobTest, BreakDuringTheSearchEndsItAndLeavesTheFilesAlone)
{
    CAutomationJobs jobs(m_queue.Poster(), Device(1, 100, true), nullptr);
    ASSERT_TRUE(jobs.CalcOptimal(100.0, true));
    // Progress read while the worker writes it, until the first voltage step is done.
    for (int i = 0; i < 5000 && jobs.GetProgressIndicator() == 0.0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double dAtBreak = jobs.GetProgressIndicator();
    EXPECT_GT(dAtBreak, 0.0);
    jobs.BreakCalculation();
    ASSERT_TRUE(m_queue.RunOne(std::chrono::seconds(5)));  // the completion still arrives
    EXPECT_FALSE(jobs.ConditionsSlot().IsBusy());
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

TEST_F(OptimalJobTest, BreakRightAfterTheStartIsNotLost)
{
    CAutomationJobs jobs(m_queue.Poster(), Device(1, 100, true), nullptr);
    ASSERT_TRUE(jobs.CalcOptimal(100.0, true));
    jobs.BreakCalculation();
    ASSERT_TRUE(m_queue.RunOne(std::chrono::seconds(5)));
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

TEST_F(OptimalJobTest, ShutDownJoinsARunningSearchWithoutWriting)
{
    CAutomationJobs jobs(m_queue.Poster(), Device(1, 100, true), nullptr);
    ASSERT_TRUE(jobs.CalcOptimal(100.0, true));
    jobs.StopAll();
    EXPECT_FALSE(jobs.ConditionsSlot().IsBusy());
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

TEST_F(OptimalJobTest, IntensitiesOfAListThatIsNotArchivedWriteNothing)
{
    CAutomationJobs jobs(m_queue.Poster(), SmallDevice, nullptr);
    ASSERT_TRUE(jobs.ElementIntensivity("no such list", ""));
    ASSERT_TRUE(m_queue.RunOne());
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
    ASSERT_TRUE(jobs.FundamentalParameters("no such list", ""));
    ASSERT_TRUE(m_queue.RunOne());
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

TEST_F(OptimalJobTest, ParameterDialogFirstUseAndItsChoices)
{
    {
        COptCondCalcParamDlg dialog;
        EXPECT_EQ(dialog.AtmosphereBox()->currentText(), "Air");
        EXPECT_EQ(dialog.TimeEdit()->text(), "100");
        EXPECT_TRUE(dialog.FixedTimeBox()->isChecked());
        EXPECT_TRUE(dialog.TimeEdit()->isEnabled());
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    CFileArray<COptCondCalcParamItem> file;
    file.SetName("COptCondCalcParamItem");
    ASSERT_EQ(file.Load(), IoStatus::Ok);
    ASSERT_EQ(file.GetSize(), 1);
    EXPECT_EQ(file[0].m_nAtmosphere, 0);
    EXPECT_EQ(file[0].m_nTime, 100);
    EXPECT_EQ(file[0].m_bFixedTime, 1);

    {
        COptCondCalcParamDlg dialog;
        QTest::mouseClick(dialog.FixedTimeBox(), Qt::LeftButton);
        EXPECT_FALSE(dialog.TimeEdit()->isEnabled());
        dialog.TimeEdit()->setText("250");
        dialog.AtmosphereBox()->setCurrentIndex(1);
        dialog.OnOK();
        EXPECT_EQ(dialog.Atmosphere(), 1);
    }
    ASSERT_EQ(file.Load(), IoStatus::Ok);
    EXPECT_EQ(file[0].m_nAtmosphere, 1);
    EXPECT_EQ(file[0].m_nTime, 250);
    EXPECT_EQ(file[0].m_bFixedTime, 0);

    // A time that is not an integer keeps the dialog open and saves nothing.
    const std::string before = Bytes("COptCondCalcParamItem");
    COptCondCalcParamDlg dialog;
    dialog.TimeEdit()->setText("12a");
    dialog.OnOK();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Bytes("COptCondCalcParamItem"), before);
}

TEST_F(OptimalJobTest, ProgressDialogClosesSoonAfterACompletedJob)
{
    COptCondProgressDlg dialog(0, 100, 1, nullptr, Device(20, 24));
    QElapsedTimer timer;
    timer.start();
    dialog.exec();
    ASSERT_NE(dialog.Thread(), nullptr);
    EXPECT_TRUE(dialog.Thread()->HasEnded());
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(Exists("CMethodFileArray"));
}

TEST_F(OptimalJobTest, ProgressDialogCancelLeavesTheFilesAlone)
{
    COptCondProgressDlg dialog(0, 100, 1, nullptr, Device(1, 100, true));
    QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    dialog.Thread()->Stop();
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

TEST_F(OptimalJobTest, CancelBeforeTheWorkerHasItsDeviceIsNotLost)
{
    std::atomic<bool> bCancelled{false};
    COptimalConditionThread thread(0, 100, 1, [&] {
        while (!bCancelled.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Device(1, 100, true)();
    });
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.HasDevice());
    thread.Cancel();
    bCancelled.store(true);
    ASSERT_TRUE(thread.WaitForEnd(5000));
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

namespace {

class OptimalRequestTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        qputenv("TELLARIX_FILES", m_folder.path().toUtf8());
        std::vector<CElement> list(1);
        list[0].InitializeBySymbol("Fe");
        list[0].Concentration() = 1.0;
        ASSERT_EQ(CElementList::Save("", list, 0), IoStatus::Ok);
        ServerFixture::SetUp();
        m_previous = MessageBus::Install(&m_server);
        m_shell.Handle("tqCalcOptimalConditionsDoneMsg", [this](std::int32_t w, std::int32_t l) {
            m_done.push_back({w, l});
            return 0;
        });
    }
    void TearDown() override
    {
        MessageBus::Install(m_previous);
        qunsetenv("TELLARIX_FILES");
    }

    QTemporaryDir m_folder;
    InMemoryMessageBus m_shell{"Tellarix", 11};
    InMemoryMessageBus m_server{m_shell, "tqMath", 12};
    MessageBus* m_previous = nullptr;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_done;
};

}  // namespace

TEST_F(OptimalRequestTest, AcceptedParametersRunTheJobAndAnnounceItsEnd)
{
    // The operator chooses vacuum and accepts; the progress dialog then runs until the job ends.
    QTimer::singleShot(50, [] {
        auto* params = qobject_cast<COptCondCalcParamDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(params, nullptr);
        params->AtmosphereBox()->setCurrentIndex(1);
        params->OnOK();
    });
    dlg.OnCalcOptimalConditions(0, 0);
    m_shell.DeliverPosted();
    EXPECT_EQ(m_done, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}}));
    EXPECT_TRUE(QFile::exists(m_folder.filePath("CMethodFileArray.sav")));
    CFileArray<COptCondCalcParamItem> params;
    params.SetName("COptCondCalcParamItem");
    ASSERT_EQ(params.Load(), IoStatus::Ok);
    EXPECT_EQ(params[0].m_nAtmosphere, 1);
}

TEST_F(OptimalRequestTest, CancelledParametersRunNothing)
{
    QTimer::singleShot(50, [] {
        if (QWidget* params = QApplication::activeModalWidget())
            qobject_cast<QDialog*>(params)->reject();
    });
    dlg.OnCalcOptimalConditions(0, 0);
    m_shell.DeliverPosted();
    EXPECT_TRUE(m_done.empty());
    EXPECT_FALSE(QFile::exists(m_folder.filePath("CMethodFileArray.sav")));
    EXPECT_FALSE(QFile::exists(m_folder.filePath("COptCondCalcParamItem.sav")));
}
