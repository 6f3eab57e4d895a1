// tqMath ending unasked, while the shell waits for its answer or while it waits for nothing: the shell
// says so once, ends the wait and starts a new tqMath, which answers the next requests. The shell's
// classes run in this process with the real companions on a private bus, on an X server with a window
// manager, where tqMath shows its own dialogs.
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CommandIds.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CAnalyzeSpectrumView.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "shell/CServerWatch.h"
#include "windows/CDeviceSpectrumDlg.h"
#include "InProcessShellRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <cmath>
#include <csignal>
#include <functional>
#include <utility>

namespace {

class ServerGoneTest : public InProcessShellRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CopyPrograms({"tqMath", "tqDevice"}));
        CFileArray<CElementItem> elements;
        elements.SetName(SharedFileNames::kElementArray);
        elements.SetSize(1);
        elements[0].SetSymbol("Fe");
        elements[0].SetName("Fe");
        elements[0].m_dLeftEdge = 6.28;
        elements[0].m_dRightEdge = 6.52;
        ASSERT_EQ(elements.Save(), IoStatus::Ok);
        // No spectrum is measured: each request's Fe is said undetermined in a box, which would hold
        // the server's next requests while open. It is printed and answered.
        ::setenv("TQMATH_TEST_BOXES", "1", 1);
        ASSERT_NO_FATAL_FAILURE(StartShell());
    }

    // Fe Ka and Kb over a flat background, 100 s on 0.02 keV channels, at the detector's width.
    static void StoreIronSpectrum()
    {
        CFileArray<CSpectrumItem> file;
        file.SetName(SharedFileNames::kMultiSpectrumFileArray);
        file.SetSize(1);
        CSpectrumItem& mode = file[0];
        mode.m_nChannels = CSpectrumItem::kChannels;
        mode.m_dGain = 0.02;
        mode.m_dVoltage = 40.0;
        mode.m_dRealTime = mode.m_dLiveTime = 100.0;
        CSpectrumItem::Channels counts{};
        for (int ch = 0; ch < CSpectrumItem::kChannels; ++ch) {
            counts[static_cast<size_t>(ch)] = 20.0;
            for (const auto& [energy, height] : {std::pair{6.40, 3000.0}, std::pair{7.06, 400.0}}) {
                const double sigma = std::sqrt(2440.0 * energy + 135.0 * 135.0 - 14400.0) / 1000.0 / 2.3548;
                const double d = (ch * 0.02 - energy) / sigma;
                counts[static_cast<size_t>(ch)] += height * std::exp(-0.5 * d * d);
            }
        }
        mode.WriteCounts(counts);
        ASSERT_EQ(file.Save(), IoStatus::Ok);
    }

    pid_t ServerPid() const
    {
        for (const BusPeer& peer : bus->Peers())
            if (peer.program == "tqMath")
                return static_cast<pid_t>(peer.pid);
        return 0;
    }

    std::size_t Said(const std::string& start) const
    {
        std::size_t n = 0;
        for (const std::string& notice : prompt.Notices())
            n += notice.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }

    // Kills the running tqMath and waits until the shell has said so and a new one is on the bus.
    void KillIdleServer()
    {
        const pid_t server = ServerPid();
        ASSERT_GT(server, 0);
        const std::size_t said = Said(kIdleLoss);
        ::kill(server, SIGKILL);
        ASSERT_TRUE(WaitFor([&] { return Said(kIdleLoss) == said + 1; }, 60000)) << "the loss was not said";
        ASSERT_TRUE(WaitFor([&] { return ServerPid() > 0 && ServerPid() != server; }, 60000)) << "no new tqMath";
    }

    // Kills a restarted tqMath before its first answer: it is not started again until the next request,
    // which finds no tqMath on the bus.
    void ServerOffTheBus()
    {
        ASSERT_NO_FATAL_FAILURE(KillIdleServer());
        const pid_t unanswered = ServerPid();
        const std::size_t said = prompt.Notices().size();
        ::kill(unanswered, SIGKILL);
        ASSERT_TRUE(WaitFor([&] { return prompt.Notices().size() == said + 1; }, 60000));
        ASSERT_EQ(ServerPid(), 0);
    }

    // Asks for fundamental-parameter concentrations and waits for tqMath's answer.
    bool Answered(CMeasureBar* bar)
    {
        QObject listener;
        int answers = 0;
        BusReceivers::Handle(&listener, tqCalcConcDoneMsg, [&](std::int32_t, std::int32_t) {
            ++answers;
            return 0;
        });
        bar->CalcConcentration(1);
        return WaitFor([&] { return answers > 0; }, 60000);
    }

    static constexpr const char* kLostAnswer = "Сервер вычислений завершился: ";
    static constexpr const char* kIdleLoss = "Сервер вычислений завершился. ";
    static constexpr const char* kHung = "Сервер вычислений не отвечает: ";
};

} // namespace

