#pragma once

#include "controls/CEspCurve.h"
#include "controls/CGraphMarker.h"
#include "controls/CJpegWriter.h"
#include "controls/CKlmElement.h"
#include "controls/CSpectrumRoi.h"
#include "controls/ColorRef.h"
#include "controls/EspRect.h"
#include "exchange/CFileArray.h"
#include "exchange/CInterfaceColorItem.h"
#include "exchange/CKlmMarker.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CEspOwner;
class QAction;
class QLineEdit;
class QMenu;
class QPainter;
class QTabBar;

// The spectrum display: one spectrum per measurement mode, an optional contour (overlay) per mode,
// regions of interest, KLM element markers, point markers and an energy cursor. Screen, printer,
// clipboard and report pictures all go through Draw. Channels of the working curve convert to
// energies by E = (channel + 0.5) x gain + zero (the channel's centre).
class CEsp : public QWidget {
    Q_OBJECT
public:
    // The colour schemes of Draw.
    enum class Scheme { Screen, Print, ColourPicture };

    // Command ids of the context menu (and the keys that share them).
    enum Command : int {
        IdKlmAddAuto = 32863,
        IdKlmAddK = 32864,
        IdKlmAddL = 32865,
        IdKlmAddM = 32866,
        IdDelete = 1792,
        IdKlmDeleteAll = 1835,
        IdCopySpectrumToOverlay = 1804,
        IdSwapSpectrumOverlay = 1793,
        IdShowOverlay = 32958,
        IdHideOverlay = 1797,
        IdAutoScale = 1782,
        IdAutoScaleX = 1779,
        IdAutoScaleY = 1780,
        IdStretchX = 1783,
        IdStretchY = 1784,
        IdCompressX = 1785,
        IdCompressY = 1786,
        IdNormalisePeak = 32872,
        IdNormalisePoint = 32873,
        IdSubtractOverlay = 32936,
        IdAddOverlay = 32937,
        IdAttachOverlay = 32961,
        IdDeleteMode = 32962,
        IdConditionsFromSpectrum = 32874,
        IdConditionsToSpectrum = 32875,
        IdLogarithmic = 1803,
        IdBipolar = 1802,
        IdEnergyReadout = 32854,
        IdCopy = 1834,
        IdAddRoiHint = 1787,
        IdRemoveAllRois = 1799,
    };

    static constexpr int kTabStripId = 4102;
    static constexpr int kLabelEditorId = 125;
    static constexpr int kPictureWidth = 1280;
    static constexpr int kPictureHeight = 640;
    static constexpr int kMaxChannels = 65536;  // longest working curve a rebinning may produce
    static constexpr double kGridKeV = 0.01;    // width of a display channel after rebinning

    explicit CEsp(QWidget* parent = nullptr);
    ~CEsp() override;
    CEsp(const CEsp&) = delete;
    CEsp& operator=(const CEsp&) = delete;

    void SetOwner(CEspOwner* owner) { m_pOwner = owner; }

    // --- model (curve sets and the working curve) ---
    void SetData(int count, const double* values, bool autoFitY);
    void SetSpectrumCount(int n);
    void SetSpectrumName(int i, const QString& name);
    bool SetSpectrum(int i, int count, const double* values, double zero, double gain, double quadratic,
                     const QString& name);
    void SetOverlayCount(int n);
    void SetOverlayName(int i, const QString& name);
    bool SetOverlay(int i, int count, const double* values, double zero, double gain, double quadratic,
                    const QString& name);
    void AddSpectrum(int count, const double* values, const QString& name);
    void SetSpectrumData(int i, int count, const double* values, bool autoFitY);
    void MakeEmptySpectra(int n);
    int GetSpectrumCount() const { return static_cast<int>(m_spectra.size()); }
    int GetOverlayCount() const { return static_cast<int>(m_overlays.size()); }
    int GetSpectrum(int i, int n, double* out, QString* name) const;
    int GetOverlay(int i, int n, double* out, QString* name) const;
    int GetSpectrumSize(int i) const;
    QString GetSpectrumName(int i) const;
    QString GetOverlayName(int i) const;
    int GetCurrentMode() const { return m_nCurrentMode; }
    void SelectMode(int i);

