#include "windows/CAccessCodeDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CAccessCodeDlg::CAccessCodeDlg(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Пароль :"), this));
    m_pEdit = new QLineEdit(this);
    m_pEdit->setProperty("controlId", 1145);
    m_pEdit->setEchoMode(QLineEdit::Password);
    m_pEdit->setText(QStringLiteral("***"));
    m_pEdit->selectAll();
    row->addWidget(m_pEdit);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Да"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CAccessCodeDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    m_pEdit->setFocus();
}

void CAccessCodeDlg::OnOK()
{
    if (m_pEdit->text() == QString::fromLatin1(AccessCode))
        accept();
    else
        reject();
}
