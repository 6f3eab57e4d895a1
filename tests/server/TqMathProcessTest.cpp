// The real tqMath program on the private session bus of the test run.
#include "engine/CDevice.h"
#include "engine/CElementList.h"
#include "engine/CSpectrum.h"
#include "exchange/CCollimatorItem.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "physics/CSpectrumItem.h"
#include "platform/BusName.h"
#include "server/CTqMathApp.h"
#include "support/MethodFiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {
// What a process, a line or a name on the bus is waited for: only a hang outlasts it on a loaded machine.
constexpr int kHangMs = 120000;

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
        return m_process.waitForStarted(kHangMs) && ReadLineStartingWith("ready").has_value();
    }

    // Sends one command line and returns the first answer line that starts with `prefix`.
    std::optional<QString> Command(const QString& command, const QString& prefix, int msTimeout = kHangMs)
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

    // The next line that starts with `prefix`, the others passed over.
    std::optional<QString> Expect(const QString& prefix, int msTimeout = kHangMs)
    {
        return ReadLineStartingWith(prefix, msTimeout);
    }

private:
    std::optional<QString> ReadLineStartingWith(const QString& prefix, int msTimeout = kHangMs)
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
        EXPECT_TRUE(process->waitForStarted(kHangMs));
        return *process;
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TELLARIX_FILES", m_folder.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // A box (an accepted calibration says what it found) is printed and answered, never left open.
        env.insert("TQMATH_TEST_BOXES", "1");
        return env;
    }

    bool WaitForService(int msTimeout = kHangMs) const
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
    bool WaitForMessageBus(const QProcess& server, int msTimeout = kHangMs) const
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

    // The server on the test's folder, joined to the message bus, and the shell stand-in beside it.
    bool StartWithShell(ShellStandIn& shell)
    {
        const QProcess& server = Start(Environment());
        return WaitForService() && WaitForMessageBus(server) && shell.Start(m_folder.path());
    }

    QByteArray ReadFile(const QString& name) const
    {
        QFile file(m_folder.filePath(name + ".sav"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

    // It ends by itself while the first still runs: it waited for nothing the first holds.
    QProcess& second = Start(Environment());
    ASSERT_TRUE(second.waitForFinished(kHangMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service).value());

    // A copy on another data folder is a separate server.
    QTemporaryDir otherFolder;
    QProcessEnvironment otherEnv = Environment();
    otherEnv.insert("TELLARIX_FILES", otherFolder.path());
    QProcess& other = Start(otherEnv);
    // Joining the message bus comes after its single-instance check: a copy that passed it runs on.
    const auto otherName = BusName::For(otherFolder.path().toStdString(), "tqMath",
                                        static_cast<std::uint32_t>(other.processId()));
    ASSERT_TRUE(otherName);
    QElapsedTimer timer;
    timer.start();
    while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromStdString(*otherName)).value()
           && other.state() == QProcess::Running && timer.elapsed() < kHangMs)
        QThread::msleep(20);
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromStdString(*otherName)).value());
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

    // Releasing every object leaves the server running: it still answers a call made after the releases.
    QDBusReply<QDBusObjectPath> later = factory.call("Create", "TqMath.Application");
    EXPECT_TRUE(later.isValid()) << later.error().message().toStdString();
    EXPECT_EQ(server.state(), QProcess::Running);
}

TEST_F(TqMathProcessTest, WithoutASessionBusTheProgramSaysSoAndFails)
{
    QProcessEnvironment env = Environment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_folder.path() + "/no-bus");
    QProcess& process = Start(env);
    ASSERT_TRUE(process.waitForFinished(kHangMs));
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
    ASSERT_TRUE(second.waitForFinished(kHangMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(shell.Command("result 2 tqGetVersionMsg 0 0", "result"), "result 1004003");

    // Two application objects held by a client while the program ends: they go with it.
    QDBusInterface factory(m_service, "/", "org.tellarix.tqMath.Automation", QDBusConnection::sessionBus());
    QDBusReply<QDBusObjectPath> first = factory.call("Create", "TqMath.Application");
    QDBusReply<QDBusObjectPath> other = factory.call("Create", "TqMath.Application");
    ASSERT_TRUE(first.isValid() && other.isValid());

    // It ends though a client still holds its objects (they cannot be released after).
    EXPECT_EQ(shell.Command("post 15 tqExitFromShellMsg 0 0", "posted"), "posted");
    ASSERT_TRUE(server.waitForFinished(kHangMs)) << "tqMath still runs after the exit message";
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();

    // Releasing them now finds no server, and nothing is left on the bus.
    EXPECT_FALSE(QDBusReply<void>(factory.call("Release", QVariant::fromValue(first.value()))).isValid());
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service).value());
}