TEST_F(ServerGoneTest, AServerKilledDuringARequestIsSaidAndANewOneAnswersTheNextRequest)
{
    CMainFrame* frame = app->MainFrame();
    CMeasureBar* bar = frame->MeasureBarBody();
    auto* view = frame->findChild<CAnalyzeElementView*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* request;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"fundamental parameters", [&] { bar->CalcConcentration(1); }},
        {"optimal conditions", [&] { ASSERT_TRUE(frame->runCommand(ShellCmd::OptimalConditions)); }},
        // Nothing waits for its answer, yet it is lost all the same and said so.
        {"peak search", [&] { ASSERT_TRUE(view->OnCommand(ShellCmd::PeakSearch)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const pid_t server = ServerPid();
        ASSERT_GT(server, 0);
        const std::size_t said = Said(kLostAnswer);
        // Stopped first, so that the request is surely unanswered when the server dies.
        ::kill(server, SIGSTOP);
        c.ask();
        ::kill(server, SIGKILL);
        EXPECT_TRUE(WaitFor([&] { return Said(kLostAnswer) == said + 1; }, 60000))
            << "nothing was said";
        EXPECT_TRUE(WaitFor([&] { return ServerPid() > 0 && ServerPid() != server; }, 60000)) << "no new tqMath";
        EXPECT_FALSE(bar->IsRunning());
    }

    // The new server answers.
    const std::size_t said = Said(kLostAnswer);
    EXPECT_TRUE(Answered(bar)) << "the new tqMath did not answer";
    EXPECT_EQ(Said(kLostAnswer), said) << "an answered request was reported lost";
}

TEST_F(ServerGoneTest, AServerKilledWhileIdleIsSaidOnceAndANewOneAnswersTheNextRequests)
{
    CMeasureBar* bar = app->MainFrame()->MeasureBarBody();
    ASSERT_NE(bar, nullptr);
    ASSERT_NO_FATAL_FAILURE(KillIdleServer());
    EXPECT_TRUE(Answered(bar)) << "the first request after the loss";
    EXPECT_TRUE(Answered(bar)) << "the second request after the loss";
    EXPECT_EQ(Said(kIdleLoss), 1u);
    EXPECT_EQ(Said(kLostAnswer), 0u) << "no request was lost";

    // A restarted server that is lost before its first answer would be lost again: it is not started
    // at once, and the next request, finding no server on the bus, starts one and is answered by it.
    ASSERT_NO_FATAL_FAILURE(KillIdleServer());
    const pid_t unanswered = ServerPid();
    const std::size_t said = prompt.Notices().size();
    ::kill(unanswered, SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return prompt.Notices().size() == said + 1; }, 60000));
    EXPECT_EQ(prompt.Notices().back().rfind("Сервер вычислений снова завершился", 0), 0u) << prompt.Notices().back();
    EXPECT_EQ(ServerPid(), 0) << "restarted without a request";
    EXPECT_TRUE(Answered(bar)) << "the request with no server on the bus";
    EXPECT_GT(ServerPid(), 0);
    EXPECT_EQ(Said(kLostAnswer), 0u) << "no request was lost";
}

// Optimal conditions cancelled in tqMath's parameter dialog end the shell's wait: a later loss of the
// server claims no lost answer.
TEST_F(ServerGoneTest, OptimalConditionsCancelledInTheServersDialogEndTheWait)
{
    // "Анализ/Оптимальные условия измерения" of the Analysis window.
    auto* view = app->MainFrame()->findChild<CAnalyzeElementView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->OnCommand(ShellCmd::OptimalConditions));
    ASSERT_TRUE(app->ServerWatch()->Awaiting());
    // The operator presses Esc in tqMath's dialog, shown on this X server. Only a mapped dialog takes the
    // key; xdotool may complain of the focus it reads back after the key went in, so what counts is the
    // shell's wait, and the key is pressed again only while the shell still waits.
    QString failure;
    for (int attempt = 0; attempt < 5 && app->ServerWatch()->Awaiting(); ++attempt) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("timeout"),
                      {QStringLiteral("20"), QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--sync"),
                       QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Оптимальные условия$"),
                       QStringLiteral("windowactivate"), QStringLiteral("--sync"), QStringLiteral("key"),
                       QStringLiteral("Escape")});
        ASSERT_TRUE(xdotool.waitForStarted(60000));
        ASSERT_TRUE(WaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 60000));
        failure = QString::fromLocal8Bit(xdotool.readAllStandardError());
        if (WaitFor([&] { return !app->ServerWatch()->Awaiting(); }, 10000))
            break;
    }
    EXPECT_FALSE(app->ServerWatch()->Awaiting()) << "the shell still waits; xdotool: " << failure.toStdString();

    ASSERT_NO_FATAL_FAILURE(KillIdleServer());
    EXPECT_EQ(Said(kLostAnswer), 0u);
}

