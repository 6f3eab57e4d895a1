// The measuring road end to end: the real Tellarix with the simulated device program beside it, and a
// stand-in server that answers the concentration request, on a temporary data folder.
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CTaskItem.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "shell/CommandIds.h"
#include "support/ShellRun.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class MeasureProcessTest : public ShellRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CopyPrograms({"Tellarix", "tqDevice"}));
        WriteMethod({15, 30, 45}, 200, 10);
        WriteElements();
    }

    void TearDown() override
    {
        ShellRun::TearDown();
        End(server);
    }

    static void WriteElements()
    {
        CFileArray<CElementItem> elements;
        elements.SetName(SharedFileNames::kElementArray);
        elements.SetSize(2);
        elements[0].SetSymbol("Fe");
        elements[0].m_dConcentration = 70.0;
        elements[1].SetSymbol("Cr");
        elements[1].m_dConcentration = 18.0;
        ASSERT_EQ(elements.Save(), IoStatus::Ok);
    }

    // repeatSecond: how often the second sample is measured.
    static void WriteTasks(int n, int repeatSecond = 1)
    {
        CFileArray<CTaskItem> tasks;
        tasks.SetName(SharedFileNames::kTaskFileArray);
        tasks.SetSize(n);
        for (int i = 0; i < n; ++i) {
            tasks[i].SetSampleName("S" + std::to_string(i + 1));
            tasks[i].m_nPosition = i + 2;
            tasks[i].m_nRepeat = i == 1 ? repeatSecond : 1;
            tasks[i].m_bStoreResult = 1;
        }
        ASSERT_EQ(tasks.Save(), IoStatus::Ok);
    }

    // The stand-in server answers every FP request at once, as tqMath does (its concentrations are
    // the element list's own here).
    void StartServer()
    {
        server.start(build + QStringLiteral("/tests/support/tx_bus_peer"),
                     {"--program", "tqMath", "--folder", data, "--echo", "tqCalcConcFPMsg=tqCalcConcDoneMsg"});
        ASSERT_TRUE(server.waitForReadyRead(60000));
        ASSERT_TRUE(server.readLine().startsWith("ready"));
    }

    void StartShell(const QString& script, const QString& fault = QString())
    {
        QProcessEnvironment env = ShellEnvironment(script);
        env.insert("TQDEVICE_SPEED", "100");
        env.insert("TQDEVICE_SEED", "7");
        env.insert("TQDEVICE_LOG", dir.filePath("device.log"));
        if (!fault.isEmpty())
            env.insert("TQDEVICE_FAULT", fault);
        ASSERT_NO_FATAL_FAILURE(ShellRun::StartShell(env));
    }

    // The device program the shell starts waits, before it starts at all, until the test lets it go
    // (GoDevice): a device that takes its time to come up, as one that initialises its hardware does.
    void HoldDevice()
    {
        const QString program = bin + QStringLiteral("/tqDevice");
        ASSERT_TRUE(QFile::rename(program, program + QStringLiteral(".held")));
        QFile wrapper(program);
        ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
        // Bounded, so that a test that fails before letting it go leaves no program behind for long.
        wrapper.write(QStringLiteral("#!/bin/sh\ni=0\nwhile [ ! -e '%1' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\n"
                                     "exec '%2.held' \"$@\"\n")
                          .arg(dir.filePath(QStringLiteral("go")), program)
                          .toUtf8());
        wrapper.close();
        ASSERT_TRUE(wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeUser));
    }

    void GoDevice()
    {
        QFile go(dir.filePath(QStringLiteral("go")));
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    }

    static bool HasResult(const std::string& sample)
    {
        CFileArchive<CElementItem> results;
        results.SetName("CResultArchive");
        CFileArray<CElementItem> list;
        return results.Load(sample, list) == ArchiveStatus::Ok;
    }

    QProcess server;
};

// The device's messages of one kind, "NAME W".
QStringList Sent(const QStringList& log, const QString& name)
{
    QStringList out;
    for (const QString& line : log)
        if (line.startsWith("got " + name + ' '))
            out << line.section(' ', 1, 2);
    return out;
}

}  // namespace

