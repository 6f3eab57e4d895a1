#include "JobTestFixture.h"

#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "platform/ScriptedPrompt.h"
#include "server/COptimalConditionThread.h"
#include "support/SmallDisk.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace {

// A calculation that stops only on the model's break flag, advancing the progress meanwhile. A count of
// steps ended it by itself when the test's thread was held up for seconds; the bound only ends a hang.
void RunUntilBreak(CDevice& device)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int i = 0; !device.m_bBreak.load() && std::chrono::steady_clock::now() < deadline; ++i) {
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
    ASSERT_TRUE(queue.RunOne());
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

// A method measured in vacuum gets conditions searched and measured in vacuum, not in air.
TEST_F(OptimalJobTest, CompletedJobKeepsTheMethodsAtmosphere)
{
    CFileArray<CMethodItem> method;
    method.SetName("CMethodFileArray");
    method[0].m_nModeCount = 1;
    method[0].m_Modes[0].m_nEnvironment = 2;
    ASSERT_EQ(method.Save(), IoStatus::Ok);
    CAutomationJobs jobs(m_queue.Poster(), Device(20, 24), nullptr);
    ASSERT_TRUE(jobs.CalcOptimal(50.0, false));
    ASSERT_TRUE(m_queue.RunOne());
    ASSERT_EQ(method.Load(), IoStatus::Ok);
    ASSERT_GE(method[0].ModeCount(), 1);
    for (int i = 0; i < method[0].ModeCount(); ++i)
        EXPECT_EQ(method[0].m_Modes[i].m_nEnvironment, 2) << i;
}

// A tube that gives its least current at no voltage of its range within its power offers no mode: the
// method is not emptied, and the operator reads why.
TEST_F(OptimalJobTest, ATubeWithoutARunnableModeIsSaidAndWritesNothing)
{
    std::vector<std::string> reports;
    CAutomationJobs jobs(m_queue.Poster(),
                         [] {
                             CDeviceParams params;
                             params.tube.dMaxPower = 1.0;
                             params.tube.dMinCurrent = 100.0;
                             auto device = std::make_unique<CDevice>(params);
                             device->m_nMinVoltage = 20;
                             device->m_nMaxVoltage = 24;
                             return device;
                         },
                         [&](const std::string& text) { reports.push_back(text); });
    ASSERT_TRUE(jobs.CalcOptimal(50.0, false));
    ASSERT_TRUE(m_queue.RunOne());
    EXPECT_EQ(reports, std::vector<std::string>{"Оптимальные условия не вычислены. Трубка ни при одном напряжении от 20 "
                                                "до 24 кВ не дает наименьшего тока, 100 µA, в пределах мощности 1 Вт."});
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

TEST_F(OptimalJobTest, BreakDuringTheSearchEndsItAndLeavesTheFilesAlone)
{
    CAutomationJobs jobs(m_queue.Poster(), Device(1, 100, true), nullptr);
    ASSERT_TRUE(jobs.CalcOptimal(100.0, true));
    // Progress read while the worker writes it, until the first voltage step is done (the bound only
    // keeps a stuck search from hanging the run).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (jobs.GetProgressIndicator() == 0.0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double dAtBreak = jobs.GetProgressIndicator();
    EXPECT_GT(dAtBreak, 0.0);
    jobs.BreakCalculation();
    ASSERT_TRUE(m_queue.RunOne());  // the completion still arrives
    EXPECT_FALSE(jobs.ConditionsSlot().IsBusy());
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

TEST_F(OptimalJobTest, BreakRightAfterTheStartIsNotLost)
{
    CAutomationJobs jobs(m_queue.Poster(), Device(1, 100, true), nullptr);
    ASSERT_TRUE(jobs.CalcOptimal(100.0, true));
    jobs.BreakCalculation();
    ASSERT_TRUE(m_queue.RunOne());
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

// The automation's fundamental-parameters job refuses a device description that cannot be read as the
// request path does, and stores no concentrations of its defaults. Before, it calculated silently.
TEST_F(OptimalJobTest, AFundamentalParametersJobOverADamagedDescriptionIsSaidAndWritesNothing)
{
    {
        std::ofstream detector(m_folder / "CDetectorArray.sav", std::ios::binary);
        detector << std::string(7, '\x02');
    }
    std::vector<std::string> reports;
    CAutomationJobs jobs(m_queue.Poster(), [] { return std::make_unique<CDevice>(); },
                         [&](const std::string& text) { reports.push_back(text); });
    ASSERT_TRUE(jobs.FundamentalParameters("", ""));
    ASSERT_TRUE(m_queue.RunOne());
    EXPECT_EQ(reports,
              std::vector<std::string>{"Концентрации не вычислены. CDetectorArray.sav: неправильный формат файла."});
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

// The spectrum-model and optimal-conditions jobs, and the optimal-conditions dialog's search, refuse a
// device description that cannot be read as the fundamental-parameters job does: conditions chosen for
// a default detector are not written into the method. Before, they took the defaults silently.
TEST_F(OptimalJobTest, ModelAndOptimalConditionsOverADamagedDescriptionAreSaidAndWriteNothing)
{
    {
        std::ofstream detector(m_folder / "CDetectorArray.sav", std::ios::binary);
        detector << std::string(7, '\x02');
    }
    const std::string cause = "CDetectorArray.sav: неправильный формат файла.";
    std::vector<std::string> reports;
    CAutomationJobs jobs(m_queue.Poster(), [] { return std::make_unique<CDevice>(); },
                         [&](const std::string& text) { reports.push_back(text); });
    ASSERT_TRUE(jobs.SpectrumModel(""));
    ASSERT_TRUE(m_queue.RunOne());
    ASSERT_TRUE(jobs.CalcOptimal(50.0, false));
    ASSERT_TRUE(m_queue.RunOne());
    EXPECT_EQ(reports, (std::vector<std::string>{"Модель спектра не вычислена. " + cause,
                                                 "Оптимальные условия не вычислены. " + cause}));
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_FALSE(Exists("CMultiOverlayFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);

    const ScriptedPrompt prompt;
    COptimalConditionThread thread(0, 50, 0, [] { return std::make_unique<CDevice>(); });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitForEnd(120000));
    EXPECT_FALSE(thread.Announced());
    EXPECT_EQ(prompt.Notices(), std::vector<std::string>{"Оптимальные условия не вычислены. " + cause});
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

// Optimal conditions are chosen for the elements of the current list: over a list without elements, or
// one that cannot be read, the job and the dialog's search say so and leave the method alone. Before,
// conditions chosen for no element were written into the method without a word.
TEST_F(OptimalJobTest, OptimalConditionsWithoutElementsAreSaidAndWriteNothing)
{
    struct Case {
        const char* name;
        std::string list;  // the bytes of the current element list
        std::string said;
    };
    const Case cases[] = {
        {"no element", [this] {
             EXPECT_EQ(CElementList::Save("", std::vector<CElement>{}, 0), IoStatus::Ok);
             return Bytes("CElementArray");
         }(),
         "Оптимальные условия не вычислены. Список элементов пуст."},
        {"a damaged list", std::string(7, '\x02'),
         "Оптимальные условия не вычислены. CElementArray.sav: неправильный формат файла."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(m_folder / "CElementArray.sav", std::ios::binary | std::ios::trunc) << c.list;
        std::vector<std::string> reports;
        CAutomationJobs jobs(m_queue.Poster(), Device(20, 24), [&](const std::string& text) { reports.push_back(text); });
        ASSERT_TRUE(jobs.CalcOptimal(50.0, false));
        ASSERT_TRUE(m_queue.RunOne());
        EXPECT_EQ(reports, std::vector<std::string>{c.said});

        const ScriptedPrompt prompt;
        COptimalConditionThread thread(0, 50, 0, Device(20, 24));
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(thread.WaitForEnd(120000));
        EXPECT_FALSE(thread.Announced());
        EXPECT_EQ(prompt.Notices(), std::vector<std::string>{c.said});
        EXPECT_FALSE(Exists("CMethodFileArray"));
        EXPECT_EQ(Bytes("CElementArray"), c.list);
    }
}

// A disk without room for a job's results: the list stays as it was and the operator reads the file and
// the cause (the job's caller only learns that it ended).
TEST(AutomationJobsFullDisk, AResultThatFindsNoRoomIsSaidWithTheFileAndItsCause)
{
    SmallDisk disk(1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    ::setenv("TELLARIX_FILES", disk.Path().c_str(), 1);
    std::vector<CElement> list(2);
    list[0].InitializeBySymbol("Fe");
    list[1].InitializeBySymbol("Cu");
    ASSERT_EQ(CElementList::Save("", list, 0), IoStatus::Ok);
    const auto before = std::filesystem::file_size(disk.Path() / "CElementArray.sav");
    disk.FillLeaving(0);
    PostQueue queue;
    std::vector<std::string> reports;
    CAutomationJobs jobs(queue.Poster(), SmallDevice, [&](const std::string& text) { reports.push_back(text); });
    ASSERT_TRUE(jobs.ElementIntensivity("", ""));
    ASSERT_TRUE(queue.RunOne());
    EXPECT_EQ(reports, std::vector<std::string>{"Результаты не сохранены. CElementArray.sav: нет места на диске."});
    EXPECT_EQ(std::filesystem::file_size(disk.Path() / "CElementArray.sav"), before);
    ::unsetenv("TELLARIX_FILES");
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
    ASSERT_TRUE(thread.WaitForEnd(120000));
    EXPECT_FALSE(Exists("CMethodFileArray"));
    EXPECT_EQ(Bytes("CElementArray"), m_listBefore);
}

// A method file that cannot be written (a .sav that is a link is refused): the found conditions are a
// failure said with the file and its cause, from the automation job and from the dialog's search alike.
TEST_F(OptimalJobTest, ConditionsThatCannotBeWrittenAreSaidWithTheFileAndItsCause)
{
    std::filesystem::create_symlink(m_folder / "elsewhere.sav", m_folder / "CMethodFileArray.sav");
    const std::string said = "Результаты не сохранены. CMethodFileArray.sav: ";

    std::vector<std::string> reports;
    CAutomationJobs jobs(m_queue.Poster(), Device(20, 24), [&](const std::string& text) { reports.push_back(text); });
    ASSERT_TRUE(jobs.CalcOptimal(50.0, false));
    ASSERT_TRUE(m_queue.RunOne());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(said, 0), 0u) << reports[0];

    const ScriptedPrompt prompt;
    COptimalConditionThread thread(0, 50, 0, Device(20, 24));
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitForEnd(120000));
    thread.Stop();
    const std::vector<std::string> errors = prompt.Notices();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(said, 0), 0u) << errors[0];
    EXPECT_FALSE(std::filesystem::exists(m_folder / "elsewhere.sav"));
}


namespace {

void StoreCurrentSpectrum(float counts)
{
    CFileArray<CSpectrumItem> file;
    file.SetName("CMultiSpectrumFileArray");
    file.SetSize(1);
    file[0].m_nChannels = CSpectrumItem::kChannels;
    file[0].m_dGain = 0.02;
    file[0].m_dVoltage = 40.0;
    file[0].m_dCurrent = 100.0;
    file[0].m_dLiveTime = file[0].m_dRealTime = 100.0;
    for (int ch = 300; ch < 420; ++ch)
        file[0].m_fCounts[ch] = counts;
    ASSERT_EQ(file.Save(), IoStatus::Ok);
}

// A job's results go into the current list only while the current spectrum is the one it calculated:
// one that took its place meanwhile (a measurement started, a set opened) gets nothing, and the operator
// reads why. Left in place, the same job writes its results.
TEST_F(OptimalJobTest, ResultsOfASpectrumReplacedWhileTheJobRanAreNotWritten)
{
    using Job = bool (CAutomationJobs::*)(const std::string&, const std::string&);
    const std::pair<const char*, Job> jobsOf[] = {{"intensities", &CAutomationJobs::ElementIntensivity},
                                                  {"fundamental parameters", &CAutomationJobs::FundamentalParameters}};
    // Iron and copper with their windows on the counted channels (6.0 to 8.4 keV).
    CFileArray<CElementItem> windows;
    windows.SetName("CElementArray");
    windows.SetSize(2);
    windows[0].SetSymbol("Fe");
    windows[0].m_nZ = 26;
    windows[0].m_dLeftEdge = 6.25;
    windows[0].m_dRightEdge = 6.55;
    windows[1].SetSymbol("Cu");
    windows[1].m_nZ = 29;
    windows[1].m_dLeftEdge = 7.90;
    windows[1].m_dRightEdge = 8.20;
    for (int i = 0; i < 2; ++i) {
        windows[i].m_nAreaKind = CElementItem::kTotalArea;
        windows[i].m_dConcentration = 50.0;
    }
    ASSERT_EQ(windows.Save(), IoStatus::Ok);
    const std::string before = Bytes("CElementArray");
    for (const auto& [name, job] : jobsOf)
        for (const bool replaced : {true, false}) {
            SCOPED_TRACE(std::string(name) + (replaced ? ", replaced" : ", kept"));
            std::ofstream(m_folder / "CElementArray.sav", std::ios::binary | std::ios::trunc) << before;
            StoreCurrentSpectrum(50.0f);
            std::vector<std::string> reports;
            CAutomationJobs jobs(m_queue.Poster(), SmallDevice, [&](const std::string& text) { reports.push_back(text); });
            ASSERT_TRUE((jobs.*job)("", ""));
            if (replaced)
                StoreCurrentSpectrum(80.0f);
            ASSERT_TRUE(m_queue.RunOne());
            CFileArray<CElementItem> after;
            after.SetName("CElementArray");
            ASSERT_EQ(after.Load(), IoStatus::Ok);
            ASSERT_EQ(after.GetSize(), 2);
            if (replaced) {
                EXPECT_EQ(Bytes("CElementArray"), before);
                EXPECT_EQ(reports, std::vector<std::string>{"Результаты не сохранены. Спектр заменен во время расчета."});
            } else {
                EXPECT_GT(after[0].m_dIntensity, 0.0);
                EXPECT_EQ(reports, std::vector<std::string>{});
            }
        }
}

}  // namespace
