#pragma once

#include <QList>
#include <QString>
#include <QTextOption>

class QFontMetricsF;
class QTextEdit;

// Tab stops that keep tab-separated columns under their headings in a proportional font: each column
// is as wide as its widest field (heading or value) in the control's font, plus a gap, so no field
// reaches the next stop and every value starts where its heading starts. The text itself is not
// touched (what is copied from the control stays the plain tab-separated text).
class CTabColumns {
public:
    // Stops for the tab-separated lines of text; lines without a tab (titles, dates) are not measured.
    static QList<QTextOption::Tab> Stops(const QString& text, const QFontMetricsF& metrics);
    // Sets the stops of the control's current text in the control's font.
    static void Apply(QTextEdit* edit);
};
