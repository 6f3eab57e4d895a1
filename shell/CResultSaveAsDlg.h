#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the name under which a finished result is stored; the name is taken only on OK.
class CResultSaveAsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CResultSaveAsDlg(QWidget* parent = nullptr);
    QString ResultName() const { return m_strResultName; }
    QLineEdit* NameEdit() const { return m_edit; }
    void accept() override;

private:
    QLineEdit* m_edit = nullptr;
    QString m_strResultName;
};
