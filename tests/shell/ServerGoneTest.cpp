// tqMath ending unasked while the shell waits for its answer: the shell says so, ends the wait and
// starts a new tqMath, which answers the next request. The shell's classes run in this process with
// the real companions on a private bus.
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/SharedFileNames.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CommandIds.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "InProcessShellRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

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
        ASSERT_NO_FATAL_FAILURE(StartShell());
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const pid_t server = ServerPid();
        ASSERT_GT(server, 0);
        const std::size_t said = Said("Сервер вычислений завершился: ");
        // Stopped first, so that the request is surely unanswered when the server dies.
        ::kill(server, SIGSTOP);
        c.ask();
        ::kill(server, SIGKILL);
        EXPECT_TRUE(WaitFor([&] { return Said("Сервер вычислений завершился: ") == said + 1; }, 10000))
            << "nothing was said";
        EXPECT_TRUE(WaitFor([&] { return ServerPid() > 0 && ServerPid() != server; }, 15000)) << "no new tqMath";
        EXPECT_FALSE(bar->IsRunning());
    }

    // The new server answers.
    QObject listener;
    int answers = 0;
    BusReceivers::Handle(&listener, tqCalcConcDoneMsg, [&](std::int32_t, std::int32_t) {
        ++answers;
        return 0;
    });
    const std::size_t said = Said("Сервер вычислений завершился: ");
    bar->CalcConcentration(1);
    EXPECT_TRUE(WaitFor([&] { return answers > 0; }, 15000)) << "the new tqMath did not answer";
    EXPECT_EQ(Said("Сервер вычислений завершился: "), said) << "an answered request was reported lost";
}
