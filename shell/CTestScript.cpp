#include "shell/CTestScript.h"

#include "controls/CEsp.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CAnalyzeSpectrumView.h"
#include "shell/CElementGrid.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"

#include <QTimer>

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
    CAnalyzeSpectrumView* view = m_frame ? m_frame->findChild<CAnalyzeSpectrumView*>() : nullptr;
    if (verb == QLatin1String("esp") && view)
        view->Display()->RunCommand(arg.toInt());
    QString printed = step;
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
    PrintNotices();
    std::printf("script: %s\n", printed.toUtf8().constData());
    std::fflush(stdout);
    QTimer::singleShot(delayMs, this, &CTestScript::Next);
}

void CTestScript::PrintNotices()
{
    const std::vector<std::string> notices = m_prompt.Notices();
    for (; m_nNoticesShown < notices.size(); ++m_nNoticesShown)
        std::printf("script: notice %s\n", notices[m_nNoticesShown].c_str());
    std::fflush(stdout);
}
