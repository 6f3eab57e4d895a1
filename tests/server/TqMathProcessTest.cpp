// The real tqMath program on the private session bus of the test run.
#include "platform/BusName.h"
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

#include <optional>

namespace {
QString ProgramPath()
{
    return qEnvironmentVariable("TX_BUILD_DIR") + "/server/tqMath";
}

// The bus test program standing in for the shell: joins as "Tellarix" and runs commands from stdin.
class ShellStandIn {
public:
    bool Start(const QString& folder)
    {
        m_process.start(qEnvironmentVariable("TX_BUILD_DIR") + "/tests/support/tx_bus_peer",
                        {"--program", "Tellarix", "--folder", folder});
        return m_process.waitForStarted(5000) && ReadLineStartingWith("ready").has_value();
    }

    // Sends one command line and returns the first answer line that starts with `prefix`.
    std::optional<QString> Command(const QString& command, const QString& prefix, int msTimeout = 5000)
    {
        m_process.write((command + "\n").toUtf8());
        m_process.waitForBytesWritten(1000);
        return ReadLineStartingWith(prefix, msTimeout);
    }

    ~ShellStandIn()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

private:
    std::optional<QString> ReadLineStartingWith(const QString& prefix, int msTimeout = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < msTimeout) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            m_process.waitForReadyRead(100);
        }
        return std::nullopt;
    }

    QProcess m_process;
};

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

    // The server has joined the message bus (after its dialog exists, a little after the
    // single-instance name).
    bool WaitForMessageBus(const QProcess& server, int msTimeout = 5000) const
    {
        const auto name = BusName::For(m_folder.path().toStdString(), "tqMath",
                                       static_cast<std::uint32_t>(server.processId()));
        if (!name)
            return false;
        const QString busName = QString::fromStdString(*name);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < msTimeout) {
            if (QDBusConnection::sessionBus().interface()->isServiceRegistered(busName).value())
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

// What the shell does with the server: asks its version, hands it the shell's window, ends it.
TEST_F(TqMathProcessTest, AnswersTheVersionAndEndsOnTheShellsExitMessage)
{
    QProcess& server = Start(Environment());
    ASSERT_TRUE(WaitForService());
    ASSERT_TRUE(WaitForMessageBus(server));
    ShellStandIn shell;
    ASSERT_TRUE(shell.Start(m_folder.path()));

    // Sent synchronously to tqMath alone (mask 2).
    EXPECT_EQ(shell.Command("result 2 tqGetVersionMsg 0 0", "result"), "result 1004003");
    EXPECT_EQ(shell.Command("post 15 tqSetShellWndHandleMsg 0 4242", "posted"), "posted");

    // A second copy meanwhile ends at once; the first serves on.
    QProcess& second = Start(Environment());
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(shell.Command("result 2 tqGetVersionMsg 0 0", "result"), "result 1004003");

    // Two application objects held by a client while the program ends: they go with it.
    QDBusInterface factory(m_service, "/", "org.tellarix.tqMath.Automation", QDBusConnection::sessionBus());
    QDBusReply<QDBusObjectPath> first = factory.call("Create", "TqMath.Application");
    QDBusReply<QDBusObjectPath> other = factory.call("Create", "TqMath.Application");
    ASSERT_TRUE(first.isValid() && other.isValid());

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(shell.Command("post 15 tqExitFromShellMsg 0 0", "posted"), "posted");
    ASSERT_TRUE(server.waitForFinished(2000)) << "tqMath still runs after the exit message";
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();

    // Releasing them now finds no server, and nothing is left on the bus.
    EXPECT_FALSE(QDBusReply<void>(factory.call("Release", QVariant::fromValue(first.value()))).isValid());
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service).value());
}
