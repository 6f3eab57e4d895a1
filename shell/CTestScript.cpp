/*
 * Drives the running shell from a script held in an environment variable. The script is a list of
 * steps separated by semicolons, each a verb and its arguments, and the steps run one at a time on
 * timers so the event loop keeps working between them. Run hands in the main frame, and the first
 * step starts once the shell's own main-window announcement has been seen, or after a long bound
 * without it. Waiting steps (idle, running, modal, opened, msg) re-queue themselves until their
 * condition holds or their time runs out; the other steps run commands, pick menu items, answer
 * prompts or report state. Each step prints one line on stdout, after any new questions and
 * notices, and the end of the script prints done.
 */
#include "shell/CTestScript.h"

#include "controls/CEsp.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CAnalyzeSpectrumView.h"
#include "shell/CChildFrame.h"
#include "shell/CElementGrid.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "controls/CTextToolBar.h"

#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include <cstdio>
#include <cstdlib>

std::unique_ptr<CTestScript> CTestScript::FromEnvironment()
{
    // With the variable unset there is no script. A variable that is set but empty still gives a
    // script with no steps, and that script prints done at once.
    const char* script = std::getenv(kVariable);
    if (!script)
        return nullptr;
    return std::make_unique<CTestScript>(QString::fromUtf8(script));
}

namespace {

// A bound only a hang passes: a measurement series with its concentrations took over 30 s on two busy cores.
constexpr int kDefaultWaitMs = 120000;
// The announcement follows the splash's wait and the companions' start: a bound only a hang passes too.
constexpr int kAnnouncementWaitMs = 120000;

int WaitMs(const QString& text)
{
    // A limit that is not a whole number, including an empty one, falls back to the default bound:
    // "idle" waits up to 120000 ms, and "idle 500" up to 500 ms.
    bool ok = false;
    const int ms = text.toInt(&ok);
    return ok ? ms : kDefaultWaitMs;
}

} // namespace

CTestScript::CTestScript(const QString& script)
    : m_steps(script.split(QLatin1Char(';'), Qt::SkipEmptyParts))
{
    // Links that the shell hands to the desktop go to OpenUrl instead, where they are counted for
    // the opened step; the destructor removes the handler.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "OpenUrl");
    // The shell's own copy of its main-window announcement is what the views act on (the question
    // about the instrument among it): the script starts after them. Made before the shell starts, so
    // that the first announcement is seen.
    BusReceivers::Handle(this, tqSetShellWndHandleMsg, [this](std::int32_t, std::int32_t) {
        m_bAnnounced = true;
        // The announcement may arrive before or after Run, and whichever comes second starts the
        // script; m_bStarted stops a later announcement from starting it twice.
        if (m_frame && !m_bStarted)
            QTimer::singleShot(0, this, &CTestScript::Start);
        return 0;
    });
    // Every message a "msg" step waits for is counted from the start, so none slips past between steps.
    for (const QString& step : m_steps) {
        if (step.trimmed().section(QLatin1Char(' '), 0, 0) != QLatin1String("msg"))
            continue;
        const QString name = step.trimmed().section(QLatin1Char(' '), 1, 1);
        const auto id = MessageTable::Find(name.toStdString());
        // A name the message table does not know gets no receiver and no entry, so a msg step on
        // it can only time out; a name already handled is not hooked twice.
        if (!id || m_received.count(name))
            continue;
        // The zero entry lets count() in Next tell a known message that has not yet arrived from
        // an unknown one.
        m_received[name] = 0;
        BusReceivers::Handle(this, *id, [this, name](std::int32_t, std::int32_t) {
            ++m_received[name];
            return 0;
        });
    }
}

CTestScript::~CTestScript()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void CTestScript::OpenUrl(const QUrl& url)
{
    // The opened step compares this count with the count taken when the step before it began.
    ++m_nOpened;
    std::printf("script: open %s\n", url.toLocalFile().toUtf8().constData());
    std::fflush(stdout);
}

QString CTestScript::ChooseMenuItem(const QString& path)
{
    // Menu states are refreshed first, so isEnabled reflects the window that is active now.
    m_frame->UpdateMenuStates();
    const QStringList texts = path.split(QLatin1Char('/'));
    QList<QAction*> actions = m_frame->menuBar()->actions();
    QAction* found = nullptr;
    // Each part of the path is matched against the items of the current level with ampersands
    // removed, and when two items match, the last one wins: "A/B" finds top-level menu A, then
    // item B inside it.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        found = nullptr;
        for (QAction* action : actions) {
            const QString text = action->menu() ? action->menu()->title() : action->text();
            if (!action->isSeparator() && QString(text).remove(QLatin1Char('&')) == texts[i])
                found = action;
        }
        if (!found)
            return QStringLiteral("missing");
        actions = found->menu() ? found->menu()->actions() : QList<QAction*>();
    }
    // A path that ends on a submenu rather than on a command counts as missing.
    if (found->menu())
        return QStringLiteral("missing");
    if (!found->isEnabled())
        return QStringLiteral("disabled");
    // The action is triggered from the event loop, so a modal dialog opened by the command does
    // not block this step; the empty string tells the caller the item was chosen.
    QTimer::singleShot(0, found, &QAction::trigger);
    return QString();
}

