#include "controls/CIndicatorButton.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

CIndicatorButton::CIndicatorButton(QWidget* parent)
    : QWidget(parent)
    , m_font(QStringLiteral("Arial"))
{
    m_font.setPointSizeF(18.5);
}

void CIndicatorButton::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    update();
}

void CIndicatorButton::SetPos(int position)
{
    // Limited to the range; a range given upside down limits nothing rather than crash clamp.
    m_nPos = m_nLower <= m_nUpper ? std::clamp(position, m_nLower, m_nUpper) : position;
    update();
}

void CIndicatorButton::SetColor(ColorRef colour)
{
    m_nColor = colour;
    update();
}

void CIndicatorButton::SetText(const QString& text)
{
    m_sText = text;
    update();
}

int CIndicatorButton::FilledWidth(int innerWidth) const
{
    if (m_nUpper <= m_nLower)
        return 0;
    // In double: (position - lower) over the span, so a range not starting at 0 fills right too.
    const double fraction = (double(m_nPos) - m_nLower) / (double(m_nUpper) - m_nLower);
    return static_cast<int>(innerWidth * std::clamp(fraction, 0.0, 1.0) + 0.5);
}

QRect CIndicatorButton::BarRect() const
{
    return rect().adjusted(2, 2, -2, -2);
}

QSize CIndicatorButton::SizeFor(const QString& text) const
{
    // The font's metrics on this widget's screen; the bar lies 2 pixels inside each side.
    const QFontMetrics fm(m_font, this);
    return QSize(fm.horizontalAdvance(text) + fm.averageCharWidth() + 4, fm.height() + 4);
}

void CIndicatorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect all = rect();
    const int r = all.width() - 1;
    const int b = all.height() - 1;
    // Sunken edge: shadow on top and left, highlight on bottom and right.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, r, 0);
    painter.drawLine(0, 0, 0, b);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, b, r, b);
    painter.drawLine(r, 0, r, b);
    painter.fillRect(all.adjusted(1, 1, -1, -1), Qt::white);

    const QRect bar = BarRect();
    const int filled = FilledWidth(bar.width());
    const QRect filledRect(bar.x(), bar.y(), filled, bar.height());
    painter.fillRect(filledRect, ToQColor(m_nColor));

    painter.setFont(m_font);
    painter.setPen(Qt::black);
    painter.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, m_sText);
    painter.setClipRect(filledRect);
    painter.setPen(Qt::white);
    painter.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, m_sText);
}
