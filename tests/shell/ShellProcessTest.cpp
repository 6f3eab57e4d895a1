// The real programs on a temporary data folder: Tellarix and tqMath copied into one folder with a
// stand-in device program that only notes each start.
#include "shell/CShellInstance.h"
#include "shell/CommandIds.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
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
        QThread::msleep(20);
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
        EXPECT_TRUE(process->waitForStarted(5000));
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
    QProcess* first = StartShell(QStringLiteral("title"));
    ASSERT_TRUE(WaitForLine(first, QStringLiteral("script: title Tellarix - [Анализ1]"), 10000));
    EXPECT_TRUE(QDir(data).exists());
    EXPECT_TRUE(NameOwned(shellName));
    ASSERT_TRUE(WaitUntil([&] { return NameOwned(mathName); }, 5000)) << "tqMath did not start";
    const auto mathPid = QDBusConnection::sessionBus().interface()->servicePid(mathName).value();
    EXPECT_TRUE(WaitUntil([&] { return DeviceStarts() == 1; }, 3000));

    QProcess* second = StartShell(QString());
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    QThread::msleep(300);
    EXPECT_EQ(DeviceStarts(), 1) << "a second shell started the companions again";
    EXPECT_EQ(QDBusConnection::sessionBus().interface()->servicePid(mathName).value(), mathPid);
    EXPECT_EQ(first->state(), QProcess::Running);
}

} // namespace
