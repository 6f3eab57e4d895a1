#include "ShellFixture.h"

#include "shell/CRecentFileList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

void WriteScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
}

bool WaitForFile(const QString& path, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path) && t.elapsed() < ms)
        QThread::msleep(10);
    return QFileInfo::exists(path);
}

TEST_F(ShellFixture, FileExistsMeansARegularExecutableFile)
{
    const QString exe = dir.filePath(QStringLiteral("exe"));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    WriteScript(exe, "true");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(CTellarixApp::FileExists(exe));
    EXPECT_FALSE(CTellarixApp::FileExists(plain));
    EXPECT_FALSE(CTellarixApp::FileExists(dir.path()));
    EXPECT_FALSE(CTellarixApp::FileExists(dir.filePath(QStringLiteral("missing"))));
}

TEST_F(ShellFixture, RunProgramStartsAPathWithBlanksAsOneProgram)
{
    const QString folder = dir.filePath(QStringLiteral("with blank"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString marker = dir.filePath(QStringLiteral("started"));
    WriteScript(folder + QStringLiteral("/tqMath"), "touch '" + marker.toUtf8() + "'");
    EXPECT_TRUE(app->RunProgram(folder + QStringLiteral("/tqMath")));
    EXPECT_TRUE(WaitForFile(marker, 3000));
    EXPECT_TRUE(prompt.Notices().empty());
}

TEST_F(ShellFixture, RunProgramFailureIsReportedWithThePath)
{
    const QString path = dir.filePath(QStringLiteral("no such/tqMath"));
    EXPECT_FALSE(app->RunProgram(path));
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], QStringLiteral("Ошибка при запуске программы %1.").arg(path).toStdString());
}

TEST_F(ShellFixture, CompanionsAreLookedUpBesideTheProgram)
{
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString math = dir.filePath(QStringLiteral("math-started"));
    const QString device = dir.filePath(QStringLiteral("device-started"));
    WriteScript(bin + QStringLiteral("/tqMath"), "touch '" + math.toUtf8() + "'");
    WriteScript(bin + QStringLiteral("/tqDevice"), "touch '" + device.toUtf8() + "'");
    app->StartCompanions();
    EXPECT_TRUE(WaitForFile(math, 3000));
    EXPECT_TRUE(WaitForFile(device, 3000));
    EXPECT_TRUE(prompt.Notices().empty());
}

TEST_F(ShellFixture, MissingCompanionsStartNothingAndSayNothing)
{
    app->StartCompanions();
    EXPECT_TRUE(prompt.Notices().empty());
}

TEST_F(ShellFixture, RecentFileListKeepsFourMostRecentFirst)
{
    CRecentFileList list;
    for (const char* name : {"/a", "/b", "/c", "/d", "/e"})
        list.Add(QString::fromLatin1(name));
    EXPECT_EQ(list.Files(), (QStringList{"/e", "/d", "/c", "/b"}));
    list.Add(QStringLiteral("/c")); // an entry for the same file moves up
    EXPECT_EQ(list.Files(), (QStringList{"/c", "/e", "/d", "/b"}));
    list.WriteList();

    CRecentFileList again;
    again.ReadList();
    EXPECT_EQ(again.Files(), list.Files());
    // A shorter list written later leaves no stale entries behind.
    again.Remove(0);
    again.Remove(0);
    again.WriteList();
    CRecentFileList third;
    third.ReadList();
    EXPECT_EQ(third.Files(), (QStringList{"/d", "/b"}));

    // Start-up reads the list.
    Start();
    EXPECT_EQ(app->RecentFiles().Files(), third.Files());
}

} // namespace
