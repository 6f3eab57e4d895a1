#include "shell/CShellPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

namespace {

QMessageBox::Icon ToQt(CShellPrompt::Icon icon)
{
    switch (icon) {
    case CShellPrompt::Icon::Question: return QMessageBox::Question;
    case CShellPrompt::Icon::Exclamation: return QMessageBox::Warning;
    case CShellPrompt::Icon::Error: return QMessageBox::Critical;
    case CShellPrompt::Icon::Information: return QMessageBox::Information;
    case CShellPrompt::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

CShellPrompt::CShellPrompt() : m_previous(Prompt::Install(this)) {}

CShellPrompt::~CShellPrompt()
{
    if (Prompt::Installed() == this)
        Prompt::Install(m_previous);
}

bool CShellPrompt::AskYesNo(std::string_view text)
{
    return Ask(text, Icon::Question, false);
}

void CShellPrompt::ShowError(std::string_view text)
{
    Show(text, Icon::Error);
}

void CShellPrompt::ShowInfo(std::string_view text)
{
    Show(text, Icon::Information);
}

bool CShellPrompt::AskAboutFile(std::string_view text, const std::filesystem::path& path,
                                const std::optional<FileIdentity>& judged)
{
    // Kept while the box is open: a window reading the file meanwhile leaves it as it is, unasked.
    m_kept.Answered(path, judged, false);
    const bool yes = AskYesNo(text);
    m_kept.Answered(path, judged, yes);
    return yes;
}

bool CShellPrompt::SkipsKept(const std::filesystem::path& path, const std::optional<FileIdentity>& judged) const
{
    return m_kept.Holds(path, judged);
}

bool CShellPrompt::Ask(std::string_view text, Icon icon, bool defaultYes)
{
    return Run(text, icon, true, defaultYes) == QMessageBox::Yes;
}

void CShellPrompt::Show(std::string_view text, Icon icon)
{
    Run(text, icon, false, false);
}

int CShellPrompt::Run(std::string_view text, Icon icon, bool question, bool defaultYes)
{
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    auto show = [this, message, icon, question, defaultYes] {
        QMessageBox box(ToQt(icon), QStringLiteral("Tellarix"), message,
                        question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, m_owner.data());
        if (question)
            box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
        return box.exec();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return QMessageBox::No;
    if (QThread::currentThread() == app->thread())
        return show();
    int result = QMessageBox::No;
    QMetaObject::invokeMethod(app, [&] { result = show(); }, Qt::BlockingQueuedConnection);
    return result;
}

bool CShellPrompt::AskInstalled(std::string_view text, Icon icon, bool defaultYes)
{
    if (auto* shell = dynamic_cast<CShellPrompt*>(Prompt::Installed()))
        return shell->Ask(text, icon, defaultYes);
    return Prompt::Ask(text);
}

void CShellPrompt::ShowInstalled(std::string_view text, Icon icon)
{
    if (auto* shell = dynamic_cast<CShellPrompt*>(Prompt::Installed())) {
        shell->Show(text, icon);
        return;
    }
    if (icon == Icon::Information)
        Prompt::Info(text);
    else
        Prompt::Error(text);
}
