#include "shell/CResultSaveAsDlg.h"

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
    m_strResultName = m_edit->text();
    QDialog::accept();
}
