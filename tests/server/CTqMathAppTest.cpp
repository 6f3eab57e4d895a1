#include "server/ServerFixture.h"

#include "platform/DataFolder.h"
#include "server/CServerPrompt.h"
#include "server/MessageBoxFlags.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
// Runs the GUI thread's events until done() or the time is up (only a hang outlasts it).
bool PumpUntil(const std::function<bool()>& done, int msTimeout = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < msTimeout)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
}

TEST(MessageBoxWithoutMainWindow, AnswersCancelAndShowsNothing)
{
    ScriptedBox box;
    CTqMathApp app;
    app.SetBoxShower(box.Shower());
    box.Answer(MessageBoxResult::Yes);
    EXPECT_EQ(app.MessageBox("Спектр %s не найден.", QString(), MessageBoxType::YesNo), MessageBoxResult::Cancel);
    int nWorkerResult = 0;
    std::thread worker([&] { nWorkerResult = app.MessageBox("from a job"); });
    worker.join();
    EXPECT_EQ(nWorkerResult, MessageBoxResult::Cancel);
    EXPECT_TRUE(box.ShownBoxes().empty());
}

using MessageBoxTest = ServerFixture;

TEST_F(MessageBoxTest, OnTheGuiThreadTheBoxIsSystemModalWithTheCallersOrTheProgramsCaption)
{
    box.Answer(MessageBoxResult::Ok);
    box.Answer(MessageBoxResult::No);
    EXPECT_EQ(app.MessageBox("Ошибка принтера."), MessageBoxResult::Ok);
    EXPECT_EQ(app.MessageBox("Заменить?", "Архив", MessageBoxType::YesNo | MessageBoxType::IconQuestion),
              MessageBoxResult::No);
    const auto shown = box.ShownBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "tqMath");
    EXPECT_EQ(shown[0].type, MessageBoxType::SystemModal);
    EXPECT_EQ(shown[1].caption, "Архив");
    EXPECT_EQ(shown[1].type, MessageBoxType::YesNo | MessageBoxType::IconQuestion | MessageBoxType::SystemModal);
}

TEST_F(MessageBoxTest, FromAJobThreadTheBoxIsShownOnTheGuiThreadAndItsAnswerReturned)
{
    box.Answer(MessageBoxResult::Yes);
    std::atomic<int> nResult{0};
    std::thread worker([&] { nResult = app.MessageBox("Удалить файл?", QString(), MessageBoxType::YesNo); });
    EXPECT_TRUE(PumpUntil([&] { return nResult.load() != 0; }));
    worker.join();

    EXPECT_EQ(nResult.load(), MessageBoxResult::Yes);
    const auto shown = box.ShownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].thread, QThread::currentThread());
    EXPECT_EQ(shown[0].text, "Удалить файл?");
    EXPECT_EQ(shown[0].type, MessageBoxType::YesNo | MessageBoxType::SystemModal);
}

// A job thread waits in a box shown on the GUI thread; the shell's exit message arrives inside
// the box's own loop and Exit joins that job. Before the fix both threads waited on each other.
TEST_F(MessageBoxTest, ExitWhileAJobWaitsInAShownBoxEndsPromptlyAndTheJobGetsCancel)
{
    std::atomic<int> nJobResult{0};
    std::thread job;
    dlg.AddExitStep([&] { job.join(); });
    box.onShow = [&] {
        // What a modal box does: run the event loop until dismissed; the exit message comes first.
        QEventLoop modal;
        QTimer::singleShot(0, &dlg, [&] { dlg.OnExitFromShell(0, 0); });
        QTimer::singleShot(60000, &modal, &QEventLoop::quit);
        app.SetQuitFunction([&] { ++nQuits; modal.quit(); });
        modal.exec();
    };

    // The quit function, not the fallback timer, ended the box's loop.
    job = std::thread([&] { nJobResult = app.MessageBox("Число режимов спектра не соответствует числу режимов метода."); });
    EXPECT_TRUE(PumpUntil([&] { return nQuits.load() == 1; }));
    EXPECT_FALSE(job.joinable());
    EXPECT_EQ(nJobResult.load(), MessageBoxResult::Cancel);
    EXPECT_TRUE(dlg.HasExited());
}

