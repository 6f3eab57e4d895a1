#pragma once

#include "controls/CGraphicOwner.h"
#include "controls/CGraphicSeries.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;
class QRubberBand;

// The x-y graph of the regression window: a title, two axis captions, a grid with tick labels and
// the series of one chosen graphic out of several. The operator pans by dragging, zooms with a
// rubber band (Ctrl in, Shift out), the wheel, the keypad and a context menu, and sees a tool tip
// and optional labels for the calibration standard under the mouse.
class CGraphic : public QWidget {
    Q_OBJECT

public:
    static constexpr int kZoomInCommand = 32944;
    static constexpr int kZoomOutCommand = 32939;
    static constexpr int kShowAllCommand = 32941;
    static constexpr int kNearestPointCommand = 32942;
    static constexpr int kLabelsCommand = 32943;

    // A data window: the visible part of the data plane.
    struct Window {
        double minX = 0.0;
        double maxX = 10.0;
        double minY = 0.0;
        double maxY = 10.0;
    };

    // One axis as drawn: its tick step, first tick, label decimals and scale.
    struct Axis {
        double min = 0.0;
        double max = 0.0;
        double step = 1.0;
        double firstTick = 0.0;
        int decimals = 0;
        QString format;
        double pixelsPerUnit = 0.0;
        int tickCount = 0;
    };

    explicit CGraphic(QWidget* parent = nullptr);

    void SetGraphicCount(int count);
    int GetGraphicCount() const { return static_cast<int>(m_graphics.size()); }
    void SetSeriesCount(int graphic, int count);
    int GetSeriesCount(int graphic) const;
    void SetSeriesData(int graphic, int series, int size, const double* x, const double* y, int style,
                       ColorRef colour, const QString& name, bool redraw);
    const CGraphicSeries* Series(int graphic, int series) const;
    void SetCurrentGraphic(int index);
    // Shows the plot frame alone, no graphic (the owner has no graph for its selection).
    void ShowNoGraphic();
    int GetCurrentGraphic() const { return m_nCurrentGraphic; }
    void Redraw();
    void SetTitle(const QString& text);
    void SetAxisXCaption(const QString& text);
    void SetAxisYCaption(const QString& text);
    QString GetTitle() const { return m_sTitle; }
    QString GetAxisXCaption() const { return m_sAxisX; }
    QString GetAxisYCaption() const { return m_sAxisY; }
    // Makes the owner describe the standards under the mouse (tool tip and labels).
    void InitToolTip(CGraphicOwner* owner);

    void RunCommand(int id, QPoint at);
    void Zoom(double factor);
    void ZoomAt(double factor, QPoint at);
    void Pan(double dx, double dy);
    void ShowAll();

    Window GetWindow() const { return m_window; }
    void SetWindow(const Window& window);
    Window GetFullWindow() const;
    bool LabelsShown() const { return m_bShowLabels; }
    int GetMarkedPoint() const { return m_nMarkedPoint; }
    int GetPointUnderMouse() const { return m_nPointUnderMouse; }
    QString ToolTipText() const { return m_sToolTip; }

    // The plot area for the current size and font, and the axes over it (valid after a paint or
    // UpdateLayout).
    void UpdateLayout();
    QRect PlotRect() const { return m_plot; }
    Axis AxisX() const { return m_axisX; }
    Axis AxisY() const { return m_axisY; }
    QPoint DataToPixel(double x, double y) const;
    CGraphicPoint PixelToData(QPoint pixel) const;
    // The standard nearest to the pixel (-1 when none), within the hit distance or anywhere.
    int FindPoint(QPoint pixel, bool withinHitDistance) const;

    // Tick step and labels for a window of [min, max] over the given pixels, one interval per
    // pixelsPerInterval pixels. A range below 0.001 is widened by 0.0005 each side.
    static Axis ComputeAxis(double min, double max, int pixels, int pixelsPerInterval);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool HasCurrentGraphic() const;
    void DrawCaptions(QPainter& painter);
    void DrawGrid(QPainter& painter);
    void DrawSeries(QPainter& painter);
    QString PointLabel(int standard) const;
    QString PointToolTip(int standard) const;
    CGraphicPoint StandardPosition(int standard) const;
    void UpdatePointUnderMouse(QPoint pixel);
    void CentreOn(int standard);

    std::vector<std::vector<CGraphicSeries>> m_graphics;
    int m_nCurrentGraphic = -1;
    Window m_window;
    bool m_bRecomputeFull = false;
    QString m_sTitle = QStringLiteral("Regression Cu");
    QString m_sAxisX = QStringLiteral("Intencity, cps.");
    QString m_sAxisY = QStringLiteral("Concentration, %.");
    QRect m_plot;
    Axis m_axisX;
    Axis m_axisY;
    QPoint m_lastMouse;
    bool m_bDragging = false;
    bool m_bPanning = false;
    int m_nMarkedPoint = -1;
    int m_nPointUnderMouse = -1;
    bool m_bShowLabels = false;
    QString m_sToolTip;
    CGraphicOwner* m_pOwner = nullptr;
    QRubberBand* m_pBand = nullptr;
    QPoint m_bandOrigin;
    bool m_bBandZoomIn = true;
};