namespace {
// A one-element method (Fe) with three standards whose spectra are archived, and a coefficient set
// that fits the free term and the slope: C = 0.1 + 0.95 I over I = 1, 2, 3.
void StoreRegressionMethod()
{
    CFileArray<CElementItem> elements;
    elements.SetName("CElementArray");
    elements.SetSize(1);
    elements[0].SetSymbol("Fe");
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    CFileArray<CStandardItem> standards;
    standards.SetName("CStandardArray");
    standards.SetSize(3);
    CFileMatrix<CStandardMatrixItem> cells;
    cells.SetName("CStandardMatrix");
    cells.SetSize(1, 3);
    CFileArchive<CSpectrumItem> spectra;
    spectra.SetName("CSpectrumArchive");
    const double conc[3] = {1.0, 2.1, 2.9};
    for (int s = 0; s < 3; ++s) {
        const std::string name = "Std" + std::to_string(s);
        standards[s].SetName(name);
        cells(0, s).m_dIntensity = s + 1.0;
        cells(0, s).m_dConcentration = conc[s];
        CFileArray<CSpectrumItem> spectrum;
        spectrum.SetSize(1);
        spectrum.SetTitle(name);
        ASSERT_EQ(spectra.Save(spectrum, false, false, false), ArchiveStatus::Ok);
    }
    ASSERT_EQ(standards.Save(), IoStatus::Ok);
    ASSERT_EQ(cells.Save(), IoStatus::Ok);
    CFileMatrix<CRegrCoeffItem> coeff;
    coeff.SetName("CRegrCoeffMatrix");
    coeff.SetSize(1, 2);
    coeff(0, 0).m_bLinear = 1;
    coeff(0, 1).m_bLinear = 1;
    ASSERT_EQ(coeff.Save(), IoStatus::Ok);
}

void StoreCalibrationTable(int nColumns)
{
    CFileMatrix<double> table;
    table.SetName("CDoubleMatrix");
    table.SetSize(3, nColumns);
    for (int r = 0; r < 3; ++r) {
        const double ch = 200.0 + 400.0 * r;
        table(r, 0) = 1.0;
        table(r, 1) = ch;
        table(r, 2) = 100.0;
        table(r, 3) = 0.05 + 0.015 * ch;
    }
    ASSERT_EQ(table.Save(), IoStatus::Ok);
}

CConfigInfoItem LoadConfig()
{
    CFileArray<CConfigInfoItem> config;
    config.SetName("CConfigInfoArray");
    config.Load();
    return config[0];
}
}  // namespace

