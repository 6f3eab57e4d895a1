/*
 * Tests the main dialog that the server keeps hidden behind a tray icon. The fixture supplies app,
 * dlg, a scripted box that records each message box and answers from queued replies, and a quit
 * counter. Showing the dialog and every kind of dismissal only change its visibility. Closing asks
 * a Yes/No question, and only Yes ends the program. Every exit path clears the application's main
 * dialog, runs the registered exit steps in order and calls the quit function once; after that,
 * boxes answer Cancel and show commands do nothing.
 */
#include "server/ServerFixture.h"

#include "platform/bus/BusReceivers.h"
#include "server/MessageBoxFlags.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using DialogTest = ServerFixture;

TEST_F(DialogTest, StartsHiddenAsTheMainWindowWithItsButtonsAndTrayMenu)
{
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(app.MainDialog(), &dlg);
    EXPECT_EQ(dlg.windowTitle(), "tqMath");
    EXPECT_FALSE(dlg.windowIcon().isNull());
    // Named, not loaded: no request has needed it yet.
    EXPECT_EQ(dlg.ConfigArray().GetName(), "CConfigInfoArray");
    EXPECT_EQ(dlg.ConfigArray().GetSize(), 0);

    struct ButtonCase {
        int nId;
        const char* text;
        bool bEnabled;
    };
    // Help and TestTwo are expected to be created disabled, the other three enabled.
    const ButtonCase buttons[] = {{CTqMathDlg::IdOk, "OK", true},
                                  {CTqMathDlg::IdCancel, "Cancel", true},
                                  {CTqMathDlg::IdHelp, "&Help", false},
                                  {CTqMathDlg::IdTestOne, "TestOne", true},
                                  {CTqMathDlg::IdTestTwo, "TestTwo", false}};
    for (const auto& c : buttons) {
        QPushButton* button = dlg.Button(c.nId);
        ASSERT_NE(button, nullptr) << c.text;
        EXPECT_EQ(button->text(), c.text);
        EXPECT_EQ(button->isEnabled(), c.bEnabled) << c.text;
        // Sized from the font in dialog units: the text stands whole inside the button's frame and margin.
        const QFontMetrics fm(button->font());
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        // Worked case: "&Help" is measured as "Help", since the mnemonic marker is not drawn, plus
        // frame and margin on both sides, and it must fit within the button's width.
        EXPECT_LE(fm.horizontalAdvance(button->text().remove(QLatin1Char('&'))) + 2 * (frame + margin), button->width())
            << c.text;
        EXPECT_LE(fm.height() + 2 * frame, button->height()) << c.text;
        EXPECT_TRUE(QRect(QPoint(0, 0), dlg.size()).contains(button->geometry())) << c.text;
    }
    EXPECT_TRUE(dlg.Button(CTqMathDlg::IdOk)->isDefault());

    QStringList menu;
    // Separators are recorded as "-" so the whole menu compares as one list.
    for (QAction* action : dlg.TrayMenu()->actions())
        menu << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(menu, QStringList({"Показать диалог", "Спрятать диалог", "-", "Выход"}));
}

