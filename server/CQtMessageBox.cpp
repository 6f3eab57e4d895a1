#include "server/CQtMessageBox.h"

#include "server/MessageBoxFlags.h"

#include <QMessageBox>

namespace {
QMessageBox::Icon IconOf(int type)
{
    switch (type & MessageBoxType::IconMask) {
    case MessageBoxType::IconError: return QMessageBox::Critical;
    case MessageBoxType::IconQuestion: return QMessageBox::Question;
    case MessageBoxType::IconWarning: return QMessageBox::Warning;
    case MessageBoxType::IconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOf(int type)
{
    switch (type & MessageBoxType::ButtonsMask) {
    case MessageBoxType::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageBoxType::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageBoxType::YesNo: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

int ResultOf(int button)
{
    switch (button) {
    case QMessageBox::Ok: return MessageBoxResult::Ok;
    case QMessageBox::Yes: return MessageBoxResult::Yes;
    case QMessageBox::No: return MessageBoxResult::No;
    default: return MessageBoxResult::Cancel;
    }
}
}

int CQtMessageBox::Show(const QString& text, const QString& caption, int type)
{
    QMessageBox box(IconOf(type), caption, text, ButtonsOf(type));
    if (type & MessageBoxType::SystemModal) {
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    return ResultOf(box.exec());
}
