#include "shell/CSplashDlg.h"

#include "shell/CAboutDlg.h"

#include <QLabel>
#include <QVBoxLayout>

CSplashDlg::CSplashDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tellarix"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(CAboutDlg::VersionText(), this);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    setMinimumSize(280, 120);
}
