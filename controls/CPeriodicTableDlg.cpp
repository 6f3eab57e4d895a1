/*
 * Builds the periodic-table dialog and moves the selection between the table and one line of text.
 * OnGetSelected joins the selected symbols with "; " into m_sText and the edit box. OnSetSelected
 * splits the edit box text on ';' and selects those symbols. OK first copies the table's selection
 * into the text, so GetText after acceptance shows the table, not what was typed.
 */
#include "controls/CPeriodicTableDlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPeriodicTableDlg::CPeriodicTableDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Таблица Менделеева"));
    m_pTable = new CElementTableCtrl(this);
    m_pTable->setObjectName(QStringLiteral("1000"));
    // Cell size comes from the dialog's font; the table is fixed at the full grid size plus 5
    // pixels.
    m_pTable->SetCellSize(m_pTable->CellSizeFor(font()));
    m_pTable->setFixedSize(m_pTable->GetTableSize() + QSize(5, 5));

    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(QStringLiteral("1001"));
    auto* getButton = new QPushButton(QStringLiteral("Выбранные в строку"), this);
    getButton->setObjectName(QStringLiteral("1002"));
    auto* setButton = new QPushButton(QStringLiteral("Выбрать из строки"), this);
    setButton->setObjectName(QStringLiteral("1004"));
    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("Отмена"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(getButton);
    buttons->addWidget(setButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(m_pTable);
    layout->addWidget(m_pEdit);
    layout->addLayout(buttons);

    connect(getButton, &QPushButton::clicked, this, &CPeriodicTableDlg::OnGetSelected);
    connect(setButton, &QPushButton::clicked, this, &CPeriodicTableDlg::OnSetSelected);
    connect(okButton, &QPushButton::clicked, this, &CPeriodicTableDlg::accept);
    connect(cancelButton, &QPushButton::clicked, this, &CPeriodicTableDlg::reject);
}

void CPeriodicTableDlg::SetText(const QString& text)
{
    m_sText = text;
    m_pEdit->setText(text);
}

void CPeriodicTableDlg::OnGetSelected()
{
    SetText(m_pTable->GetSelectedSymbols().join(QStringLiteral("; ")));
}

void CPeriodicTableDlg::OnSetSelected()
{
    m_sText = m_pEdit->text();
    QStringList symbols;
    // Pieces are trimmed, so "Fe ;Cu" gives "Fe" and "Cu".
    for (const QString& piece : m_sText.split(QLatin1Char(';')))
        symbols.append(piece.trimmed());
    m_pTable->SelectSymbols(symbols);
}

void CPeriodicTableDlg::accept()
{
    // Replaces m_sText with the table's current selection, so uncommitted typing in the edit box
    // is lost.
    OnGetSelected();
    QDialog::accept();
}

// A text given before opening preselects its elements.
void CPeriodicTableDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show applies the text; later shows keep whatever the table holds.
    if (!m_bOpened) {
        m_bOpened = true;
        OnSetSelected();
    }
}