TEST_F(MeasureProcessTest, TaskListOfThreeSamplesMeasuresEveryModeAndStoresEachResult)
{
    WriteTasks(3, 2);
    StartServer();
    StartShell(QStringLiteral("yes;cmd %1;running;idle 90000").arg(ShellCmd::TaskRun));
    ASSERT_TRUE(WaitForScript(120000)) << output.toStdString();
    EXPECT_FALSE(output.contains("timed out")) << output.toStdString();
    const QStringList log = DeviceLog();
    // Four runs (the second sample twice) of three modes: the first mode of each starts with wParam 1.
    QStringList running;
    for (int run = 0; run < 4; ++run)
        running << "tqRunningMeasureMsg 1" << "tqRunningMeasureMsg 0" << "tqRunningMeasureMsg 0";
    EXPECT_EQ(Sent(log, "tqRunningMeasureMsg"), running) << output.toStdString();
    const QStringList conditions = Sent(log, "tqSetCurrConditionMsg");
    ASSERT_GE(conditions.size(), 4);
    EXPECT_EQ(conditions.mid(0, 4), QStringList({"tqSetCurrConditionMsg 0", "tqSetCurrConditionMsg 1",
                                                 "tqSetCurrConditionMsg 2", "tqSetCurrConditionMsg 0"}));
    EXPECT_TRUE(Sent(log, "tqChangePositionMsg").contains("tqChangePositionMsg 4"));
    for (const char* sample : {"S1", "S2[001]", "S2[002]", "S3"})
        EXPECT_TRUE(HasResult(sample)) << sample;
    EXPECT_FALSE(HasResult("S2"));

    // The last sample's spectra: three modes, each with its conditions stamped in.
    CFileArray<CSpectrumItem> spectra;
    spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
    ASSERT_EQ(spectra.Load(), IoStatus::Ok);
    ASSERT_EQ(spectra.GetSize(), 3);
    EXPECT_EQ(spectra.GetTitle(), "S3");
    const double kv[3] = {15, 30, 45};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(spectra[i].m_nMode, i);
        EXPECT_EQ(spectra[i].m_dVoltage, kv[i]);
        EXPECT_EQ(spectra[i].m_dCurrent, 200.0);
        EXPECT_NEAR(spectra[i].m_dLiveTime, 10.0, 1e-9);
        double total = 0;
        for (float c : spectra[i].m_fCounts)
            total += c;
        EXPECT_GT(total, 1000.0) << "mode " << i;
    }
    CFileArray<CTaskItem> tasks;
    tasks.SetName(SharedFileNames::kTaskFileArray);
    tasks.Load();
    EXPECT_EQ(tasks.GetSize(), 0);
}

// A series started while the device program the shell started is still on its way to the bus: the
// start is the device's once it has joined, and the series ends with its result (a start broadcast
// before the device joined would reach no one, and the series would wait for its end for ever).
TEST_F(MeasureProcessTest, ASeriesStartedBeforeTheDeviceProgramJoinedRunsOnceItHas)
{
    WriteTasks(1);
    StartServer();
    ASSERT_NO_FATAL_FAILURE(HoldDevice());
    StartShell(QStringLiteral("yes;cmd %1;running;idle").arg(ShellCmd::TaskRun));
    // The series is on, its start made or held (the Analysis window runs the command a turn later),
    // and the device is not there yet.
    ASSERT_TRUE(ReadUntil("script: running", 60000)) << output.toStdString();
    ASSERT_NO_FATAL_FAILURE(GoDevice());
    ASSERT_TRUE(WaitForScript(150000)) << output.toStdString();
    EXPECT_FALSE(output.contains("timed out")) << output.toStdString();
    EXPECT_EQ(Sent(DeviceLog(), "tqRunningMeasureMsg").value(0), QStringLiteral("tqRunningMeasureMsg 1"))
        << output.toStdString();
    EXPECT_TRUE(HasResult("S1"));
}

TEST_F(MeasureProcessTest, StopInTheMiddleKeepsTheFinishedSamplesOnly)
{
    WriteTasks(3);
    StartServer();
    // Stopped once the first sample's concentrations came back: the second sample has begun.
    StartShell(QStringLiteral("yes;cmd %1;msg tqCalcConcDoneMsg;yes;cmd %2;idle")
                   .arg(ShellCmd::TaskRun)
                   .arg(ShellCmd::Stop));
    ASSERT_TRUE(WaitForScript(90000)) << output.toStdString();
    EXPECT_FALSE(output.contains("timed out")) << output.toStdString();
    int stored = 0;
    for (const char* sample : {"S1", "S2", "S3"})
        stored += HasResult(sample) ? 1 : 0;
    EXPECT_GE(stored, 1);
    EXPECT_LT(stored, 3);
    EXPECT_FALSE(HasResult("S3"));
}

