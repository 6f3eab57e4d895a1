#pragma once

#include "platform/ScriptedPrompt.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class CMainFrame;

// Test-only driving of a running shell: TELLARIX_TEST_SCRIPT holds steps separated by ';' that run
// after start-up, one per turn of the event loop: "yes" / "no" queue an answer for the next
// question (questions are answered from the script, none shown), "cmd <id>" runs a command,
// "wait <ms>" pauses, "idle <ms>" waits (at most ms) until no measurement series runs, "title" prints
// the main window's title, "esp <id>" runs a context-menu command
// of the Analysis window's spectrum display, "display" prints that display's curve counts and
// caption, "elements" the Analysis window's element symbols, "resize <w> <h>" sizes the main window,
// "shot <file>" saves a picture of the main window as PNG, "menu <path>" chooses the item of the menu
// bar on show whose texts, without '&', are the path ("Файл/HTML отчет"; the choice runs after the step,
// so that the script goes on inside a dialog it opens; "missing" or "disabled" is printed when it
// cannot be chosen), "modal" prints the caption of the dialog on show and cancels it, "menus" prints the menu bar on show after
// the active window's title, one item a line: "menu: " and the item's text indented two blanks a level,
// then for a command " | <id> | enabled or disabled | checked or unchecked". Each step done is printed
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

    void Run(CMainFrame* frame);

public slots:
    void OpenUrl(const QUrl& url);

private:
    void Next();
    void PrintNotices();
    void PrintMenus() const;
    QString ChooseMenuItem(const QString& path);

    ScriptedPrompt m_prompt;
    QStringList m_steps;
    CMainFrame* m_frame = nullptr;
    std::size_t m_nNoticesShown = 0;
    std::size_t m_nQuestionsShown = 0;
    QElapsedTimer m_idleSince;
};
