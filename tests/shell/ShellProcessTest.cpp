// The real programs on a temporary data folder: Tellarix and tqMath copied into one folder with a
// stand-in device program that only notes each start.
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/BusName.h"
#include "platform/bus/BusReceivers.h"
#include "platform/bus/DBusMessageBus.h"
#include "shell/CShellInstance.h"
#include "shell/CommandIds.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // The test's own bus receivers run on this thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

bool NameOwned(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

class ShellProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray build = qgetenv("TX_BUILD_DIR");
        ASSERT_FALSE(build.isEmpty());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        bin = dir.filePath(QStringLiteral("bin"));
        data = dir.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(bin));
        for (const char* program : {"Tellarix", "tqMath"}) {
            const QString from = QString::fromLocal8Bit(build) + QStringLiteral("/bin/") + QLatin1String(program);
            ASSERT_TRUE(QFile::copy(from, bin + QLatin1Char('/') + QLatin1String(program))) << from.toStdString();
        }
        QFile device(bin + QStringLiteral("/tqDevice"));
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
        device.write("#!/bin/sh\necho started >> '" + dir.filePath(QStringLiteral("device.log")).toUtf8() + "'\n");
        device.close();
        device.setPermissions(device.permissions() | QFile::ExeOwner);

        // The names of this data folder's shell and server.
        ::setenv("TELLARIX_FILES", qPrintable(data), 1);
        shellName = CShellInstance::ServiceName();
        ::unsetenv("TELLARIX_FILES");
        mathName = shellName;
        mathName.replace(QStringLiteral("org.tellarix.Tellarix"), QStringLiteral("org.tellarix.tqMath"));
    }

    void TearDown() override
    {
        for (auto& shell : shells)
            if (shell->state() != QProcess::NotRunning) {
                shell->kill();
                shell->waitForFinished(3000);
            }
        // The server of this folder, if one is left.
        if (const auto pid = QDBusConnection::sessionBus().interface()->servicePid(mathName); pid.isValid())
            ::kill(static_cast<pid_t>(pid.value()), SIGKILL);
    }

    QProcess* StartShell(const QString& script)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TELLARIX_FILES"), data);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!script.isNull())
            env.insert(QStringLiteral("TELLARIX_TEST_SCRIPT"), script);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(dir.path()); // not the program's folder: companions come from there
        process->start(bin + QStringLiteral("/Tellarix"), {});
        EXPECT_TRUE(process->waitForStarted(60000));
        shells.push_back(std::move(process));
        return shells.back().get();
    }

    // Reads the shell's stdout up to the line; false when it does not come in time.
    static bool WaitForLine(QProcess* shell, const QString& line, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (shell->canReadLine())
                if (QString::fromUtf8(shell->readLine()).trimmed() == line)
                    return true;
            if (shell->state() == QProcess::NotRunning)
                return false;
            shell->waitForReadyRead(100);
        }
        return false;
    }

    // Programs of that name on this data folder's bus.
    int ProgramsOnBus(const char* program) const
    {
        const QString prefix = QString::fromStdString(BusName::FolderPrefix(data.toStdString()));
        const QString suffix = QStringLiteral(".%1.P").arg(QLatin1String(program));
        int n = 0;
        for (const QString& name : QDBusConnection::sessionBus().interface()->registeredServiceNames().value())
            if (name.startsWith(prefix) && name.contains(suffix))
                ++n;
        return n;
    }

    // The ids of the processes that run this folder's copy of the program (a device stand-in runs as a
    // shell with the script's path among its arguments); {-1} when they cannot be listed.
    QList<qint64> RunningFromBin(const char* program) const
    {
        QProcess pgrep;
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), bin + QLatin1Char('/') + QLatin1String(program)});
        if (!pgrep.waitForFinished(60000) || pgrep.exitStatus() != QProcess::NormalExit || pgrep.exitCode() > 1)
            return {-1};
        QList<qint64> ids;
        for (const QByteArray& line : pgrep.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                ids << line.trimmed().toLongLong();
        return ids;
    }

    int DeviceStarts() const
    {
        QFile log(dir.filePath(QStringLiteral("device.log")));
        return log.open(QIODevice::ReadOnly) ? static_cast<int>(log.readAll().count('\n')) : 0;
    }

    QTemporaryDir dir;
    QString bin, data, shellName, mathName;
    std::vector<std::unique_ptr<QProcess>> shells;
};

