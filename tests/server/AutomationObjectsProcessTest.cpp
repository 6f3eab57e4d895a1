// The automation objects of the real tqMath program, driven over the test run's private bus.
#include "engine/CElementList.h"
#include "exchange/CFileArchive.h"
#include "physics/CElement.h"
#include "platform/Cp1251.h"
#include "server/CTqMathApp.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// What the server, a call or a job's end is waited for: only a hang outlasts it on a loaded machine.
constexpr int kAutomationHangMs = 120000;

// Starts the real server program as a child process with its data folder set to a temporary
// directory, and reaches its factory object at "/" on the session bus; tests create objects
// through Create, and the child is killed after each test.
class AutomationObjectsProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a session bus nothing can be reached, so the test is skipped rather than failed.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        ASSERT_TRUE(m_folder.isValid());
        // The old value is kept for TearDown; this process uses the same folder, so files the test
        // writes are the ones the server reads.
        m_oldFiles = qgetenv("TELLARIX_FILES");
        qputenv("TELLARIX_FILES", m_folder.path().toUtf8());
        m_service = CTqMathApp::ServiceName();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets the same folder, an offscreen Qt platform so it needs no display, and a
        // printer port that is a plain file in the folder, read back by the printing test.
        env.insert("TELLARIX_FILES", m_folder.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TELLARIX_PRINTER_PORT", m_folder.filePath("lp0"));
        m_server.setProcessEnvironment(env);
        m_server.start(qEnvironmentVariable("TX_BUILD_DIR") + "/server/tqMath", {});
        ASSERT_TRUE(m_server.waitForStarted(kAutomationHangMs));
        QElapsedTimer timer;
        timer.start();
        // The bus name is registered some time after the process starts, so it is polled every 20
        // ms until it appears or the hang bound passes; the isValid check below then decides.
        while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service).value()
               && timer.elapsed() < kAutomationHangMs)
            QThread::msleep(20);
        m_factory = std::make_unique<QDBusInterface>(m_service, "/", "org.tellarix.tqMath.Automation",
                                                     QDBusConnection::sessionBus());
        ASSERT_TRUE(m_factory->isValid());
        // The long timeout keeps a slow start on a loaded machine from turning into a call error.
        m_factory->setTimeout(kAutomationHangMs);
    }

    void TearDown() override
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
        // A null value means the variable was unset before, which is told apart from one set to an
        // empty value.
        if (m_oldFiles.isNull())
            qunsetenv("TELLARIX_FILES");
        else
            qputenv("TELLARIX_FILES", m_oldFiles);
    }

    std::unique_ptr<QDBusInterface> Create(const QString& progId, const QString& interfaceName)
    {
        // The factory answers with the object path of the new object; a failed reply is recorded
        // as a test failure and an interface is still returned.
        QDBusReply<QDBusObjectPath> path = m_factory->call("Create", progId);
        EXPECT_TRUE(path.isValid()) << path.error().message().toStdString();
        auto object = std::make_unique<QDBusInterface>(m_service, path.value().path(), interfaceName,
                                                       QDBusConnection::sessionBus());
        object->setTimeout(kAutomationHangMs);
        return object;
    }

    QTemporaryDir m_folder;
    QByteArray m_oldFiles;
    QString m_service;
    QProcess m_server;
    std::unique_ptr<QDBusInterface> m_factory;
};

}  // namespace

TEST_F(AutomationObjectsProcessTest, ElementInformationWithGoodAndBadArguments)
{
    auto info = Create("tqMath.ElementInfoControl", "org.tellarix.tqMath.CElementInfoControl");
    EXPECT_EQ(QDBusReply<QString>(info->call("GetElement")).value(), "H");
    EXPECT_TRUE(QDBusReply<bool>(info->call("SetElement", "fe")).value());
    EXPECT_EQ(QDBusReply<QString>(info->call("GetElement")).value(), "Fe");
    // The index is sent as a short so the call matches the method's signature; index 0 of iron is
    // near 6.40 keV, while 18 and -1 are out of range and give 0.
    EXPECT_NEAR(QDBusReply<double>(info->call("GetLineEnergy", QVariant::fromValue<short>(0))).value(), 6.40, 0.01);
    EXPECT_EQ(QDBusReply<double>(info->call("GetLineEnergy", QVariant::fromValue<short>(18))).value(), 0.0);
    EXPECT_EQ(QDBusReply<double>(info->call("GetLineEnergy", QVariant::fromValue<short>(-1))).value(), 0.0);
    // An unknown symbol is refused, and the element falls back to hydrogen rather than staying on
    // iron.
    EXPECT_FALSE(QDBusReply<bool>(info->call("SetElement", "Zz")).value());
    EXPECT_EQ(QDBusReply<QString>(info->call("GetElement")).value(), "H");

    // A wrong argument type is the bus's error; the server serves on.
    QDBusReply<bool> wrong = info->call("SetElement", 26);
    // An integer where a string is expected gives an invalid reply; the good call after it and the
    // running state show the server carried on.
    EXPECT_FALSE(wrong.isValid());
    EXPECT_TRUE(QDBusReply<bool>(info->call("SetElement", "Cu")).value());
    EXPECT_EQ(m_server.state(), QProcess::Running);
}