    // --- conversions ---
    virtual void OnRoiListChanged();
    virtual int EnergyToChannel(double keV) const;
    virtual double ChannelToEnergy(int channel) const;
    // -1 off the curve (left of channel 0 or beyond the last channel).
    virtual int PixelToChannel(int x) const;
    virtual int ChannelToPixel(int channel) const;
    int ValueToY(double value) const;
    double YToValue(int y) const;

    // --- scales ---
    void AutoScale();
    void AutoScaleX();
    void AutoScaleY();
    void FitYScale();
    // A spectrum set arrived (a measurement, an archive, a calculation): FitYScale, unless the
    // operator has zoomed Y himself since the last automatic fit (Y, keypad 0, L or the menu's).
    void FitArrivedSpectrum();
    bool IsOperatorYScale() const { return m_bOperatorYScale; }
    void SetXScale(double pixelsPerChannel);
    void SetYScale(double scale);
    void SetFirstChannel(int channel);

    // --- settings and state the owners set ---
    void SetEnergyScale(double zero, double gain);
    void SetReadout(const QString& text);
    void SetCaption(const QString& text);
    void SetCountRate(bool on) { m_bCountRate = on; }
    void SetBipolar(bool on);
    void SetLogarithmic(bool on);
    void SetDrawEnabled(bool on) { m_bDrawEnabled = on; }
    void UpdateTabs(bool erase);
    void LoadSettings();
    // The colours of the six kinds where "CInterfaceColorArray" holds no record of that kind.
    static std::array<ColorRef, 6> OwnColours();
    // The colour file the display reads ("CInterfaceColorArray" once the owner names it).
    CFileArray<CInterfaceColorItem>& ColourSettings() { return m_settings; }
    void ApplyColour(int kind, ColorRef colour);
    ColorRef Colour(int kind) const;

    // --- drawing and pictures ---
    void Draw(QPainter& painter, const QRect& outer, Scheme scheme);
    // Draws on another device (a printed page, a picture) and keeps the screen's zoom as it was.
    void DrawAside(QPainter& painter, const QRect& outerRect, Scheme scheme);
    QImage RenderPicture(Scheme scheme);  // a 1280 x 640 picture; the screen's view is kept
    void CopyToClipboard();
    // One picture per mode, "Spectrum0%d.jpg" with the mode number from 1, into folder. Stops at the
    // first picture that cannot be written and reports its status.
    CJpegWriter::Status SaveJpeg(const QString& folder, bool colour);

    // --- regions and markers ---
    void AddRoi(const QString& name, double lowerKeV, double upperKeV, int mode = -1);
    void AddRoiByChannels(const QString& name, int lowerChannel, int upperChannel, int mode = -1);
    void RemoveAllRois();
    void SetKlmElement(CKlmMarker& marker, int slot, int z, bool broadcast);
    void RemoveAllKlm();
    void ToggleKlmElement(const QString& symbol);
    void UpdatePositions();
    void UpdateRoiMap();
    int FindNearestElement(double keV, int fromLine, int toLine) const;
    int FindElementByLine(double keV, int line) const;
    QString RoiLabel(int roi) const;
    std::vector<CSpectrumRoi>& Rois() { return m_rois; }
    std::vector<CKlmMarker>& KlmMarkers() { return m_klm; }
    std::vector<CGraphMarker>& PointMarkers() { return m_markers; }
    const std::vector<int>& RoiMap() const { return m_roiMap; }
    int SelectedRoi() const { return m_nSelRoi; }
    int CurrentKlm() const { return m_nCurKlm; }
    static QString KlmLineName(int line);

