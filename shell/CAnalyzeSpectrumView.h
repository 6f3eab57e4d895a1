#pragma once

#include "controls/CEspOwner.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CDeviceStatusItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CKlmItem.h"
#include "exchange/CMeasureConditionsItem.h"
#include "physics/CSpectrumItem.h"
#include "shell/CView.h"

#include <QMap>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class CEsp;
class CMainFrame;
class CMeasureBar;
class CSpectrumArithmeticDlg;
class QAction;
class QPrinter;

// The lower pane of the Analysis window: the spectrum display over the shared spectrum and contour
// files, one record per measurement mode. It runs the spectrum processing commands, the contour
// arithmetic the display asks for, forwards measuring and calculation commands, keeps the KLM markers
// and prints the display. Every change is saved at once and announced; the view reloads on the
// announcement like every other window.
class CAnalyzeSpectrumView : public CView, public CEspOwner {
    Q_OBJECT
public:
    static constexpr int kChannels = CSpectrumItem::kChannels;
    static constexpr double kMinGain = 1e-5;  // keV per channel
    static constexpr double kMaxGain = 10.0;

    explicit CAnalyzeSpectrumView(QWidget* parent = nullptr);
    ~CAnalyzeSpectrumView() override;

    void OnInitialUpdate() override;

    // What the display asks of its owner.
    void ScaleOverlay(double factor) override;
    bool CheckOverlayModes() override;
    void SubtractOverlay() override;
    void AddOverlay() override;
    void AttachOverlay() override;
    void DeleteMode(int mode) override;

    int LoadSpectra();  // -1 when there is nothing to show
    int LoadOverlays();
    void ClearSpectra();
    void ClearOverlays();
    void LoadKlm();
    // Writes the element line marks when they changed since read or written; false when the write
    // failed (said with the file and the cause).
    bool SaveKlm();
    void SetOnline(int on);
    void ShowElementPane(bool show);
    bool ProjectOverlay(int mode, int n, const double* source, double* target) const;
    // One page: the display with the spectrum and contour captions above it; false when the printer
    // could not be started or finished.
    bool Print(QPrinter& printer);
    // The page on the system's default printer; without one the operator is told and nothing prints.
    void PrintOnDefaultPrinter();

    // Rebins contour channels onto the spectrum's channels, keeping the counts. False when either
    // energy scale is unusable.
    static bool Project(const CSpectrumItem& spectrum, const CSpectrumItem& overlay, int n, const double* source,
                        double* target);
    static QString MakeModeLabel(const QString& title, const CSpectrumItem& record);
    static bool IsGainUsable(double gain);
    // The channels of a record that hold data: the stored count limited to 0..2048.
    static int UsedChannels(const CSpectrumItem& record);
    // Spectrum and contour texts of a display caption "spectrum / contour".
    static std::pair<QString, QString> SplitCaption(const QString& caption);
    // The configuration record as this view uses it: out-of-range energy scales repaired in memory.
    static CConfigInfoItem Repaired(const CConfigInfoItem& config);

    CEsp* Display() const { return m_esp; }
    bool IsAutoConcentration() const { return m_bAutoConcentration; }
    bool IsWorkingOnline() const { return m_bWorkOnline; }
    CMainFrame* MainWindow() const { return m_mainWnd; }
    int CurrentMode() const { return m_nCurrentMode; }
    bool IsElementPaneShown() const { return m_bElementPane; }
    CSpectrumArithmeticDlg* ArithmeticDialog() const { return m_arithmetic.get(); }
    // Runs the delete-choice dialog; tests replace it (the dialog is modal).
    using ChoiceRunner = std::function<bool(class CDeleteElementsDlg&)>;
    void SetChoiceRunner(ChoiceRunner runner) { m_choiceRunner = std::move(runner); }

private:
    std::vector<int> MarkedElements() const;
    void RegisterCommands();
    void RegisterMessages();
    CMeasureBar* MeasureBar() const;
    CConfigInfoItem Config();
    bool ChangeConfig(const std::function<void(CConfigInfoItem&)>& change);
    bool LoadForChange(CFileArray<CSpectrumItem>& array);
    bool SaveChanged(CFileArray<CSpectrumItem>& array);
    bool CheckGains(const CFileArray<CSpectrumItem>& array);
    // Empties every mode of the file, which keeps the configured energy scale, and tells the others.
    void ClearModes(CFileArray<CSpectrumItem>& array, unsigned changedMsg);
    // The counts of a mode as the display shows them, per second of its counting time when perSecond.
    void FillShownCounts(const CSpectrumItem& mode, bool perSecond);
    int ProcessingWidth(const CSpectrumItem& mode0, double resolution) const;
    void Process(int id);
    void ReportResolution();
    void OverlayArithmetic(bool subtract);
    void SwapSpectrumOverlay();
    void CopySpectrumOverlay();
    void TakeOverEnergyCalibration();
    void OnShellWindow(std::int32_t token);
    void RunArithmetic();
    void RunDeleteChoice();
    void Post(unsigned msg, std::int32_t w, std::int32_t l, int mask) const;
    static void Message(std::string_view text, bool error = false);

    CFileArray<CSpectrumItem> m_spectrum;
    CFileArray<CSpectrumItem> m_overlay;
    CFileArray<CSpectrumItem> m_scratch;
    CFileArray<CKlmItem> m_klm;
    std::vector<int> m_keptKlm;  // the marks as last read or written
    CFileArray<CMeasureConditionsItem> m_conditions;
    CFileArray<CDeviceStatusItem> m_deviceStatus;
    CFileArray<CConfigInfoItem> m_config;
    CEsp* m_esp = nullptr;
    std::array<double, kChannels> m_buffer{};
    QPointer<CMainFrame> m_mainWnd;
    int m_nCurrentMode = 0;
    bool m_bElementPane = true;
    bool m_bAutoConcentration = false;
    bool m_bWorkOnline = false;

    std::unique_ptr<CSpectrumArithmeticDlg> m_arithmetic;
    ChoiceRunner m_choiceRunner;
};