TEST_F(DialogTest, EveryWayOfDismissingOnlyHidesTheDialog)
{
    struct HideCase {
        const char* name;
        std::function<void(CTqMathDlg&)> dismiss;
    };
    const HideCase cases[] = {
        {"OK", [](CTqMathDlg& d) { QTest::mouseClick(d.Button(CTqMathDlg::IdOk), Qt::LeftButton); }},
        {"Cancel", [](CTqMathDlg& d) { QTest::mouseClick(d.Button(CTqMathDlg::IdCancel), Qt::LeftButton); }},
        {"Esc", [](CTqMathDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Enter", [](CTqMathDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }},
        {"minimise", [](CTqMathDlg& d) { d.showMinimized(); QCoreApplication::processEvents(); }},
        {"Спрятать диалог", [](CTqMathDlg& d) { d.CommandAction(CTqMathDlg::IdHideDialog)->trigger(); }},
    };
    // Each case starts from a dialog shown through the tray's show action, so every dismissal is
    // tested from a visible state.
    for (const auto& c : cases) {
        dlg.CommandAction(CTqMathDlg::IdShowDialog)->trigger();
        ASSERT_TRUE(dlg.isVisible()) << c.name;
        c.dismiss(dlg);
        EXPECT_FALSE(dlg.isVisible()) << c.name;
        EXPECT_FALSE(dlg.HasExited()) << c.name;
        // Shown again it comes back as a normal window, not minimised.
        dlg.RunCommand(CTqMathDlg::IdShowDialog);
        EXPECT_TRUE(dlg.isVisible()) << c.name;
        EXPECT_FALSE(dlg.isMinimized()) << c.name;
        // Hiding at the end leaves the next case to show the dialog itself.
        dlg.RunCommand(CTqMathDlg::IdHideDialog);
    }
    // None of the six dismissals may ask a question or call the quit function.
    EXPECT_EQ(nQuits, 0);
    EXPECT_TRUE(box.ShownBoxes().empty());
}

TEST_F(DialogTest, ShownDialogStaysOnTopAndOnlyADoubleClickOnTheIconShowsIt)
{
    // A single click on the tray icon leaves the dialog hidden.
    dlg.OnTrayActivated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(dlg.isVisible());
    dlg.OnTrayActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(DialogTest, ClosingAsksAndNoKeepsTheProgramRunning)
{
    dlg.RunCommand(CTqMathDlg::IdShowDialog);
    // The answer is queued before close, because the box consumes it while close runs.
    box.Answer(MessageBoxResult::No);
    dlg.close();

    const auto shown = box.ShownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Вы хотите выйти из программы?");
    EXPECT_EQ(shown[0].caption, "tqMath");
    EXPECT_EQ(shown[0].type, MessageBoxType::YesNo | MessageBoxType::SystemModal);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.HasExited());
    EXPECT_EQ(nQuits, 0);
    EXPECT_EQ(app.MainDialog(), &dlg);
}

TEST_F(DialogTest, ClosingWithYesEndsTheProgram)
{
    dlg.RunCommand(CTqMathDlg::IdShowDialog);
    box.Answer(MessageBoxResult::Yes);
    dlg.close();

    // Yes runs the full exit: the dialog is hidden, quit is called once and no main dialog is
    // left.
    EXPECT_TRUE(dlg.HasExited());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(nQuits, 1);
    EXPECT_EQ(app.MainDialog(), nullptr);
    // Nothing is shown once the program is ending.
    EXPECT_EQ(app.MessageBox("late"), MessageBoxResult::Cancel);
    EXPECT_EQ(box.ShownBoxes().size(), 1u);
}

// Each case builds its own app and dialog, because exit cannot be undone and the fixture's pair
// would stay ended.
TEST(DialogExit, ExitMenuAndTheShellsMessageEndWithoutAQuestion)
{
    struct ExitCase {
        const char* name;
        std::function<void(CTqMathDlg&)> exit;
    };
    const ExitCase cases[] = {
        {"Выход", [](CTqMathDlg& d) { d.CommandAction(CTqMathDlg::IdExit)->trigger(); }},
        {"tqExitFromShellMsg", [](CTqMathDlg& d) { EXPECT_EQ(d.OnExitFromShell(0, 0), 0); }},
    };
    for (const auto& c : cases) {
        ScriptedBox localBox;
        int nLocalQuits = 0;
        CTqMathApp localApp;
        localApp.SetBoxShower(localBox.Shower());
        localApp.SetQuitFunction([&] { ++nLocalQuits; });
        CTqMathDlg localDlg;
        // Create needs the CTqMathApp built just above, as the last test shows.
        ASSERT_TRUE(localDlg.Create());
        localDlg.RunCommand(CTqMathDlg::IdShowDialog);

        c.exit(localDlg);
        EXPECT_TRUE(localDlg.HasExited()) << c.name;
        EXPECT_FALSE(localDlg.isVisible()) << c.name;
        // Exit removes the tray icon as well as hiding the dialog.
        EXPECT_EQ(localDlg.TrayIcon(), nullptr) << c.name;
        EXPECT_TRUE(localBox.ShownBoxes().empty()) << c.name;
        EXPECT_EQ(nLocalQuits, 1) << c.name;

        // A second exit request (e.g. the shell's message after "Выход") changes nothing.
        localDlg.OnExitFromShell(0, 0);
        EXPECT_EQ(nLocalQuits, 1) << c.name;
        // Showing an ended program's dialog does nothing.
        localDlg.RunCommand(CTqMathDlg::IdShowDialog);
        EXPECT_FALSE(localDlg.isVisible()) << c.name;
    }
}

// The dialog's message-map entries, run as the bus runs them on the GUI thread.
TEST_F(DialogTest, HandlesVersionShellWindowAndExitMessages)
{
    // Looks up the handlers registered for a message name and runs them with the two integer
    // arguments, returning their optional answer.
    const auto run = [](const char* name, std::int32_t w, std::int32_t l) {
        return BusReceivers::Run(BusReceivers::Snapshot(name), w, l);
    };
    EXPECT_EQ(run("tqGetVersionMsg", 0, 0), std::optional<std::int32_t>(1004003));
    EXPECT_EQ(app.ShellWnd(), 0);
    // The handle arrives in the second argument and is stored as given.
    EXPECT_EQ(run("tqSetShellWndHandleMsg", 0, 4242), std::optional<std::int32_t>(0));
    EXPECT_EQ(app.ShellWnd(), 4242);
    EXPECT_FALSE(dlg.HasExited());

    // The shell's exit message ends the program without a question, as the menu exit does.
    EXPECT_EQ(run("tqExitFromShellMsg", 0, 0), std::optional<std::int32_t>(0));
    EXPECT_TRUE(dlg.HasExited());
    EXPECT_EQ(nQuits, 1);
    EXPECT_TRUE(box.ShownBoxes().empty());
}

TEST_F(DialogTest, ExitClearsTheMainWindowBeforeItStopsJobs)
{
    std::vector<std::string> order;
    dlg.AddExitStep([&] {
        order.push_back("job stopped");
        // Inside an exit step, the main dialog is already cleared and boxes already answer Cancel,
        // while the quit function has not yet run.
        EXPECT_EQ(app.MainDialog(), nullptr);
        EXPECT_EQ(app.MessageBox("from a stopping job"), MessageBoxResult::Cancel);
        EXPECT_EQ(nQuits, 0);
    });
    dlg.AddExitStep([&] { order.push_back("second job stopped"); });
    dlg.Exit();
    // Steps run in the order they were added, and quit is called once, after all of them.
    EXPECT_EQ(order, (std::vector<std::string>{"job stopped", "second job stopped"}));
    EXPECT_EQ(nQuits, 1);
    EXPECT_TRUE(box.ShownBoxes().empty());
}

TEST(DialogWithoutApp, CannotBecomeTheMainWindowTwiceOrWithoutTheApplication)
{
    CTqMathDlg orphan;
    EXPECT_FALSE(orphan.Create());

    CTqMathApp app;
    CTqMathDlg first;
    ASSERT_TRUE(first.Create());
    CTqMathDlg second;
    // A second dialog cannot replace the first as the main window; the application keeps the
    // first.
    EXPECT_FALSE(second.Create());
    EXPECT_EQ(app.MainDialog(), &first);
}