TEST_F(MessageBoxTest, ExitWhileAJobsBoxIsStillQueuedAnswersItWithCancel)
{
    std::atomic<int> nJobResult{0};
    std::thread job([&] {
        nJobResult = app.MessageBox("queued");
    });
    // This (GUI) thread runs no events meanwhile, so the box stays queued once asked; a fixed pause let
    // Exit come first on a busy machine, and the job then met no main window at all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (app.QueuedBoxCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(app.QueuedBoxCount(), 1u);
    // The GUI thread has not run the queued box; Exit must not wait for it.
    dlg.AddExitStep([&] { job.join(); });
    // Exit joins the job on this thread, where the box would run: returning at all shows it did not
    // wait for the box.
    dlg.Exit();
    EXPECT_EQ(nJobResult.load(), MessageBoxResult::Cancel);
    // The queued request is dropped when it finally runs.
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.ShownBoxes().empty());
}

TEST_F(MessageBoxTest, PostsReachTheDialogOnTheGuiThreadUntilExit)
{
    std::atomic<int> nDelivered{0};
    QThread* deliveredOn = nullptr;
    std::thread job([&] {
        app.PostToMainDialog([&](CTqMathDlg& target) {
            EXPECT_EQ(&target, &dlg);
            deliveredOn = QThread::currentThread();
            ++nDelivered;
        });
    });
    job.join();
    EXPECT_TRUE(PumpUntil([&] { return nDelivered.load() == 1; }));
    EXPECT_EQ(deliveredOn, QThread::currentThread());

    // Queued before Exit, run after it: dropped. Posted after Exit: dropped.
    app.PostToMainDialog([&](CTqMathDlg&) { ++nDelivered; });
    dlg.Exit();
    app.PostToMainDialog([&](CTqMathDlg&) { ++nDelivered; });
    QCoreApplication::processEvents();
    EXPECT_EQ(nDelivered.load(), 1);
}

TEST(ServiceName, DefaultFolderHasThePlainNameOtherFoldersTheirOwn)
{
    QTemporaryDir home;
    QTemporaryDir other;
    QTemporaryDir another;
    ASSERT_TRUE(QDir(home.path()).mkdir("TellarixFiles"));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldFiles = qgetenv("TELLARIX_FILES");
    qputenv("HOME", home.path().toUtf8());

    qunsetenv("TELLARIX_FILES");
    EXPECT_EQ(CTqMathApp::ServiceName(), "org.tellarix.tqMath");
    qputenv("TELLARIX_FILES", (home.path() + "/./TellarixFiles/").toUtf8());
    EXPECT_EQ(CTqMathApp::ServiceName(), "org.tellarix.tqMath");

    qputenv("TELLARIX_FILES", other.path().toUtf8());
    const QString otherName = CTqMathApp::ServiceName();
    EXPECT_TRUE(otherName.contains(QRegularExpression("^org\\.tellarix\\.tqMath\\.f[0-9a-f]{8}$"))) << otherName.toStdString();
    qputenv("TELLARIX_FILES", (other.path() + "/").toUtf8());
    EXPECT_EQ(CTqMathApp::ServiceName(), otherName);
    qputenv("TELLARIX_FILES", another.path().toUtf8());
    EXPECT_NE(CTqMathApp::ServiceName(), otherName);

    qputenv("HOME", oldHome);
    if (oldFiles.isNull())
        qunsetenv("TELLARIX_FILES");
    else
        qputenv("TELLARIX_FILES", oldFiles);
}

// The core's questions (bad-format file, replace in archive) reach the operator through the box.
TEST_F(MessageBoxTest, TheCoresPromptsBecomeServerBoxes)
{
    CServerPrompt prompt;
    Prompt* previous = Prompt::Install(&prompt);
    box.Answer(MessageBoxResult::Yes);
    std::atomic<int> nAnswer{-1};
    std::thread job([&] { nAnswer = Prompt::Ask("Неправильный формат файла CElementArray. Удалить файл?") ? 1 : 0; });
    EXPECT_TRUE(PumpUntil([&] { return nAnswer.load() != -1; }));
    job.join();
    EXPECT_EQ(nAnswer.load(), 1);
    Prompt::Error("Спектр s1 не найден.");

    const auto shown = box.ShownBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].thread, QThread::currentThread());
    EXPECT_EQ(shown[0].type & MessageBoxType::ButtonsMask, MessageBoxType::YesNo);
    EXPECT_EQ(shown[1].text, "Спектр s1 не найден.");
    EXPECT_EQ(shown[1].type & MessageBoxType::IconMask, MessageBoxType::IconError);

    // Once the program ends a question is answered No without a box.
    dlg.Exit();
    box.Answer(MessageBoxResult::Yes);
    EXPECT_FALSE(Prompt::Ask("late question"));
    EXPECT_EQ(box.ShownBoxes().size(), 2u);
    Prompt::Install(previous);
}
