#pragma once

#include <QDialog>

// The start-up picture: caption "Tellarix", the program name and version; modeless, over the main frame.
class CSplashDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSplashDlg(QWidget* parent = nullptr);
};