void CTestScript::Run(CMainFrame* frame)
{
    m_frame = frame;
    // If the announcement has already come, the script starts on the next turn of the event loop.
    // Otherwise it waits for the announcement, and after kAnnouncementWaitMs it starts anyway with
    // a line saying so.
    if (m_bAnnounced) {
        QTimer::singleShot(0, this, &CTestScript::Start);
        return;
    }
    QTimer::singleShot(kAnnouncementWaitMs, this, [this] {
        if (m_bStarted)
            return;
        std::printf("script: no main-window announcement\n");
        Start();
    });
}

void CTestScript::Start()
{
    if (m_bStarted)
        return;
    m_bStarted = true;
    Next();
}

// A waiting step comes back every 20 ms until what it waits for is there or its time is up; false
// when it is done (m_waitSince then tells nothing more).
bool CTestScript::KeepWaiting(const QString& step, bool done, int ms)
{
    // The first visit of a waiting step starts the clock, and each retry measures its time from
    // that first visit.
    if (!m_waitSince.isValid())
        m_waitSince.start();
    if (!done && m_waitSince.elapsed() < ms) {
        // The step goes back to the head of the list so that the next pass tries it again.
        m_steps.prepend(step);
        QTimer::singleShot(20, this, &CTestScript::Next);
        return true;
    }
    // Invalidated so the following step gets a fresh clock and a fresh set of snapshots in Next.
    m_waitSince.invalidate();
    return false;
}

void CTestScript::Next()
{
    if (m_steps.isEmpty()) {
        PrintNotices();
        std::printf("script: done\n");
        std::fflush(stdout);
        return;
    }
    const QString step = m_steps.takeFirst().trimmed();
    // What a waiting step waits for must come after the step before it began.
    if (!m_waitSince.isValid()) {
        m_receivedBefore = m_receivedAtStep;
        m_nOpenedBefore = m_nOpenedAtStep;
        m_receivedAtStep = m_received;
        m_nOpenedAtStep = m_nOpened;
    }
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString arg = step.section(QLatin1Char(' '), 1).trimmed();
    int delayMs = 0;
    QString printed = step;
    const CMeasureBar* bar = m_frame ? m_frame->MeasureBarBody() : nullptr;
    bool waited = true;
    bool came = true;
    if (verb == QLatin1String("idle") || verb == QLatin1String("running")) {
        // Without a measure bar, idle and running pass at once.
        came = !bar || bar->IsBusy() == (verb == QLatin1String("running"));
    } else if (verb == QLatin1String("modal")) {
        came = QApplication::activeModalWidget() != nullptr;
    } else if (verb == QLatin1String("opened")) {
        came = m_nOpened > m_nOpenedBefore;
    } else if (verb == QLatin1String("msg")) {
        const QString name = arg.section(QLatin1Char(' '), 0, 0);
        came = m_received.count(name) && m_received[name] > m_receivedBefore[name];
    } else {
        waited = false;
    }
    if (waited) {
        // A msg step takes its limit from its second word ("msg NAME MS"); the other waiting verbs
        // use the whole argument.
        const QString limit = verb == QLatin1String("msg") ? arg.section(QLatin1Char(' '), 1, 1) : arg;
        if (KeepWaiting(step, came, WaitMs(limit)))
            return;
        // A modal step that found no dialog is not marked as timed out; its line ends with a dash
        // instead.
        if (!came && verb != QLatin1String("modal"))
            printed += QStringLiteral(" timed out");
    }
    if (verb == QLatin1String("yes") || verb == QLatin1String("no"))
        m_prompt.Answer(verb == QLatin1String("yes"));
    else if (verb == QLatin1String("cmd") && m_frame)
        m_frame->runCommand(arg.toInt());
    else if (verb == QLatin1String("wait"))
        delayMs = arg.toInt();
    else if (verb == QLatin1String("resize") && m_frame)
        m_frame->resize(arg.section(QLatin1Char(' '), 0, 0).toInt(), arg.section(QLatin1Char(' '), 1, 1).toInt());
    if (verb == QLatin1String("menu") && m_frame)
        if (const QString failure = ChooseMenuItem(arg); !failure.isEmpty())
            printed += QLatin1Char(' ') + failure;
    // The title of the active modal dialog is printed and the dialog is rejected, so the script
    // can go on past it.
    if (verb == QLatin1String("modal")) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        printed += QLatin1Char(' ') + (dialog ? dialog->windowTitle() : QStringLiteral("-"));
        if (dialog)
            dialog->reject();
    }
    // The first spectrum view under the main frame, if there is one, serves the esp and display
    // steps.
    CAnalyzeSpectrumView* view = m_frame ? m_frame->findChild<CAnalyzeSpectrumView*>() : nullptr;
    if (verb == QLatin1String("esp") && view)
        view->Display()->RunCommand(arg.toInt());
    if (verb == QLatin1String("title") && m_frame)
        printed += QLatin1Char(' ') + m_frame->windowTitle();
    if (verb == QLatin1String("display") && view)
        printed += QStringLiteral(" spectra=%1 overlays=%2 caption=%3")
                       .arg(view->Display()->GetSpectrumCount())
                       .arg(view->Display()->GetOverlayCount())
                       .arg(view->Display()->Caption());
    if (verb == QLatin1String("elements") && m_frame) {
        const CAnalyzeElementView* elements = m_frame->findChild<CAnalyzeElementView*>();
        printed += QLatin1Char(' ') + (elements ? elements->ElementGrid()->GetElementSymbols() : QStringLiteral("-"));
    }
    // A shot step saves a PNG of the whole main frame to the given path and reports only a
    // failure.
    if (verb == QLatin1String("shot") && m_frame && !m_frame->grab().save(arg, "PNG"))
        printed += QStringLiteral(" failed");
    if (verb == QLatin1String("toolbar") && m_frame)
        printed += ToolbarStates();
    if (verb == QLatin1String("menus") && m_frame) {
        const CChildFrame* active = m_frame->ActiveChild();
        printed += QLatin1Char(' ') + (active ? active->windowTitle() : QStringLiteral("-"));
    }
    // Questions and notices raised by this step print before its own line.
    PrintNotices();
    std::printf("script: %s\n", printed.toUtf8().constData());
    if (verb == QLatin1String("menus") && m_frame)
        PrintMenus();
    std::fflush(stdout);
    // The next step runs from the event loop after delayMs, which is 0 except for wait, so the
    // widgets can handle what this step did first.
    QTimer::singleShot(delayMs, this, &CTestScript::Next);
}

