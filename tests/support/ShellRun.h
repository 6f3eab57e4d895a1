#pragma once

#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/CTubeItem.h"
#include "exchange/SharedFileNames.h"
#include "shell/CommandIds.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>

// The programs built into $TX_BUILD_DIR/bin run from copies in a temporary bin folder, on a temporary
// data folder, so that the shell finds its companions beside itself and leaves nothing behind. The
// shell runs a test script that ends it, and with it the companions it started.
class ShellRun : public ::testing::Test {
protected:
    // Call from SetUp under ASSERT_NO_FATAL_FAILURE.
    void CopyPrograms(std::initializer_list<const char*> programs)
    {
        build = QString::fromLocal8Bit(qgetenv("TX_BUILD_DIR"));
        ASSERT_FALSE(build.isEmpty());
        bin = dir.filePath(QStringLiteral("bin"));
        data = dir.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(data));
        for (const char* program : programs)
            ASSERT_TRUE(QFile::copy(build + QStringLiteral("/bin/") + QLatin1String(program),
                                    bin + QLatin1Char('/') + QLatin1String(program)))
                << program;
        ::setenv("TELLARIX_FILES", qPrintable(data), 1);
    }

    void TearDown() override
    {
        End(shell);
        ::unsetenv("TELLARIX_FILES");
    }

    static void End(QProcess& process)
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    // The current, unnamed method: one mode per voltage (kV), each at the current (uA) and live and
    // real time (s) given, on the tube of the default description (5..50 kV, 20..1000 uA), which the
    // device description then holds.
    static void WriteMethod(std::initializer_list<int> kilovolts, int microamps, int seconds, int kind = 0)
    {
        CFileArray<CTubeItem> tubes;
        tubes.SetName(SharedFileNames::kTubeArray);
        tubes.SetSize(1);
        ASSERT_EQ(tubes.Save(), IoStatus::Ok);
        CFileArray<CMethodItem> method;
        method.SetName(SharedFileNames::kMethodFileArray);
        method.SetSize(1);
        method.SetTitle("");
        method[0].m_nKind = kind;
        method[0].m_nModeCount = static_cast<int>(kilovolts.size());
        int i = 0;
        for (int kv : kilovolts) {
            CMeasureConditionsItem& m = method[0].m_Modes[i++];
            m.m_nVoltage = kv;
            m.m_nCurrent = microamps;
            m.m_nLiveTime = m.m_nRealTime = seconds;
            m.m_nDiaphragm = 10;
        }
        ASSERT_EQ(method.Save(), IoStatus::Ok);
    }

    // The shell's environment on the data folder, on the test's own screen (the offscreen platform, or
    // the X server of a window test), running the script and then its exit command; the caller adds
    // what the simulated device is to do.
    QProcessEnvironment ShellEnvironment(const QString& script) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TELLARIX_FILES", data);
        env.insert("TELLARIX_TEST_SCRIPT", script + QStringLiteral(";yes;cmd %1").arg(ShellCmd::AppExit));
        return env;
    }

    void StartShell(const QProcessEnvironment& env)
    {
        output.clear();
        shell.setProcessEnvironment(env);
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(bin + QStringLiteral("/Tellarix"), {});
        ASSERT_TRUE(shell.waitForStarted(60000));
    }

    // Collects the shell's output until it holds the text or ms pass.
    bool ReadUntil(const QByteArray& text, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && !output.contains(text)) {
            shell.waitForReadyRead(100);
            output += shell.readAll();
        }
        return output.contains(text);
    }

    // Collects the shell's output until its script reports the end or ms pass.
    bool ReadUntilDone(int ms) { return ReadUntil("script: done", ms); }

    // The script ended and the shell after it (the exit's bound only catches a hang).
    bool WaitForScript(int ms, int exitMs = 60000) { return ReadUntilDone(ms) && shell.waitForFinished(exitMs); }

    // What a script step printed after its own text.
    QString Printed(const QString& step) const
    {
        const QRegularExpression line(QStringLiteral("script: %1 ?([^\\n]*)").arg(QRegularExpression::escape(step)));
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(output));
        return m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("<none>");
    }

    // The lines the simulated device logged (TQDEVICE_LOG) into the temporary folder.
    QStringList DeviceLog(const QString& name = QStringLiteral("device.log")) const
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Keeps a picture the test made in its temporary folder as a build artefact (<build>/artefacts/<path>),
    // replaced whole, so that copies of a test running at once never read each other's half-written file.
    bool KeepArtefact(const QString& file, const QString& path) const
    {
        const QString target = build + QStringLiteral("/artefacts/") + path;
        const QString part = target + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
        QFile::remove(part);
        return QDir().mkpath(QFileInfo(target).path()) && QFile::copy(file, part)
               && std::rename(qPrintable(part), qPrintable(target)) == 0;
    }

    // Runs this process's events until done or ms pass (a bound for a hang: 60 s or more).
    static bool WaitFor(const std::function<bool()>& done, int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    QTemporaryDir dir;
    QString build, bin, data;
    QProcess shell;
    QByteArray output;
};