// The shell's calculation requests, each answered once with its Done message and the results in the
// shared files.
TEST_F(TqMathProcessTest, EveryCalculationRequestIsAnsweredWithItsResultsInTheSharedFiles)
{
    StoreRegressionMethod();
    CFileArray<CCollimatorItem> collimators;
    collimators.SetName("CCollimatorArray");
    collimators.SetSize(2);
    collimators[1].m_dMaxDiameter = 0.0;  // a lens of input diameter 0
    ASSERT_EQ(collimators.Save(), IoStatus::Ok);

    ShellStandIn shell;
    ASSERT_TRUE(StartWithShell(shell));

    EXPECT_EQ(shell.Command("post 2 tqCalcStandardIntensMsg 0 9", "got tqCalcStandardIntensDoneMsg"),
              "got tqCalcStandardIntensDoneMsg 0 0");
    // The archived spectra are empty: every intensity is 0 now. Put the law's intensities back.
    StoreRegressionMethod();
    EXPECT_EQ(shell.Command("post 2 tqCalcRegressionCoeffMsg 0 9", "got tqCalcRegressionCoeffDoneMsg"),
              "got tqCalcRegressionCoeffDoneMsg 0 0");
    CFileMatrix<CRegrCoeffItem> coeff;
    coeff.SetName("CRegrCoeffMatrix");
    ASSERT_EQ(coeff.Load(), IoStatus::Ok);
    EXPECT_NEAR(coeff(0, 0).m_dLinear, 0.1, 1e-12);
    EXPECT_NEAR(coeff(0, 1).m_dLinear, 0.95, 1e-12);

    // No method stored under the current method's title: no coefficients, a failure, nothing written.
    const auto elementsBefore = ReadFile("CElementArray");
    EXPECT_EQ(shell.Command("post 2 tqCalcConcRegressionMsg 0 1", "got tqCalcConcDoneMsg"), "got tqCalcConcDoneMsg -1 1");
    EXPECT_EQ(ReadFile("CElementArray"), elementsBefore);
    EXPECT_EQ(shell.Command("post 2 tqCalcConcFPMsg 0 1", "got tqCalcConcDoneMsg"), "got tqCalcConcDoneMsg 0 1");

    StoreCalibrationTable(4);
    EXPECT_EQ(shell.Command("post 2 tqCalcMatrixMsg 0 7", "got tqCalcEnergyCalibrDoneMsg"), "got tqCalcEnergyCalibrDoneMsg 0 7");
    EXPECT_NEAR(LoadConfig().m_energyLinear, 0.015, 1e-9);
    EXPECT_NEAR(LoadConfig().m_energyZero, 0.05, 1e-9);
    const auto configBefore = ReadFile("CConfigInfoArray");
    StoreCalibrationTable(5);
    EXPECT_EQ(shell.Command("post 2 tqCalcMatrixMsg 0 7", "got tqCalcEnergyCalibrDoneMsg"), "got tqCalcEnergyCalibrDoneMsg -1 7");
    EXPECT_EQ(ReadFile("CConfigInfoArray"), configBefore);

    EXPECT_EQ(shell.Command("post 2 tqCalcTransmissionLensMsg 0 3", "got tqCalcTransmissionLensDoneMsg"),
              "got tqCalcTransmissionLensDoneMsg 0 3");
    ASSERT_EQ(collimators.Load(), IoStatus::Ok);
    for (int i = 0; i < 2; ++i)
        for (double t : collimators[i].m_dTransmission)
            EXPECT_TRUE(t >= 0.0 && t <= 1.0) << t;
    // The primary spectrum of the method's mode: a tube at 40 kV and 100 µA.
    CFileArray<CMethodItem> method;
    method.SetName("CMethodFileArray");
    method.SetSize(1);
    method[0].m_Modes[0].m_nVoltage = 40;
    method[0].m_Modes[0].m_nCurrent = 100;
    ASSERT_EQ(method.Save(), IoStatus::Ok);
    EXPECT_EQ(shell.Command("post 2 tqCalcLensTransmissionMsg 0 5", "got tqMultiOverlayChangedMsg"), "got tqMultiOverlayChangedMsg 0 5");

    // No spectrum: nothing can be found. The reason is said (the box answered), the element list stays
    // as it was and no change is announced, so the version asked next is the next line the shell hears.
    const QByteArray listBefore = ReadFile("CElementArray");
    EXPECT_TRUE(shell.Command("post 2 tqPeaksSearchAndIdentificationMsg 0 4", "posted"));
    EXPECT_EQ(shell.Command("result 2 tqGetVersionMsg 0 0", ""), "result 1004003");
    EXPECT_EQ(ReadFile("CElementArray"), listBefore);
    CFileArray<CElementItem> elements;
    elements.SetName("CElementArray");
    elements.SetSize(0);
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    // With no compound nothing is modelled: the reason is said (the box answered), no contour is written
    // and no change is announced, so the version asked next is the next line the shell hears.
    const QByteArray primary = ReadFile("CMultiOverlayFileArray");
    EXPECT_TRUE(shell.Command("post 2 tqCalcSpectrumModelMsg 0 6", "posted"));
    EXPECT_EQ(shell.Command("result 2 tqGetVersionMsg 0 0", ""), "result 1004003");
    EXPECT_EQ(ReadFile("CMultiOverlayFileArray"), primary);
    EXPECT_FALSE(QFile::exists(m_folder.filePath("CMultiSpectrumFileArray.sav")));
}