// A request asked while no tqMath is on the bus (as the regression window's are, right after the shell
// starts one) is held until a new tqMath joins, then answered, and its answer ends the wait.
TEST_F(ServerGoneTest, ARequestWithNoServerOnTheBusIsHeldAndAnswered)
{
    ASSERT_NO_FATAL_FAILURE(ServerOffTheBus());

    QObject listener;
    int answers = 0;
    BusReceivers::Handle(&listener, tqCalcStandardIntensDoneMsg, [&](std::int32_t, std::int32_t) {
        ++answers;
        return 0;
    });
    app->ServerWatch()->Ask("tqCalcStandardIntensMsg", 0, 0, "tqCalcStandardIntensDoneMsg");
    EXPECT_TRUE(WaitFor([&] { return answers > 0; }, 60000)) << "the held request was not answered";
    EXPECT_TRUE(WaitFor([&] { return !app->ServerWatch()->Awaiting(); }, 60000)) << "the answer did not end the wait";
    EXPECT_EQ(Said(kLostAnswer), 0u) << "no request was lost";
}

// The Analysis window's other requests and the device dialog's calibration, made while no tqMath is on
// the bus, are held until a new tqMath joins and then answered.
TEST_F(ServerGoneTest, OtherRequestsWithNoServerOnTheBusAreHeldAndAnswered)
{
    CMainFrame* frame = app->MainFrame();
    auto* elements = frame->findChild<CAnalyzeElementView*>();
    auto* spectrum = frame->findChild<CAnalyzeSpectrumView*>();
    ASSERT_NE(elements, nullptr);
    ASSERT_NE(spectrum, nullptr);
    CDeviceSpectrumDlg calibration;
    struct Case {
        const char* request;
        std::function<void()> ask;
        unsigned answer;  // what tqMath announces when it has done the request
    };
    const Case cases[] = {
        {"peak search",
         [&] {
             // A search answers only where the spectrum shows an element: the iron of the list, measured.
             ASSERT_NO_FATAL_FAILURE(StoreIronSpectrum());
             ASSERT_TRUE(elements->OnCommand(ShellCmd::PeakSearch));
         },
         tqCalcEnergyCalibrChangedRoiMsg},
        {"energy calibration",
         [&] {
             prompt.Answer(true);  // "Выполнить энергетическую калибровку?"
             ASSERT_TRUE(spectrum->OnCommand(ShellCmd::EnergyCalibration));
         },
         tqCalcEnergyCalibrDoneMsg},
        {"the device dialog's calibration by the spectrum", [&] { calibration.OnCalibrateBySpectrum(); },
         tqCalcEnergyCalibrDoneMsg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        ASSERT_NO_FATAL_FAILURE(ServerOffTheBus());
        QObject listener;
        int answers = 0;
        BusReceivers::Handle(&listener, c.answer, [&](std::int32_t, std::int32_t) {
            ++answers;
            return 0;
        });
        c.ask();
        EXPECT_TRUE(WaitFor([&] { return answers > 0; }, 60000)) << "the held request was not answered";
        EXPECT_TRUE(WaitFor([&] { return !app->ServerWatch()->Awaiting(); }, 60000)) << "the shell still waits";
        EXPECT_GT(ServerPid(), 0);
        QFile::remove(data + QStringLiteral("/CMultiSpectrumFileArray.sav"));  // the next cases have none
    }
    EXPECT_EQ(Said(kLostAnswer), 0u) << "no request was lost";
}

// tqMath that stops answering in the middle of a request (here stopped by a signal, as a hung program
// is) does not keep the shell waiting: the shell says so, ends the wait and replaces the server, and the
// new one answers the next request.
TEST_F(ServerGoneTest, AServerHungDuringARequestIsSaidAndReplaced)
{
    CMeasureBar* bar = app->MainFrame()->MeasureBarBody();
    ASSERT_NE(bar, nullptr);
    const pid_t server = ServerPid();
    ASSERT_GT(server, 0);
    ::kill(server, SIGSTOP);
    bar->CalcConcentration(1);
    ASSERT_TRUE(app->ServerWatch()->Awaiting());
    const bool said = WaitFor([&] { return Said(kHung) == 1; }, 90000);
    if (!said)
        ::kill(server, SIGKILL);
    ASSERT_TRUE(said) << "the shell still waits for the stopped server";
    EXPECT_FALSE(app->ServerWatch()->Awaiting());
    EXPECT_TRUE(WaitFor([&] { return ServerPid() > 0 && ServerPid() != server; }, 60000)) << "no new tqMath";
    EXPECT_EQ(Said(kLostAnswer), 0u) << "the hang was said as an ordinary loss";
    EXPECT_TRUE(Answered(bar)) << "the new tqMath did not answer";
    EXPECT_EQ(Said(kHung), 1u);
}
