// The simulated device program guards its data folder as tqMath does: a shell that was killed leaves
// its companions running, and the next start must not add a second instrument.
#include "support/ShellRun.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

class DeviceProgramProcessTest : public ShellRun {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(CopyPrograms({"tqDevice"})); }

    void TearDown() override
    {
        End(first);
        End(second);
        ShellRun::TearDown();
    }

    // Starts a copy on `folder` and returns its first line ("ready" or "already running").
    QString Start(QProcess& device, const QString& folder) const
    {
        device.setProcessChannelMode(QProcess::MergedChannels);
        device.start(bin + QStringLiteral("/tqDevice"), {QStringLiteral("--folder"), folder});
        if (!device.waitForStarted(60000))
            return QStringLiteral("<not started>");
        QElapsedTimer t;
        t.start();
        while (!device.canReadLine() && t.elapsed() < 60000 && device.state() != QProcess::NotRunning)
            device.waitForReadyRead(100);
        return QString::fromUtf8(device.readLine()).trimmed();
    }

    QProcess first, second;
};

TEST_F(DeviceProgramProcessTest, SecondCopyOnOneFolderEndsAtOnceAndTheFirstServesOn)
{
    ASSERT_EQ(Start(first, data), QStringLiteral("ready"));
    EXPECT_EQ(Start(second, data), QStringLiteral("already running"));
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // Another data folder is another instrument.
    const QString other = dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    EXPECT_EQ(Start(second, other), QStringLiteral("ready"));
    End(second);

    // Once the first has gone, the folder takes a new copy.
    End(first);
    EXPECT_EQ(Start(second, data), QStringLiteral("ready"));
}

} // namespace