// The regression through the server: coefficients fitted to standards that follow a known law, the
// method saved under its title, and a sample that is none of the standards.
TEST_F(TqMathProcessTest, RegressionConcentrationsOfACheckSampleFollowTheLaw)
{
    using namespace MethodFiles::KnownLaw;
    Store();
    ShellStandIn shell;
    ASSERT_TRUE(StartWithShell(shell));

    EXPECT_EQ(shell.Command("post 2 tqCalcRegressionCoeffMsg 0 0", "got tqCalcRegressionCoeffDoneMsg"),
              "got tqCalcRegressionCoeffDoneMsg 0 0");
    MethodFiles::SaveMethodAs("Brass");
    const std::vector<double> check = {17.5, 13.25};
    MethodFiles::StoreWindowSpectrum(kWindows, check);
    EXPECT_EQ(shell.Command("post 2 tqCalcConcRegressionMsg 0 3", "got tqCalcConcDoneMsg"), "got tqCalcConcDoneMsg 0 3");

    CFileArray<CElementItem> result;
    result.SetName("CElementArray");
    ASSERT_EQ(result.Load(), IoStatus::Ok);
    ASSERT_EQ(result.GetSize(), 2);
    for (int b = 0; b < 2; ++b) {
        const double truth = Apply(b, check);
        EXPECT_NEAR(result[b].m_dConcentration, truth, 1e-3 * truth) << kWindows[b].symbol;
    }
}

namespace {

// Mass percent of Fe, Cr, Ni.
using Steel = std::array<double, 3>;
// Total areas: the net area of so narrow a window loses the line tails under its end channels, by a
// share that differs from element to element (the fundamental parameters then miss Ni by 2 %).
const std::vector<MethodFiles::Element> kSteelWindows = {{"Fe", 6.25, 6.55}, {"Cr", 5.25, 5.55}, {"Ni", 7.33, 7.63}};
const int kSteelZ[3] = {26, 24, 28};

// The engine's model spectrum of the steel (40 kV, 100 µA, 100 s, 0.02 keV per channel from 0), saved
// as the current spectrum (empty name) or into the spectrum archive under the name.
void StoreModelSpectrum(const Steel& percent, const std::string& name)
{
    CDevice device;
    device.m_sample.SetMoleculaCount(3);
    for (int i = 0; i < 3; ++i) {
        CMolecula& compound = device.m_sample.Molecula(i);
        compound.SetElementCount(1);
        compound.Element(0)->Initialize(kSteelZ[i]);
        compound.Element(0)->m_nAtomCount = 1;
        compound.m_dConcentration = percent[i] / 100.0;
    }
    CMeasureCondition condition(1, 40.0, 100.0, 0, 100.0);
    condition.m_nChannelCount = CSpectrumItem::kChannels;
    condition.m_dGain = 0.02;
    condition.m_dZero = 0.0;
    device.m_conditionList = {condition};
    device.CalcSpectrumModel();
    ASSERT_EQ(device.m_spectrum.GetModeCount(), 1);
    ASSERT_EQ(device.m_spectrum.SaveSpectrum(name), IoStatus::Ok);
}

// The largest deviation of the concentrations in "CElementArray" from the composition, relative.
double WorstRelativeDeviation(const Steel& truth)
{
    CFileArray<CElementItem> result;
    result.SetName("CElementArray");
    EXPECT_EQ(result.Load(), IoStatus::Ok);
    EXPECT_EQ(result.GetSize(), 3);
    double worst = 0.0;
    for (int i = 0; i < 3 && i < result.GetSize(); ++i) {
        EXPECT_EQ(result[i].GetSymbol(), kSteelWindows[i].symbol);
        worst = std::max(worst, std::fabs(result[i].m_dConcentration - truth[i]) / truth[i]);
    }
    return worst;
}

}  // namespace

