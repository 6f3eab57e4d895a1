#pragma once

#include <QFont>
#include <QString>

// The font of the tabs of the Regression window's views.
inline QFont RegressionTabFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.5);
    return font;
}
