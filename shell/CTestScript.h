#pragma once

#include "platform/ScriptedPrompt.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>

class CMainFrame;

// Test-only driving of a running shell: TELLARIX_TEST_SCRIPT holds steps separated by ';' that run
// after start-up, once the shell's windows have had its main-window announcement (at most 120 s),
// one per turn of the event loop: "yes" / "no" queue an answer for the next
// question (questions are answered from the script, none shown), "cmd <id>" runs a command,
// "wait <ms>" pauses. Waiting steps wait for what they name, at most <ms> (default 120000), and print
// " timed out" after the step when it did not come: "idle <ms>" until no measurement series runs (nor waits for its
// concentrations), "running <ms>" until one does, "msg <name> <ms>" until the named registered message has reached the
// shell since the step before began, "opened <ms>" until a file was handed to the viewer since then. "title" prints
// the main window's title, "esp <id>" runs a context-menu command
// of the Analysis window's spectrum display, "display" prints that display's curve counts and
// caption, "elements" the Analysis window's element symbols, "resize <w> <h>" sizes the main window,
// "shot <file>" saves a picture of the main window as PNG, "menu <path>" chooses the item of the menu
// bar on show whose texts, without '&', are the path ("Файл/HTML отчет"; the choice runs after the step,
// so that the script goes on inside a dialog it opens; "missing" or "disabled" is printed when it
// cannot be chosen), "modal <ms>" waits for a dialog, prints its caption ("-" for none) and cancels it, "menus" prints the menu bar on show after
// the active window's title, one item a line: "menu: " and the item's text indented two blanks a level,
// then for a command " | <id> | enabled or disabled | checked or unchecked", "toolbar" prints each toolbar
// button on show as " <caption>=enabled" or "=disabled". Each step done is printed
// to stdout as "script: <step>", each question asked meanwhile as "script: question <text>", each
// message as "script: notice <text>", each file the shell opens for viewing as "script: open <path>"
// (no viewer is started), the end as "script: done".
class CTestScript : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kVariable = "TELLARIX_TEST_SCRIPT";

    // nullptr when the variable is not set.
    static std::unique_ptr<CTestScript> FromEnvironment();
    explicit CTestScript(const QString& script);
    ~CTestScript() override;

    void Run(CMainFrame* frame);

public slots:
    void OpenUrl(const QUrl& url);

private:
    void Start();
    void Next();
    bool KeepWaiting(const QString& step, bool done, int ms);
    void PrintNotices();
    void PrintMenus() const;
    // " caption=enabled|disabled" for each toolbar button on show, in toolbar order.
    QString ToolbarStates() const;
    QString ChooseMenuItem(const QString& path);

    ScriptedPrompt m_prompt;
    QStringList m_steps;
    CMainFrame* m_frame = nullptr;
    std::size_t m_nNoticesShown = 0;
    std::size_t m_nQuestionsShown = 0;
    QElapsedTimer m_waitSince;
    bool m_bStarted = false;
    bool m_bAnnounced = false;
    // Arrivals of the messages the "msg" steps name and files handed to the viewer: so far, at the
    // start of this step and at the start of the step before it.
    std::map<QString, int> m_received, m_receivedAtStep, m_receivedBefore;
    int m_nOpened = 0, m_nOpenedAtStep = 0, m_nOpenedBefore = 0;
};
