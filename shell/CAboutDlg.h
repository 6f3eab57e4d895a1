#pragma once

#include <QDialog>

// "About Tellarix": the program name and version and an OK button; shown modally.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    static QString VersionText() { return QStringLiteral("Tellarix Version 01.16"); }
};
