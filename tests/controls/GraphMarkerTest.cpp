#include "controls/CGraphMarker.h"

#include "controls/TestArtefacts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <vector>

namespace {

QImage Blank()
{
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TEST(GraphMarkerTest, DrawsACrossAndItsLabelInsideTheClip)
{
    CGraphMarker marker;
    marker.m_sLabel = QStringLiteral("Fe Ka");
    marker.m_nColor = MakeColorRef(0, 128, 0);
    marker.m_nPixelX = 100;
    marker.m_nPixelY = 100;
    QImage image = Blank();
    {
        QPainter painter(&image);
        marker.Draw(painter, QRect(0, 0, 200, 150));
    }
    SaveArtefact(image, "graph_marker");
    const int h = QFontMetrics(QFont()).height();
    EXPECT_EQ(image.pixelColor(100 + h / 2 - 1, 100), QColor(0, 128, 0));
    EXPECT_EQ(image.pixelColor(100, 100 - h / 2 + 1), QColor(0, 128, 0));
    // Some label ink above the cross.
    bool ink = false;
    for (int y = 100 - 4 * h / 3; y < 100 - h / 3; ++y)
        for (int x = 80; x < 120; ++x)
            ink = ink || image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(ink);

    marker.m_bSelected = true;
    marker.m_nSelColor = MakeColorRef(255, 0, 0);
    QImage selected = Blank();
    {
        QPainter painter(&selected);
        marker.Draw(painter, QRect(0, 0, 200, 150));
    }
    EXPECT_EQ(selected.pixelColor(100 + 2, 100), QColor(255, 0, 0));
}

TEST(GraphMarkerTest, OutsideTheClipNothingIsDrawn)
{
    CGraphMarker marker;
    marker.m_nPixelX = 100; // on the clip's exclusive right edge
    marker.m_nPixelY = 50;
    QImage image = Blank();
    {
        QPainter painter(&image);
        marker.Draw(painter, QRect(0, 0, 100, 100));
    }
    EXPECT_EQ(image, Blank());
}

TEST(GraphMarkerTest, PrintedMarkersAreBlack)
{
    CGraphMarker marker;
    marker.m_nColor = MakeColorRef(0, 0, 255);
    marker.m_nPixelX = 60;
    marker.m_nPixelY = 60;
    QImage image = Blank();
    {
        QPainter painter(&image);
        EXPECT_FALSE(CGraphMarker::IsPrinting(painter));
        marker.Draw(painter, QRect(0, 0, 200, 150), true);
    }
    EXPECT_EQ(image.pixelColor(62, 60), QColor(Qt::black));

    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("marker.pdf")));
    QPainter painter(&printer);
    EXPECT_TRUE(CGraphMarker::IsPrinting(painter));
}

TEST(GraphMarkerTest, DistanceDoesNotWrapForFarMarkers)
{
    CGraphMarker far;
    far.m_nPixelX = 100000;
    far.m_nPixelY = 10;
    CGraphMarker near;
    near.m_nPixelX = 15;
    near.m_nPixelY = 10;
    EXPECT_EQ(near.Distance(10, 10), 12); // (25 + 0) / 2
    EXPECT_EQ(far.Distance(10, 10), (99990LL * 99990LL) / 2);
    // Picking the nearest as the display does.
    const std::vector<const CGraphMarker*> markers{&far, &near};
    const CGraphMarker* best = markers[0];
    for (const CGraphMarker* m : markers)
        if (m->Distance(10, 10) < best->Distance(10, 10))
            best = m;
    EXPECT_EQ(best, &near);
}

} // namespace
