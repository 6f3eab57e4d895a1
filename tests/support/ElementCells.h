#pragma once

#include "controls/CElementTableCtrl.h"
#include "controls/CPeriodicTableLayout.h"

#include <QPoint>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

// The centre of an element's cell in the periodic table control, where the operator clicks it; a symbol
// without a cell fails the test.
inline QPoint ElementCellCentre(CElementTableCtrl& table, const QString& symbol)
{
    const QPoint cell = table.Layout().FindCell(symbol);
    EXPECT_GE(cell.x(), 0) << "no cell for " << symbol.toStdString();
    const QSize size = table.Layout().GetCellSize();
    return QPoint(cell.x() * size.width() + size.width() / 2, cell.y() * size.height() + size.height() / 2);
}

// Ctrl-click on the element's cell, as the operator selects more than one element.
inline void CtrlClickElement(CElementTableCtrl& table, const QString& symbol)
{
    QTest::mouseClick(&table, Qt::LeftButton, Qt::ControlModifier, ElementCellCentre(table, symbol));
}
