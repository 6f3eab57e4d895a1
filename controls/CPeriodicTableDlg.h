#pragma once

#include "controls/CElementTableCtrl.h"

#include <QDialog>

class QLineEdit;

// Dialog "Таблица Менделеева": the element table alone, with the selection as a "; " text that the
// caller reads after OK and may set before opening to preselect elements.
class CPeriodicTableDlg : public QDialog {
    Q_OBJECT

public:
    explicit CPeriodicTableDlg(QWidget* parent = nullptr);

    QString GetText() const { return m_sText; }
    void SetText(const QString& text);
    CElementTableCtrl& Table() { return *m_pTable; }

    // Selection of the table into the text.
    void OnGetSelected();
    // Text into the selection of the table.
    void OnSetSelected();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CElementTableCtrl* m_pTable = nullptr;
    QLineEdit* m_pEdit = nullptr;
    QString m_sText;
    bool m_bOpened = false;
};