QString CTestScript::ToolbarStates() const
{
    CTextToolBar* toolbar = m_frame->ToolBar();
    if (!toolbar)
        return QStringLiteral(" -");
    // States are refreshed before they are read. Hidden buttons and ids without a button are
    // skipped, and each shown button adds " text=enabled" or " text=disabled".
    m_frame->UpdateToolbarStates();
    QString states;
    for (int id : toolbar->ButtonIds()) {
        const QToolButton* button = toolbar->Button(id);
        if (!button || toolbar->IsHidden(id))
            continue;
        states += QStringLiteral(" %1=%2").arg(button->text().trimmed(), button->isEnabled() ? QStringLiteral("enabled")
                                                                                    : QStringLiteral("disabled"));
    }
    return states;
}

void CTestScript::PrintMenus() const
{
    m_frame->UpdateMenuStates();
    // Recurses into submenus with two spaces of indent per level. Each command prints its text,
    // the id kept in its data, and its enabled and checked states.
    const std::function<void(const QList<QAction*>&, int)> print = [&](const QList<QAction*>& actions, int level) {
        const QString indent(2 * level, QLatin1Char(' '));
        for (const QAction* action : actions) {
            if (action->isSeparator())
                continue;
            QString text = action->text().remove(QLatin1Char('&'));
            if (QMenu* menu = action->menu()) {
                std::printf("menu: %s%s\n", qPrintable(indent), menu->title().remove(QLatin1Char('&')).toUtf8().constData());
                print(menu->actions(), level + 1);
                continue;
            }
            text += QStringLiteral(" | %1 | %2 | %3")
                        .arg(action->data().toInt())
                        .arg(action->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"))
                        .arg(action->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"));
            std::printf("menu: %s%s\n", qPrintable(indent), text.toUtf8().constData());
        }
    };
    print(m_frame->menuBar()->actions(), 0);
}

void CTestScript::PrintNotices()
{
    const std::vector<std::string> questions = m_prompt.Questions();
    // Only the entries after those already printed are shown; the counters persist between calls,
    // so repeated calls do not print an entry twice.
    for (; m_nQuestionsShown < questions.size(); ++m_nQuestionsShown)
        std::printf("script: question %s\n", questions[m_nQuestionsShown].c_str());
    const std::vector<std::string> notices = m_prompt.Notices();
    for (; m_nNoticesShown < notices.size(); ++m_nNoticesShown)
        std::printf("script: notice %s\n", notices[m_nNoticesShown].c_str());
    std::fflush(stdout);
}
