#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the name of a new archive group. The edit takes at most 31 characters, the stored group
// width, so that a name is never cut when it is stored.
class CNewGroupDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxName = 31;
    // Icon, iconify, maximise and close: what a window manager puts in a title bar beside the caption.
    static constexpr int kTitleBarButtons = 4;
    explicit CNewGroupDlg(QWidget* parent = nullptr);
    QString Name() const { return m_strName; }
    QLineEdit* NameEdit() const { return m_edit; }
    void accept() override;
    // The width a window needs for its whole caption in a title bar.
    static int CaptionWidth(const QWidget& window);

private:
    QLineEdit* m_edit = nullptr;
    QString m_strName;
};
