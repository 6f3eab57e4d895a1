#include "shell/CResultSaveAsDlg.h"

#include "shell/CStoredName.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CResultSaveAsDlg::CResultSaveAsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Сохранить как ..."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Сохранить результаты как ..."), this));
    m_edit = new QLineEdit(this);
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CResultSaveAsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CResultSaveAsDlg::accept()
{
    // The results would be stored under '?' for the character: the dialog stays for another name.
    if (CStoredName::Refused("Результат не сохранён", "имени пробы", m_edit->text().toStdString()))
        return;
    m_strResultName = m_edit->text();
    QDialog::accept();
}
