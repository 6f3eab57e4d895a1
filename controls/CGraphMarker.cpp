/*
 * Draws a point marker as a cross with its label centred above it, black on a printer and
 * otherwise in the selected or normal colour, and gives a hit-test distance from a pixel. The
 * two-argument Draw works out from the painter's device whether it is printing.
 */
#include "controls/CGraphMarker.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>

void CGraphMarker::Draw(QPainter& painter, const QRect& clip) const
{
    Draw(painter, clip, IsPrinting(painter));
}

void CGraphMarker::Draw(QPainter& painter, const QRect& clip, bool printing) const
{
    // A marker outside the clip is skipped whole, label included.
    if (!clip.contains(m_nPixelX, m_nPixelY))
        return;
    const QColor colour = printing ? QColor(Qt::black) : ToQColor(m_bSelected ? m_nSelColor : m_nColor);
    // The cross's arms scale with the font's line height on this device, so printed crosses grow
    // with the printer's resolution.
    const int h = QFontMetrics(painter.font(), painter.device()).height();
    painter.save();
    painter.setPen(QPen(colour, 0));
    painter.drawLine(m_nPixelX + h / 2, m_nPixelY, m_nPixelX - h / 2, m_nPixelY);
    painter.drawLine(m_nPixelX, m_nPixelY + h / 2, m_nPixelX, m_nPixelY - h / 2);
    // The label's top is 4/3 of a line above the marker, centred on it.
    const int top = m_nPixelY - 4 * h / 3;
    const int width = QFontMetrics(painter.font(), painter.device()).horizontalAdvance(m_sLabel);
    painter.drawText(QRect(m_nPixelX - width / 2 - 1, top, width + 2, h), Qt::AlignCenter, m_sLabel);
    painter.restore();
}

std::int64_t CGraphMarker::Distance(int x, int y) const
{
    const std::int64_t dx = static_cast<std::int64_t>(x) - m_nPixelX;
    const std::int64_t dy = static_cast<std::int64_t>(y) - m_nPixelY;
    // Half the squared distance, truncated: dx 3, dy 4 gives 12.
    return (dy * dy + dx * dx) / 2;
}

bool CGraphMarker::IsPrinting(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    // A painter with no device counts as not printing.
    return device && device->devType() == QInternal::Printer;
}
