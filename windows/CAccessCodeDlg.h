#pragma once

#include <QDialog>

class QLineEdit;

// Guards the device configuration sheet against accidental changes: the sheet opens only when the
// operator types the fixed access code. Not a security boundary (the code is in the program).
class CAccessCodeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* AccessCode = "vorpiq.zx";

    explicit CAccessCodeDlg(QWidget* parent = nullptr);

    QLineEdit* CodeEdit() const { return m_pEdit; }

public slots:
    // "Да": accepted only on the exact code (case-sensitive); a wrong code ends like Cancel, silently.
    void OnOK();

private:
    QLineEdit* m_pEdit = nullptr;
};
