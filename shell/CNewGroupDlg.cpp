#include "shell/CNewGroupDlg.h"

#include "shell/CStoredName.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CNewGroupDlg::CNewGroupDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Введите наименование новой группы"));
    auto* layout = new QVBoxLayout(this);
    m_edit = new QLineEdit(this);
    m_edit->setMaxLength(kMaxName);
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Ввод"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewGroupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The window manager writes the caption in the title bar beside the window's icon and its buttons
    // and cuts what does not fit ("Введи... руппы"): the dialog is made wide enough for all of it.
    setMinimumWidth(CaptionWidth(*this));
}

int CNewGroupDlg::CaptionWidth(const QWidget& window)
{
    // The title bar's face is the window manager's own: bold, and often larger than the program's
    // (a stock desktop theme may write it a tenth wider than the program's bold face), so
    // the caption gets a quarter more than the program's bold face needs.
    QFont caption = window.font();
    caption.setBold(true);
    const QFontMetrics metrics(caption);
    const int titleBarHeight = metrics.height() * 3 / 2;
    return metrics.horizontalAdvance(window.windowTitle()) * 5 / 4 + kTitleBarButtons * titleBarHeight;
}

void CNewGroupDlg::accept()
{
    // A group stored with '?' for a character could be another group: the dialog stays for a new name.
    if (CStoredName::Refused("Группа не создана", "имени группы", m_edit->text().toStdString()))
        return;
    m_strName = m_edit->text();
    QDialog::accept();
}
