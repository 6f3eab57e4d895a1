#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <string_view>

class CDeviceCollimatorDlg;
class CDeviceDetectorDlg;
class CDeviceFilterDlg;
class CDeviceMainDlg;
class CDevicePage;
class CDeviceSpectrumDlg;
class CDeviceTubeDlg;
class QTabWidget;

// "Настройка параметров прибора": the six pages of the device configuration. OK takes every page's
// entries first and refuses them all when one is bad; then every page writes its files, and only when all
// of them were written are the other programs told of the new configuration.
class CDeviceParametersDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageCount = 6;

    explicit CDeviceParametersDlg(QWidget* parent = nullptr);

    // The road of the menu command: the question (asked through `ask`), the access code, then the sheet.
    // True when the sheet ended with OK.
    static bool Open(QWidget* parent, const std::function<bool(std::string_view)>& ask);

    CDeviceMainDlg* MainPage() const { return m_pMain; }
    CDeviceTubeDlg* TubePage() const { return m_pTubes; }
    CDeviceDetectorDlg* DetectorPage() const { return m_pDetectors; }
    CDeviceFilterDlg* FilterPage() const { return m_pFilters; }
    CDeviceCollimatorDlg* CollimatorPage() const { return m_pCollimators; }
    CDeviceSpectrumDlg* SpectrumPage() const { return m_pSpectrum; }
    QTabWidget* Tabs() const { return m_pTabs; }

public slots:
    void OnOK();

private:
    QTabWidget* m_pTabs = nullptr;
    CDeviceTubeDlg* m_pTubes = nullptr;
    CDeviceDetectorDlg* m_pDetectors = nullptr;
    CDeviceFilterDlg* m_pFilters = nullptr;
    CDeviceCollimatorDlg* m_pCollimators = nullptr;
    CDeviceSpectrumDlg* m_pSpectrum = nullptr;
    CDeviceMainDlg* m_pMain = nullptr;
    std::array<CDevicePage*, kPageCount> m_pages{};
};