TEST_F(MeasureProcessTest, DeviceFaultsLeaveTheShellIdleAndStoreNothing)
{
    for (const char* fault : {"error", "silent"}) {
        SCOPED_TRACE(fault);
        WriteTasks(1);
        StartServer();
        // Stopped once the device answered with its error, or, when it stays silent, once the
        // start went out to it.
        const char* sign = std::string(fault) == "error" ? "tqErrorMeasureMsg" : "tqRunningMeasureMsg";
        StartShell(QStringLiteral("yes;cmd %1;msg %2;yes;cmd %3;idle;title")
                       .arg(ShellCmd::TaskRun)
                       .arg(QLatin1String(sign))
                       .arg(ShellCmd::Stop),
                   fault);
        ASSERT_TRUE(WaitForScript(90000)) << output.toStdString();
        EXPECT_FALSE(output.contains("timed out")) << output.toStdString();
        EXPECT_TRUE(output.contains("script: title"));  // still answering after the stop
        EXPECT_FALSE(HasResult("S1"));
        EXPECT_TRUE(Sent(DeviceLog(), "tqStopMeasureMsg").contains("tqStopMeasureMsg 1"));
        TearDown();
        ::setenv("TELLARIX_FILES", qPrintable(data), 1);
        QFile::remove(dir.filePath("device.log"));
    }
}

TEST_F(MeasureProcessTest, PuskAsksInTheAnalysisWindowAndRunsTheTaskListInTheResultWindow)
{
    WriteTasks(1);
    StartServer();
    // Analysis window: the question comes first; No measures nothing.
    StartShell(QStringLiteral("no;cmd %1").arg(ShellCmd::Start));
    ASSERT_TRUE(WaitForScript(60000)) << output.toStdString();
    EXPECT_TRUE(output.contains("script: question Начать измерение?")) << output.toStdString();
    EXPECT_TRUE(Sent(DeviceLog(), "tqRunningMeasureMsg").isEmpty());
    EXPECT_FALSE(HasResult("S1"));

    // Result window: the same button runs the task list at once, without a question.
    QFile::remove(dir.filePath("device.log"));
    StartShell(QStringLiteral("cmd %1;cmd %2;running;idle").arg(ShellCmd::ViewResult).arg(ShellCmd::Start));
    ASSERT_TRUE(WaitForScript(90000)) << output.toStdString();
    EXPECT_FALSE(output.contains("timed out")) << output.toStdString();
    EXPECT_FALSE(output.contains("script: question Начать")) << output.toStdString();
    EXPECT_EQ(Sent(DeviceLog(), "tqRunningMeasureMsg").value(0), QStringLiteral("tqRunningMeasureMsg 1"));
    EXPECT_TRUE(HasResult("S1"));
}

// The toolbar and the menus tell one story: "Стоп" stays on show after a refused start, a start is
// usable while the bar is idle and a stop always, in every window, and the Result window's toolbar
// shows "Пуск" neither during nor after its task series ("Стоп" only while the series runs).
TEST_F(MeasureProcessTest, ToolbarAndMenusAgreeAfterARefusedStartAndATaskRun)
{
    // Analysis window: 60 kV lies outside the tube's 5..50 kV, so the start is refused.
    WriteMethod({60}, 200, 10);
    StartShell(QStringLiteral("yes;cmd %1;toolbar;menus").arg(ShellCmd::Start));
    ASSERT_TRUE(WaitForScript(60000)) << output.toStdString();
    EXPECT_TRUE(output.contains("script: notice Режим \"Набор 1\", поле \"Напряжение (кВ)\": 60 кВ")) << output.toStdString();
    const QString analysis = Printed(QStringLiteral("toolbar"));
    EXPECT_TRUE(analysis.contains(QStringLiteral("Пуск=enabled"))) << analysis.toStdString();
    EXPECT_TRUE(analysis.contains(QStringLiteral("Стоп=enabled"))) << analysis.toStdString();
    EXPECT_TRUE(output.contains("menu:   Начать измерение | 32889 | enabled")) << output.toStdString();
    EXPECT_TRUE(output.contains("menu:   Остановить измерение | 32891 | enabled")) << output.toStdString();

    // Result window: a task series of one sample, one mode of 1 s at the device's speed.
    WriteMethod({30}, 200, 100);
    WriteTasks(1);
    StartServer();
    StartShell(QStringLiteral("cmd %1;cmd %2;running;toolbar during;menus;idle;toolbar after")
                   .arg(ShellCmd::ViewResult)
                   .arg(ShellCmd::Start));
    ASSERT_TRUE(WaitForScript(60000)) << output.toStdString();
    EXPECT_FALSE(output.contains("timed out")) << output.toStdString();
    EXPECT_TRUE(HasResult("S1"));
    const QString during = Printed(QStringLiteral("toolbar during"));
    const QString after = Printed(QStringLiteral("toolbar after"));
    EXPECT_TRUE(during.contains(QStringLiteral("Стоп=enabled"))) << during.toStdString();
    EXPECT_TRUE(output.contains("menu:   Начать измерение | 32889 | disabled")) << output.toStdString();
    EXPECT_TRUE(output.contains("menu:   Остановить измерение | 32891 | enabled")) << output.toStdString();
    for (const QString& shown : {during, after})
        EXPECT_FALSE(shown.contains(QStringLiteral("Пуск="))) << shown.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("Стоп="))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("Печать=enabled"))) << after.toStdString();
}
