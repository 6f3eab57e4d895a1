#include "ShellFixture.h"

#include "exchange/CConfigInfoItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CTubeItem.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/DataFolder.h"
#include "shell/CRecentFileList.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    EXPECT_TRUE(WaitForFile(marker, 60000));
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
    EXPECT_TRUE(WaitForFile(math, 60000));
    EXPECT_TRUE(WaitForFile(device, 60000));
    EXPECT_TRUE(prompt.Notices().empty());
}

TEST_F(ShellFixture, MissingCompanionsStartNothingAndSayNothing)
{
    app->StartCompanions();
    EXPECT_TRUE(prompt.Notices().empty());
}

CConfigInfoItem LoadConfig()
{
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    EXPECT_EQ(config.Load(), IoStatus::Ok);
    return config[0];
}

void SaveConfig(const CConfigInfoItem& item)
{
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    config.RemoveAll();
    config[0] = item;
    ASSERT_EQ(config.Save(), IoStatus::Ok);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CompanionFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(DataFolder::Ensure());
        bin = dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
    }
    // A companion that leaves a marker file when it runs.
    QString Companion(const QString& folder, const QString& name)
    {
        const QString marker = dir.filePath(name + QStringLiteral("-started"));
        WriteScript(folder + QLatin1Char('/') + name, "touch '" + marker.toUtf8() + "'");
        return marker;
    }
    QString ConfigPath() const { return QString::fromStdString(DataFolder::FileFor(SharedFileNames::kConfigInfoArray).string()); }
    QString bin;
};

TEST_F(CompanionFixture, PathsOfTheCompanionsFoundAreStoredInRecordZero)
{
    const QString math = Companion(bin, QStringLiteral("tqMath"));
    const QString device = Companion(bin, QStringLiteral("tqDevice"));
    app->StartCompanions();
    EXPECT_TRUE(WaitForFile(math, 60000));
    EXPECT_TRUE(WaitForFile(device, 60000));
    const CConfigInfoItem stored = LoadConfig();
    EXPECT_EQ(stored.MathProgramPath(), (bin + QStringLiteral("/tqMath")).toStdString());
    EXPECT_EQ(stored.DeviceProgramPath(), (bin + QStringLiteral("/tqDevice")).toStdString());
    EXPECT_EQ(stored.m_workOnline, 1);
}

TEST_F(CompanionFixture, DeviceThatCannotStartIsReportedOnceAndClearsTheFlag)
{
    QFile bad(bin + QStringLiteral("/tqDevice"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x7f not a program");
    bad.close();
    bad.setPermissions(bad.permissions() | QFile::ExeOwner);
    app->StartCompanions();
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_NE(prompt.Notices()[0].find("Ошибка при запуске программы"), std::string::npos);
    EXPECT_EQ(LoadConfig().m_workOnline, 0);
    // With the flag cleared the next start-up does not try again.
    app->StartCompanions();
    EXPECT_EQ(prompt.Notices().size(), 1u);
}

TEST_F(CompanionFixture, MissingCompanionKeepsItsStoredPathWhichIsStillStarted)
{
    const QString elsewhere = dir.filePath(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString device = Companion(elsewhere, QStringLiteral("tqDevice"));
    CConfigInfoItem item;
    item.SetDeviceProgramPath((elsewhere + QStringLiteral("/tqDevice")).toStdString());
    SaveConfig(item);
    app->StartCompanions();
    EXPECT_TRUE(WaitForFile(device, 60000));
    const CConfigInfoItem stored = LoadConfig();
    EXPECT_EQ(stored.DeviceProgramPath(), (elsewhere + QStringLiteral("/tqDevice")).toStdString());
    EXPECT_EQ(stored.MathProgramPath(), ""); // nothing beside the program, nothing stored, nothing started
    EXPECT_TRUE(prompt.Notices().empty());
}

// A path the record cannot hold is not stored, and the companion still starts from it.
TEST_F(CompanionFixture, PathsThatDoNotFitTheRecordAreUsedButNotStored)
{
    for (const QString& folder : {dir.filePath(QStringLiteral("程序")), dir.filePath(QString(250, QLatin1Char('d')))}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_FALSE(CTellarixApp::FitsRecord(folder + QStringLiteral("/tqMath")));
        const QString math = Companion(folder, QStringLiteral("tqMath"));
        QFile::remove(math);
        app->SetProgramFolder(folder);
        app->StartCompanions();
        EXPECT_TRUE(WaitForFile(math, 60000));
        EXPECT_EQ(LoadConfig().MathProgramPath(), "");
    }
    EXPECT_TRUE(CTellarixApp::FitsRecord(QStringLiteral("/opt/Программы/tqMath")));
}

TEST_F(CompanionFixture, BusyConfigurationIsNeitherOverwrittenNorInTheWayOfTheServer)
{
    CConfigInfoItem item;
    item.m_energyLinear = 0.0123; // a calibration the defaults would replace
    item.SetMathProgramPath("/old/tqMath");
    SaveConfig(item);
    const QByteArray before = ReadAll(ConfigPath());
    const QString math = Companion(bin, QStringLiteral("tqMath"));

    const int fd = ::open(ConfigPath().toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    Start(); // the whole start-up, with the configuration busy throughout
    ::close(fd);

    EXPECT_TRUE(WaitForFile(math, 60000));
    EXPECT_EQ(ReadAll(ConfigPath()), before);
}

TEST_F(CompanionFixture, DeviceArraysAreResavedButABusyOneIsLeftAlone)
{
    CFileArray<CTubeItem> tubes;
    tubes.SetName(SharedFileNames::kTubeArray);
    tubes.SetSize(2);
    tubes[1].SetAnode("Mo");
    ASSERT_EQ(tubes.Save(), IoStatus::Ok);
    const QString tubePath = QString::fromStdString(tubes.GetPath().string());
    const QByteArray before = ReadAll(tubePath);

    const int fd = ::open(tubePath.toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    app->TouchDeviceArrays();
    ::close(fd);

    EXPECT_EQ(ReadAll(tubePath), before);
    // The others loaded (missing: empty) and were saved back.
    CFileArray<CDetectorItem> detectors;
    detectors.SetName(SharedFileNames::kDetectorArray);
    EXPECT_TRUE(IsLoaded(detectors.Load()));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(detectors.GetPath().string())));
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

namespace {

TEST_F(ShellFixture, CompanionsStartedLaterAreToldOfTheMainWindowAfterASecond)
{
    Start();
    Delivered(); // the start-up announcement
    received.clear();
    QElapsedTimer clock;
    clock.start();
    app->StartCompanions();
    EXPECT_TRUE(Delivered().empty()) << "announced before the companions had a second to start";
    ASSERT_TRUE(WaitUntilDelivered(60000));
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_EQ(received, std::vector<Received>{Received("tqSetShellWndHandleMsg", 0, CTellarixApp::MainWindowToken())});
}

} // namespace
