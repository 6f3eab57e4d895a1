#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

// What the X server and the window manager say of a window, as the window tests wait for it.

// The frame the window manager put around a window (left, right, top, bottom), as it announces it on
// the window; empty until it has framed the window.
inline std::vector<int> FrameExtents(WId window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!xprop.waitForFinished(60000))
        return {};
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
                                          .match(QString::fromLatin1(xprop.readAllStandardOutput()));
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
}

// The window's size as the X server has it now; empty when it cannot be read.
inline QSize ServerSize(WId window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!xwininfo.waitForFinished(60000))
        return {};
    const QString info = QString::fromLatin1(xwininfo.readAllStandardOutput());
    const QRegularExpressionMatch w = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(info);
    const QRegularExpressionMatch h = QRegularExpression(QStringLiteral("Height: (\\d+)")).match(info);
    if (!w.hasMatch() || !h.hasMatch())
        return {};
    return QSize(w.captured(1).toInt(), h.captured(1).toInt());
}

// The window manager has framed the window and the widget has taken the size the server gives it last:
// no resize of the window manager's is still on its way.
inline bool SettledOnDesktop(QWidget& window)
{
    return !FrameExtents(window.winId()).empty() && ServerSize(window.winId()) == window.size();
}
