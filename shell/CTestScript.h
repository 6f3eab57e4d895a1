#pragma once

#include "platform/ScriptedPrompt.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <memory>

class CMainFrame;

// Test-only driving of a running shell: TELLARIX_TEST_SCRIPT holds steps separated by ';' that run
// after start-up, one per turn of the event loop: "yes" / "no" queue an answer for the next
// question (questions are answered from the script, none shown), "cmd <id>" runs a command,
// "wait <ms>" pauses, "idle <ms>" waits (at most ms) until no measurement series runs, "title" prints
// the main window's title, "esp <id>" runs a context-menu command
// of the Analysis window's spectrum display, "display" prints that display's curve counts and
// caption, "elements" the Analysis window's element symbols, "resize <w> <h>" sizes the main window,
// "shot <file>" saves a picture of the main window as PNG. Each step done is printed to
// stdout as "script: <step>", each message shown meanwhile as "script: notice <text>", the end as
// "script: done".
class CTestScript : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kVariable = "TELLARIX_TEST_SCRIPT";

    // nullptr when the variable is not set.
    static std::unique_ptr<CTestScript> FromEnvironment();
    explicit CTestScript(const QString& script);

    void Run(CMainFrame* frame);

private:
    void Next();
    void PrintNotices();

    ScriptedPrompt m_prompt;
    QStringList m_steps;
    CMainFrame* m_frame = nullptr;
    std::size_t m_nNoticesShown = 0;
    QElapsedTimer m_idleSince;
};
