#include "shell/CDeleteElementsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

CDeleteElementsDlg::CDeleteElementsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Удаление элементов"));
    auto* layout = new QVBoxLayout(this);
    const QString texts[4] = {QStringLiteral("Спектр"), QStringLiteral("Контур"), QStringLiteral("Список элементов"),
                              QStringLiteral("KLM маркеры")};
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = new QCheckBox(texts[i], this);
        layout->addWidget(m_boxes[i]);
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Да"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Нет"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDeleteElementsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CDeleteElementsDlg::ShowFlags()
{
    m_boxes[0]->setChecked(m_bSpectrum);
    m_boxes[1]->setChecked(m_bContour);
    m_boxes[2]->setChecked(m_bElementList);
    m_boxes[3]->setChecked(m_bKlmMarkers);
}

int CDeleteElementsDlg::exec()
{
    ShowFlags();
    return QDialog::exec();
}

void CDeleteElementsDlg::accept()
{
    m_bSpectrum = m_boxes[0]->isChecked();
    m_bContour = m_boxes[1]->isChecked();
    m_bElementList = m_boxes[2]->isChecked();
    m_bKlmMarkers = m_boxes[3]->isChecked();
    QDialog::accept();
}
