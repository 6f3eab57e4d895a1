// The Analysis window end to end: the real Tellarix and tqMath with the simulated device program beside
// them, on a temporary data folder.
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/SharedFileNames.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CommandIds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class AnalysisProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        build = QString::fromLocal8Bit(qgetenv("TX_BUILD_DIR"));
        ASSERT_FALSE(build.isEmpty());
        bin = dir.filePath(QStringLiteral("bin"));
        data = dir.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(data));
        for (const char* program : {"Tellarix", "tqMath", "tqDevice"})
            ASSERT_TRUE(QFile::copy(build + QStringLiteral("/bin/") + QLatin1String(program),
                                    bin + QLatin1Char('/') + QLatin1String(program)))
                << program;
        ::setenv("TELLARIX_FILES", qPrintable(data), 1);
    }

    void TearDown() override
    {
        if (shell.state() != QProcess::NotRunning) {
            shell.kill();
            shell.waitForFinished(3000);
        }
        ::unsetenv("TELLARIX_FILES");
    }

    // One mode at 40 kV: the K lines of copper and zinc and the L lines of lead. 50 uA keeps the
    // detector near 30 % dead time; at 200 uA the device counts at 90 % dead, and the sum-peak
    // correction, scaled by the dead time, takes the lead lines away with the pile-up.
    static void WriteMethod()
    {
        CFileArray<CMethodItem> method;
        method.SetName(SharedFileNames::kMethodFileArray);
        method.SetSize(1);
        method.SetTitle("");
        method[0].m_nModeCount = 1;
        CMeasureConditionsItem& m = method[0].m_Modes[0];
        m.m_nVoltage = 40;
        m.m_nCurrent = 50;
        m.m_nLiveTime = m.m_nRealTime = 100;
        m.m_nDiaphragm = 10;
        ASSERT_EQ(method.Save(), IoStatus::Ok);
    }

    void StartShell(const QString& script, const QString& sample)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TELLARIX_FILES", data);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The shell ends itself and, with it, the programs it started.
        env.insert("TELLARIX_TEST_SCRIPT", script + QStringLiteral(";yes;cmd %1").arg(ShellCmd::AppExit));
        env.insert("TQDEVICE_SPEED", "100");
        env.insert("TQDEVICE_SEED", "3");
        env.insert("TQDEVICE_SAMPLE", sample);
        shell.setProcessEnvironment(env);
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(bin + QStringLiteral("/Tellarix"), {});
        ASSERT_TRUE(shell.waitForStarted(5000));
    }

    bool WaitForScript(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            shell.waitForReadyRead(100);
            output += shell.readAll();
            if (output.contains("script: done"))
                return shell.waitForFinished(10000);
        }
        return false;
    }

    // What a script step printed after its own text.
    QString Printed(const QString& step) const
    {
        const QRegularExpression line(QStringLiteral("script: %1 ?([^\\n]*)").arg(QRegularExpression::escape(step)));
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(output));
        return m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("<none>");
    }

    QString Artefact(const char* name) const
    {
        const QString folder = build + QStringLiteral("/artefacts/shell");
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + QLatin1String(name);
    }

    QTemporaryDir dir;
    QString build, bin, data;
    QProcess shell;
    QByteArray output;
};

}  // namespace

TEST_F(AnalysisProcessTest, BrassPeakSearchListsCopperZincAndLead)
{
    WriteMethod();
    const QString picture = Artefact("analysis_brass.png");
    QFile::remove(picture);
    StartShell(QStringLiteral("wait 2500;cmd %1;wait 4000;cmd %2;yes;cmd %3;wait 5000;elements;resize 1700 900;wait 300;shot %4")
                   .arg(ShellCmd::Start)
                   .arg(ShellCmd::ViewAnalysis)
                   .arg(CAnalyzeElementView::IdPeakSearchAsked)
                   .arg(picture),
               QStringLiteral("Cu=60;Zn=38;Pb=2"));
    ASSERT_TRUE(WaitForScript(40000)) << output.toStdString();

    // The list the Analysis window shows after the server's search.
    QStringList shown = Printed(QStringLiteral("elements")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const char* symbol : {"Cu", "Zn", "Pb"})
        EXPECT_TRUE(shown.contains(QLatin1String(symbol))) << symbol << " in " << output.toStdString();
    std::printf("elements found in brass: %s\n", qPrintable(shown.join(QLatin1Char(';'))));

    CFileArray<CElementItem> elements;
    elements.SetName(SharedFileNames::kElementArray);
    ASSERT_EQ(elements.Load(), IoStatus::Ok);
    QStringList stored;
    for (int i = 0; i < elements.GetSize(); ++i)
        stored << QString::fromStdString(elements[i].GetSymbol());
    // The server writes in the order it found them; the window shows them by atomic number.
    stored.sort();
    shown.sort();
    EXPECT_EQ(stored, shown);

    EXPECT_EQ(Printed(QStringLiteral("shot %1").arg(picture)), QString());
    const QImage image(picture);
    EXPECT_GT(image.width(), 400);
}