// Standards and a sample measured by the engine's model: the server's standard intensities are those
// of the archived spectra, the regression describes the standards, and the regression, fundamental
// parameters and alpha correction each find the sample's composition.
TEST_F(TqMathProcessTest, ModelledStandardsCalibrateTheMethodAndEachRequestFindsTheSample)
{
    const std::vector<Steel> standards = {{70, 18, 12}, {60, 25, 15}, {75, 15, 10}, {65, 20, 15},
                                          {80, 12, 8},  {55, 28, 17}, {72, 20, 8}};
    const Steel sample = {68, 19, 13};
    MethodFiles::StoreElements(kSteelWindows);
    MethodFiles::StoreStandards(static_cast<int>(standards.size()));
    std::vector<std::vector<double>> certified;
    for (size_t s = 0; s < standards.size(); ++s) {
        certified.push_back({standards[s][0], standards[s][1], standards[s][2]});
        StoreModelSpectrum(standards[s], "Std" + std::to_string(s));
    }
    MethodFiles::StoreStandardMatrix({}, certified);
    // Each element: free term and the three intensities.
    MethodFiles::StoreFlags(3, {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}});
    StoreModelSpectrum(sample, "");

    ShellStandIn shell;
    ASSERT_TRUE(StartWithShell(shell));
    EXPECT_EQ(shell.Command("post 2 tqCalcStandardIntensMsg 0 9", "got tqCalcStandardIntensDoneMsg"),
              "got tqCalcStandardIntensDoneMsg 0 0");
    CFileMatrix<CStandardMatrixItem> cells;
    cells.SetName("CStandardMatrix");
    ASSERT_EQ(cells.Load(), IoStatus::Ok);
    std::vector<CElement> list;
    ASSERT_EQ(CElementList::Load("", list), IoStatus::Ok);
    for (size_t s = 0; s < standards.size(); ++s) {
        CSpectrum spectrum;
        ASSERT_EQ(spectrum.LoadSpectrum("Std" + std::to_string(s)), IoStatus::Ok);
        spectrum.CalcIntensities(list, true, 1);
        for (int e = 0; e < 3; ++e) {
            EXPECT_GT(cells(e, int(s)).m_dIntensity, 0.0);
            EXPECT_NEAR(cells(e, int(s)).m_dIntensity, list[e].m_dIntensity, 1e-9 * list[e].m_dIntensity);
            EXPECT_EQ(cells(e, int(s)).m_dConcentration, standards[s][e]);
        }
    }

    EXPECT_EQ(shell.Command("post 2 tqCalcRegressionCoeffMsg 0 9", "got tqCalcRegressionCoeffDoneMsg"),
              "got tqCalcRegressionCoeffDoneMsg 0 0");
    ASSERT_EQ(cells.Load(), IoStatus::Ok);
    double worstStandard = 0.0;
    for (size_t s = 0; s < standards.size(); ++s)
        for (int e = 0; e < 3; ++e) {
            const CStandardMatrixItem& cell = cells(e, int(s));
            worstStandard = std::max(worstStandard, std::fabs(cell.m_dCalcConcentration - standards[s][e]) / standards[s][e]);
            EXPECT_NEAR(cell.m_dDifference, cell.m_dConcentration - cell.m_dCalcConcentration, 1e-9);
        }
    EXPECT_LT(worstStandard, 0.005);  // 0.25 % at the time of writing

    MethodFiles::SaveMethodAs("Steel");
    EXPECT_EQ(shell.Command("post 2 tqCalcConcRegressionMsg 0 1", "got tqCalcConcDoneMsg"), "got tqCalcConcDoneMsg 0 1");
    EXPECT_LT(WorstRelativeDeviation(sample), 0.003);  // 0.11 % (Ni)
    EXPECT_EQ(shell.Command("post 2 tqCalcConcFPMsg 0 2", "got tqCalcConcDoneMsg"), "got tqCalcConcDoneMsg 0 2");
    EXPECT_LT(WorstRelativeDeviation(sample), 0.005);  // 0.27 % (Ni)
    EXPECT_EQ(shell.Command("post 2 tqCalcConcAlphaMsg 0 3", "got tqCalcConcDoneMsg"), "got tqCalcConcDoneMsg 0 3");
    EXPECT_LT(WorstRelativeDeviation(sample), 0.003);  // 0.05 % (Cr)
}