    // --- input ---
    void RunCommand(int id);
    // The command a key runs with the modifiers held; 0 for none.
    static int KeyCommand(int key, bool ctrl, bool keypad);
    QMenu* ContextMenu() const { return m_pMenu; }
    void UpdateMenu();  // enabled states and check marks, as before the menu opens
    std::int32_t OnSetCurrentKlm(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnSelectedRoiChanged(std::int32_t wParam, std::int32_t lParam);

    // --- read-outs for owners and tests ---
    int ChannelCount() const { return static_cast<int>(m_work.size()); }
    // The smallest X scale allowed on a plot of that width.
    double MinPixPerCh(int plotWidth) const;
    const std::vector<double>& WorkingValues() const { return m_work; }
    double Zero() const { return m_dZero; }
    double Gain() const { return m_dGain; }
    int FirstChannel() const { return m_nFirst; }
    double PixelsPerChannel() const { return m_dPixPerCh; }
    double YScale() const { return m_dYScale; }
    int Baseline() const { return m_nBaseline; }
    EspRect PlotRect() const { return m_plot; }
    bool IsBipolar() const { return m_bBipolar; }
    bool IsLogarithmic() const { return m_bLog; }
    bool IsEnergyReadout() const { return m_bEnergyReadout; }
    int EnergyCursorX() const { return m_nCursorX; }
    QString Caption() const { return m_strCaption; }
    QString Readout() const { return m_strReadout; }
    QString HoverLabel() const { return m_strHover; }
    QString XLabelFormat() const { return m_strXFormat; }
    double XTickStep() const { return m_dXStep; }
    double YTickStep() const { return m_dYStep; }
    std::vector<QString> LastLabels() const { return m_drawnLabels; }  // texts of the last Draw
    // A text of the last Draw: its box in the device's pixels and the font it was written in.
    struct DrawnText {
        QString text;
        QRect box;
        QFont font;
        bool klm = false;  // a line marker's label
    };
    const std::vector<DrawnText>& LastTexts() const { return m_drawnTexts; }
    // Room for the axis titles beside and under a plot that shows them whole.
    QSize minimumSizeHint() const override;
    QTabBar* TabStrip() const { return m_pTabs; }
    QLineEdit* LabelEditor() const { return m_pEditor; }
    int TabHeight() const;
    // The strip under the plot where a drag zooms X and a double click sets the energy cursor.
    EspRect AxisStrip() const { return m_axisStrip; }
    EspRect CaptionStrip() const { return m_captionStrip; }

    static QString FormatYLabel(double t, double step, bool logarithmic);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct ViewState {
        double pixPerCh;
        double yScale;
        int first;
        std::optional<EspRect> prevOuter;
        EspRect plot;
        std::vector<int> widths;
        std::vector<int> prefix;
        int baseline;
        int heightAbove;
    };
    struct Hover {
        int marker = -1;
        int klmMarker = -1;
        int klmLine = -1;
        int lower = -1;
        int upper = -1;
        int body = -1;
        bool operator==(const Hover&) const = default;
    };

    void RebuildWidths();
    void SetWorking(std::vector<double> values);
    std::optional<std::vector<double>> Rebin(int count, const double* values, double zero, double gain,
                                             double quadratic) const;
    void RebuildTabs();
    void RebuildCaption();
    void Redraw();
    double LogRef(double m) const;
    int RawPixelToChannel(int x) const;
    int LastPlotChannel() const;
    int ColumnEnd(int channel) const;

    void ComputeTicks(const EspRect& outer, int h, int w);
    void DrawCaptionStrip(QPainter& painter, const EspRect& outer, int h, int w, Scheme scheme);
    void DrawSpectrum(QPainter& painter, const EspRect& plot, Scheme scheme);
    void DrawStepLine(QPainter& painter, const EspRect& plot, const std::vector<double>& values, int count);
    void DrawAxes(QPainter& painter, const EspRect& plot, int h, int w, Scheme scheme);
    void DrawKlm(QPainter& painter, const EspRect& plot, int h, Scheme scheme);
    void DrawText(QPainter& painter, const QRect& box, int flags, const QString& text, bool klm = false);
    // The labels of the line markers, each clear of the others: the hovered and current first, then
    // the stronger lines; a label that finds no free place under the plot's top is left out.
    void DrawKlmLabels(QPainter& painter, const EspRect& plot, int h, const QColor& normal, const QColor& highlight);
    QString YTitle() const;
    static QFont AxisFont();
    QColor WindowBackground(Scheme scheme) const;
    ViewState SaveView() const;
    void RestoreView(const ViewState& view);

    void MarkRoi(int roi);
    void Broadcast(unsigned msg, std::int32_t wParam, int mask);
    void AddKlmNearest(int fromLine, int toLine, bool autoLines);
    void DeleteHovered();
    void NormaliseOverlay(bool atPeak);
    bool CheckModes();
    void CloseLabelEditor();
    void OpenLabelEditor(int marker);
    void UpdateHover(int x, int y);
    void Drag(int x, int y);
    void UpdateReadout(int x, int y);
    void BuildMenu();
    void CopySpectrumToOverlay();
    void SwapSpectrumOverlay();

    CEspOwner* m_pOwner = nullptr;

    std::vector<CEspCurve> m_spectra;
    std::vector<QString> m_spectrumNames;
    std::vector<CEspCurve> m_overlays;
    std::vector<QString> m_overlayNames;
    std::vector<CEspCurve> m_hiddenOverlays;
    std::vector<QString> m_hiddenOverlayNames;
    int m_nCurrentMode = 0;

    std::vector<double> m_work;
    bool m_bCountChanged = false;
    bool m_bOperatorYScale = false;  // Y zoomed by drag or stretch/compress since the last AutoScaleY
    bool m_bFitPending = false;      // a spectrum arrived before the plot was laid out
    bool m_bHaveData = false;  // false before the first SetData
    std::vector<int> m_widths;
    std::vector<int> m_prefix;  // m_prefix[i]: sum of the widths of channels 0..i-1

    double m_dZero = 0.0;
    double m_dGain = 0.01;
    int m_nFirst = 0;
    double m_dPixPerCh = 1.0;
    double m_dYScale = 1.0;
    int m_nBaseline = 0;
    int m_nHeightAbove = 0;
    EspRect m_plot;
    std::optional<EspRect> m_prevOuter;
    EspRect m_axisStrip;
    EspRect m_captionStrip;

    bool m_bBipolar = false;
    bool m_bLog = false;
    bool m_bEnergyReadout = true;
    bool m_bCountRate = false;
    bool m_bDrawEnabled = false;
    bool m_bScreenDraw = false;  // Draw is painting the widget (the mouse strips follow it)
    int m_nCursorX = -1;

    double m_dXStep = 0.0;
    double m_dXOrigin = 0.0;
    double m_dYStep = 0.0;
    QString m_strXFormat = QStringLiteral("%4.2");
    std::vector<QString> m_drawnLabels;
    std::vector<DrawnText> m_drawnTexts;

    QString m_strCaption = QStringLiteral("Здесь будет имя спектра");
    QString m_strReadout;
    QString m_strHover;

    std::vector<CSpectrumRoi> m_rois;
    std::vector<int> m_roiMap;
    int m_nSelRoi = -1;

    std::vector<CKlmMarker> m_klm;
    int m_nCurKlm = 0;
    bool m_bAutoLines = false;
    std::vector<CGraphMarker> m_markers;
    Hover m_hover;
    bool m_bOverlayShown = false;  // "Показать" was the last of the two contour commands

    std::array<ColorRef, 6> m_colours{};
    CFileArray<CInterfaceColorItem> m_settings;

    QTabBar* m_pTabs = nullptr;
    QLineEdit* m_pEditor = nullptr;
    int m_nEditMarker = -1;
    QMenu* m_pMenu = nullptr;

    std::vector<std::unique_ptr<CKlmElement>> m_elements;  // Z 1..99 at index Z - 1
    CJpegWriter m_jpeg;

    QPoint m_lastPt;
    bool m_bButtonHeld = false;
    bool m_bAxisDrag = false;
};
