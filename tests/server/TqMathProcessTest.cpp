// The real tqMath program on the private session bus of the test run.
#include "server/CTqMathApp.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {
QString ProgramPath()
{
    return qEnvironmentVariable("TX_BUILD_DIR") + "/server/tqMath";
}

class TqMathProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        ASSERT_TRUE(m_folder.isValid());
        m_oldFiles = qgetenv("TELLARIX_FILES");
        qputenv("TELLARIX_FILES", m_folder.path().toUtf8());
        m_service = CTqMathApp::ServiceName();
    }

    void TearDown() override
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
        if (m_oldFiles.isNull())
            qunsetenv("TELLARIX_FILES");
        else
            qputenv("TELLARIX_FILES", m_oldFiles);
    }

    QProcess& Start(const QProcessEnvironment& env)
    {
        auto& process = m_processes.emplace_back(std::make_unique<QProcess>());
        process->setProcessEnvironment(env);
        process->start(ProgramPath(), {});
        EXPECT_TRUE(process->waitForStarted(5000));
        return *process;
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TELLARIX_FILES", m_folder.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    bool WaitForService(int msTimeout = 5000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < msTimeout) {
            if (QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service).value())
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    QTemporaryDir m_folder;
    QByteArray m_oldFiles;
    QString m_service;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
}

TEST_F(TqMathProcessTest, ASecondCopyOnTheSameFolderEndsAtOnceAndTheFirstRunsOn)
{
    QProcess& first = Start(Environment());
    ASSERT_TRUE(WaitForService()) << m_service.toStdString();

    QElapsedTimer timer;
    timer.start();
    QProcess& second = Start(Environment());
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service).value());

    // A copy on another data folder is a separate server.
    QTemporaryDir otherFolder;
    QProcessEnvironment otherEnv = Environment();
    otherEnv.insert("TELLARIX_FILES", otherFolder.path());
    QProcess& other = Start(otherEnv);
    EXPECT_FALSE(other.waitForFinished(500));
    EXPECT_EQ(other.state(), QProcess::Running);
}

TEST_F(TqMathProcessTest, ApplicationObjectsAreCreatedAndReleasedOverTheBus)
{
    QProcess& server = Start(Environment());
    ASSERT_TRUE(WaitForService());

    QDBusInterface factory(m_service, "/", "org.tellarix.tqMath.Automation", QDBusConnection::sessionBus());
    ASSERT_TRUE(factory.isValid()) << factory.lastError().message().toStdString();
    QDBusReply<QDBusObjectPath> first = factory.call("Create", "TqMath.Application");
    QDBusReply<QDBusObjectPath> second = factory.call("Create", "TqMath.Application");
    ASSERT_TRUE(first.isValid()) << first.error().message().toStdString();
    ASSERT_TRUE(second.isValid());
    EXPECT_NE(first.value().path(), second.value().path());

    QDBusReply<QDBusObjectPath> unknown = factory.call("Create", "tqMath.NoSuchControl");
    EXPECT_FALSE(unknown.isValid());
    EXPECT_EQ(unknown.error().name(), "org.tellarix.tqMath.Error.UnknownClass");

    EXPECT_TRUE(QDBusReply<void>(factory.call("Release", QVariant::fromValue(first.value()))).isValid());
    EXPECT_TRUE(QDBusReply<void>(factory.call("Release", QVariant::fromValue(second.value()))).isValid());
    QDBusReply<void> again = factory.call("Release", QVariant::fromValue(second.value()));
    EXPECT_EQ(again.error().name(), "org.tellarix.tqMath.Error.UnknownObject");

    // Releasing every object leaves the server running.
    EXPECT_FALSE(server.waitForFinished(300));
    EXPECT_EQ(server.state(), QProcess::Running);
}

TEST_F(TqMathProcessTest, WithoutASessionBusTheProgramSaysSoAndFails)
{
    QProcessEnvironment env = Environment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_folder.path() + "/no-bus");
    QProcess& process = Start(env);
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_NE(process.exitCode(), 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains("tqMath: no D-Bus session bus")) << err.toStdString();
}
