#include "shell/CTestScript.h"

#include "controls/CEsp.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CAnalyzeSpectrumView.h"
#include "shell/CChildFrame.h"
#include "shell/CElementGrid.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <functional>

#include <cstdio>
#include <cstdlib>

std::unique_ptr<CTestScript> CTestScript::FromEnvironment()
{
    const char* script = std::getenv(kVariable);
    if (!script)
        return nullptr;
    return std::make_unique<CTestScript>(QString::fromUtf8(script));
}

CTestScript::CTestScript(const QString& script)
    : m_steps(script.split(QLatin1Char(';'), Qt::SkipEmptyParts))
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "OpenUrl");
}

void CTestScript::OpenUrl(const QUrl& url)
{
    std::printf("script: open %s\n", url.toLocalFile().toUtf8().constData());
    std::fflush(stdout);
}

QString CTestScript::ChooseMenuItem(const QString& path)
{
    m_frame->UpdateMenuStates();
    const QStringList texts = path.split(QLatin1Char('/'));
    QList<QAction*> actions = m_frame->menuBar()->actions();
    QAction* found = nullptr;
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
    if (found->menu())
        return QStringLiteral("missing");
    if (!found->isEnabled())
        return QStringLiteral("disabled");
    QTimer::singleShot(0, found, &QAction::trigger);
    return QString();
}

void CTestScript::Run(CMainFrame* frame)
{
    m_frame = frame;
    QTimer::singleShot(0, this, &CTestScript::Next);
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
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString arg = step.section(QLatin1Char(' '), 1).trimmed();
    int delayMs = 0;
    if (verb == QLatin1String("idle")) {
        // Comes back to the step until the measurement series has ended, at most <ms>.
        if (!m_idleSince.isValid())
            m_idleSince.start();
        const CMeasureBar* bar = m_frame ? m_frame->MeasureBarBody() : nullptr;
        if (bar && bar->IsRunning() && m_idleSince.elapsed() < arg.toInt()) {
            m_steps.prepend(step);
            QTimer::singleShot(50, this, &CTestScript::Next);
            return;
        }
        m_idleSince.invalidate();
    }
    if (verb == QLatin1String("yes") || verb == QLatin1String("no"))
        m_prompt.Answer(verb == QLatin1String("yes"));
    else if (verb == QLatin1String("cmd") && m_frame)
        m_frame->runCommand(arg.toInt());
    else if (verb == QLatin1String("wait"))
        delayMs = arg.toInt();
    else if (verb == QLatin1String("resize") && m_frame)
        m_frame->resize(arg.section(QLatin1Char(' '), 0, 0).toInt(), arg.section(QLatin1Char(' '), 1, 1).toInt());
    QString printed = step;
    if (verb == QLatin1String("menu") && m_frame)
        if (const QString failure = ChooseMenuItem(arg); !failure.isEmpty())
            printed += QLatin1Char(' ') + failure;
    if (verb == QLatin1String("modal")) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        printed += QLatin1Char(' ') + (dialog ? dialog->windowTitle() : QStringLiteral("-"));
        if (dialog)
            dialog->reject();
    }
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
    if (verb == QLatin1String("shot") && m_frame && !m_frame->grab().save(arg, "PNG"))
        printed += QStringLiteral(" failed");
    if (verb == QLatin1String("menus") && m_frame) {
        const CChildFrame* active = m_frame->ActiveChild();
        printed += QLatin1Char(' ') + (active ? active->windowTitle() : QStringLiteral("-"));
    }
    PrintNotices();
    std::printf("script: %s\n", printed.toUtf8().constData());
    if (verb == QLatin1String("menus") && m_frame)
        PrintMenus();
    std::fflush(stdout);
    QTimer::singleShot(delayMs, this, &CTestScript::Next);
}

void CTestScript::PrintMenus() const
{
    m_frame->UpdateMenuStates();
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
    for (; m_nQuestionsShown < questions.size(); ++m_nQuestionsShown)
        std::printf("script: question %s\n", questions[m_nQuestionsShown].c_str());
    const std::vector<std::string> notices = m_prompt.Notices();
    for (; m_nNoticesShown < notices.size(); ++m_nNoticesShown)
        std::printf("script: notice %s\n", notices[m_nNoticesShown].c_str());
    std::fflush(stdout);
}
