#include "controls/CTabColumns.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <vector>

QList<QTextOption::Tab> CTabColumns::Stops(const QString& text, const QFontMetricsF& metrics)
{
    // Two average characters separate the widest field of a column from the next column.
    const qreal gap = 2.0 * metrics.averageCharWidth();
    std::vector<qreal> widths;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1Char('\t')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        // The last field of a line ends it: only the fields before a tab set a column's width.
        for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
            if (static_cast<std::size_t>(i) >= widths.size())
                widths.resize(static_cast<std::size_t>(i) + 1, 0.0);
            widths[static_cast<std::size_t>(i)] = std::max(widths[static_cast<std::size_t>(i)], metrics.horizontalAdvance(fields[i]));
        }
    }
    QList<QTextOption::Tab> stops;
    qreal position = 0.0;
    for (qreal width : widths) {
        position += width + gap;
        stops.append(QTextOption::Tab(position, QTextOption::LeftTab));
    }
    return stops;
}

void CTabColumns::Apply(QTextEdit* edit)
{
    // The document lays its blocks out with their own tab positions, not with those of its default
    // text option: the stops go into the format of every block.
    QTextBlockFormat format;
    format.setTabPositions(Stops(edit->toPlainText(), QFontMetricsF(edit->font())));
    QTextCursor cursor(edit->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
}