TEST_F(AutomationObjectsProcessTest, OptimalConditionsJobRunsToItsEndAndFreesTheSlot)
{
    // The conditions are chosen for the current list's elements (a list without any is refused).
    std::vector<CElement> list(2);
    list[0].InitializeBySymbol("Fe");
    list[1].InitializeBySymbol("Cu");
    // The job reads the current element list from the shared folder, so the test process saves it
    // there before the call.
    ASSERT_EQ(CElementList::Save("", list, 0), IoStatus::Ok);
    auto conditions = Create("tqMath.ConditionsControl", "org.tellarix.tqMath.CConditionsControl");
    auto other = Create("tqMath.ConditionsControl", "org.tellarix.tqMath.CConditionsControl");
    EXPECT_EQ(QDBusReply<double>(conditions->call("GetProgressIndicator")).value(), 0.0);
    EXPECT_TRUE(QDBusReply<void>(conditions->call("BreakCalculation")).isValid());  // no job: nothing
    // A NaN time is refused at the start and takes no slot.
    EXPECT_FALSE(QDBusReply<bool>(conditions->call("CalcOptimal", "", std::numeric_limits<double>::quiet_NaN(), true)).value());

    ASSERT_TRUE(QDBusReply<bool>(conditions->call("CalcOptimal", "", 100.0, true)).value());
    // The job is seen through another object of the class; a start succeeds again once it has ended.
    bool bStartedAgain = false;
    QElapsedTimer timer;
    timer.start();
    // The job is watched through another object: its progress must stay within 0 to 100, and a new
    // start succeeds only once the first job's slot is free, which ends the loop.
    while (!bStartedAgain && timer.elapsed() < kAutomationHangMs) {
        const double dProgress = QDBusReply<double>(other->call("GetProgressIndicator")).value();
        EXPECT_GE(dProgress, 0.0);
        EXPECT_LE(dProgress, 100.0);
        bStartedAgain = QDBusReply<bool>(other->call("CalcOptimal", "", 100.0, false)).value();
    }
    EXPECT_TRUE(bStartedAgain);
    timer.restart();
    // The method file in the shared folder is the job's written result; it is polled for within
    // the same bound.
    while (!QFileInfo::exists(m_folder.filePath("CMethodFileArray.sav")) && timer.elapsed() < kAutomationHangMs)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(m_folder.filePath("CMethodFileArray.sav")));
}

TEST_F(AutomationObjectsProcessTest, CalculationObjectAnswersForUnusableNames)
{
    auto calc = Create("tqMath.CalcControl", "org.tellarix.tqMath.CCalcControl");
    // A name the code page cannot hold names no stored list or spectrum.
    EXPECT_FALSE(QDBusReply<bool>(calc->call("FindPeaks", QString::fromUtf8("中"))).value());
    EXPECT_FALSE(QDBusReply<bool>(calc->call("ElementIntensivity", QString::fromUtf8("中"), "")).value());
    // Calls that return nothing are checked only for a valid reply, meaning the server accepted
    // them with these arguments.
    EXPECT_TRUE(QDBusReply<void>(calc->call("CalcAndSaveResult", "a", "b", true)).isValid());
    EXPECT_TRUE(QDBusReply<void>(calc->call("CalcZeroAndGain", QVariant::fromValue<short>(1),
                                            QVariant::fromValue<short>(2), QVariant::fromValue<short>(3),
                                            QVariant::fromValue<short>(4), QVariant::fromValue<short>(5),
                                            QVariant::fromValue<short>(6)))
                    .isValid());
    // The intensities of the current (empty) spectrum and list: the job runs and frees the slot.
    ASSERT_TRUE(QDBusReply<bool>(calc->call("ElementIntensivity", "", "")).value());
    bool bFree = false;
    QElapsedTimer timer;
    timer.start();
    // While the first job holds the slot, further starts answer false; a true answer means the
    // slot was freed and a new job began.
    while (!bFree && timer.elapsed() < kAutomationHangMs)
        bFree = QDBusReply<bool>(calc->call("ElementIntensivity", "", "")).value();
    EXPECT_TRUE(bFree);
    EXPECT_EQ(m_server.state(), QProcess::Running);
}

// The printout of a stored result asked of the real server: the result's elements reach the printer
// port, an undetermined one said as the Result window says it.
TEST_F(AutomationObjectsProcessTest, PrintResultPrintsTheStoredResultsElements)
{
    // A result with two elements, iron at 70 % and an unresolved tungsten, is stored in the result
    // archive of the shared folder under the title and group that PrintResult is later asked for.
    CFileArray<CElementItem> result;
    result.SetTitle("steel");
    result.SetGroup("alloys");
    result.SetSize(2);
    result[0].SetSymbol("Fe");
    result[0].m_dConcentration = 70.0;
    result[1].SetSymbol("W");
    result[1].m_bUnresolved = 1;
    CFileArchive<CElementItem> archive;
    archive.SetName("CResultArchive");
    ASSERT_EQ(archive.Save(result, false, true, false), ArchiveStatus::Ok);

    auto calc = Create("tqMath.CalcControl", "org.tellarix.tqMath.CCalcControl");
    // The server writes the printout to the port file set in SetUp, so the file can be read once
    // the call has returned.
    ASSERT_TRUE(QDBusReply<void>(calc->call("PrintResult", "steel", "alloys")).isValid());
    QFile port(m_folder.filePath("lp0"));
    ASSERT_TRUE(port.open(QIODevice::ReadOnly));
    const QByteArray text = port.readAll();
    // Lines end in CR LF, and the undetermined element's text is compared as code-page bytes
    // because the printout is not UTF-8.
    EXPECT_TRUE(text.contains("     Fe:       70.000 %\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QByteArray::fromStdString("      W:       " + Cp1251::FromUtf8("не определена") + "\r\n")))
        << text.toStdString();
}