TEST_F(ShellProcessTest, StartsTheServerOnceAndASecondShellEndsAtOnce)
{
    // The test joins the data folder's bus as the analyser program, which the shell's broadcasts reach.
    DBusMessageBus bus(QStringLiteral("tqMCA"), data.toStdString());
    MessageBus::Install(&bus);
    ASSERT_TRUE(bus.Join());
    QObject receiver;
    std::vector<std::int32_t> shellTokens;
    BusReceivers::Handle(&receiver, tqSetShellWndHandleMsg, [&](std::int32_t, std::int32_t l) {
        shellTokens.push_back(l);
        return 0;
    });

    QProcess* first = StartShell(QStringLiteral("title"));
    ASSERT_TRUE(WaitForLine(first, QStringLiteral("script: title Tellarix - [Анализ1]"), 60000));
    // The main window is announced with the shell's token, its process id.
    ASSERT_TRUE(WaitUntil([&] { return !shellTokens.empty(); }, 60000));
    EXPECT_EQ(shellTokens[0], static_cast<std::int32_t>(first->processId()));
    EXPECT_TRUE(QDir(data).exists());
    EXPECT_TRUE(NameOwned(shellName));
    ASSERT_TRUE(WaitUntil([&] { return NameOwned(mathName); }, 60000)) << "tqMath did not start";
    const auto mathPid = QDBusConnection::sessionBus().interface()->servicePid(mathName).value();
    EXPECT_TRUE(WaitUntil([&] { return DeviceStarts() == 1; }, 60000));
    // The server answers its version synchronously.
    EXPECT_TRUE(WaitUntil([&] { return CPostOffice().SendForResult(tqGetVersionMsg, 0, 0, 2).has_value(); }, 60000));
    EXPECT_EQ(CPostOffice().SendForResult(tqGetVersionMsg, 0, 0, 2), std::optional<std::int32_t>(1004003));

    QProcess* second = StartShell(QString());
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // Whatever the second shell started was running when it ended: once no stand-in and no other
    // server of this folder runs, every start has been noted.
    const auto companionsSettled = [&] {
        return RunningFromBin("tqDevice").isEmpty() && RunningFromBin("tqMath") == QList<qint64>{mathPid};
    };
    EXPECT_TRUE(WaitUntil(companionsSettled, 60000)) << "a companion the second shell started runs on";
    EXPECT_EQ(DeviceStarts(), 1) << "a second shell started the companions again";
    EXPECT_EQ(QDBusConnection::sessionBus().interface()->servicePid(mathName).value(), mathPid);
    EXPECT_EQ(ProgramsOnBus("tqMath"), 1);
    EXPECT_EQ(ProgramsOnBus("Tellarix"), 1);
    EXPECT_EQ(first->state(), QProcess::Running);
    MessageBus::Install(nullptr);
}

TEST_F(ShellProcessTest, ExitAnsweredNoKeepsBothAndYesEndsBoth)
{
    // The test joins the folder's bus to let the script go on to the Yes once it has seen the No's effect:
    // a script that went on after a fixed pause ended the shell while a slow test still looked.
    DBusMessageBus bus(QStringLiteral("tqMCA"), data.toStdString());
    MessageBus::Install(&bus);
    struct Uninstall {
        ~Uninstall() { MessageBus::Install(nullptr); }
    } uninstall;
    ASSERT_TRUE(bus.Join());
    // The shell's own timers fire in the order they fall due: the title after the 700 ms wait shows
    // that no half-second exit wait had been started by the No.
    QProcess* shell = StartShell(QStringLiteral("no;cmd 57665;wait 700;title;msg tqGetVersionMsg 120000;yes;cmd 57665"));
    ASSERT_TRUE(WaitForLine(shell, QStringLiteral("script: title Tellarix - [Анализ1]"), 60000));
    ASSERT_TRUE(WaitUntil([&] { return NameOwned(mathName); }, 60000));
    EXPECT_EQ(shell->state(), QProcess::Running);
    EXPECT_TRUE(NameOwned(mathName));

    CPostOffice().PostToAll(tqGetVersionMsg, 0, 0, false, 1);  // the script's cue for the Yes
    ASSERT_TRUE(WaitForLine(shell, QStringLiteral("script: cmd 57665"), 60000));
    ASSERT_TRUE(shell->waitForFinished(60000));
    EXPECT_EQ(shell->exitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !NameOwned(mathName); }, 60000)) << "tqMath still runs after the shell's exit";
}


} // namespace
