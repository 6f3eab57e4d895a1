#pragma once

#include "controls/ColorRef.h"

#include <QFont>
#include <QString>
#include <QWidget>

// A horizontal bar filled to a position within a range, with a centred caption that is white
// over the filled part and black over the rest: the measurement bar's elapsed-time and
// count-rate indicators.
class CIndicatorButton : public QWidget {
    Q_OBJECT

public:
    explicit CIndicatorButton(QWidget* parent = nullptr);

    // Bounds are ints: a total measuring time of several modes passes 32767 s.
    void SetRange(int lower, int upper);
    void SetPos(int position);
    void SetColor(ColorRef colour);
    void SetText(const QString& text);

    int GetLower() const { return m_nLower; }
    int GetUpper() const { return m_nUpper; }
    int GetPos() const { return m_nPos; }
    QString GetText() const { return m_sText; }
    // Width in pixels of the filled part for the given inner width.
    int FilledWidth(int innerWidth) const;
    // The inner rectangle the bar fills (inside the edge and the white margin).
    QRect BarRect() const;
    // The least size that shows text whole in the indicator's font.
    QSize SizeFor(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    ColorRef m_nColor = MakeColorRef(50, 100, 200);
    QString m_sText;
    QFont m_font;
};
