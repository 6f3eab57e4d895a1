#pragma once

#include "windows/CDevicePage.h"

#include <array>

class CDeviceCollimatorDlg;
class CDeviceDetectorDlg;
class CDeviceFilterDlg;
class CDeviceTubeDlg;
class QComboBox;
class QFileDialog;

// "Общие": the device model, the paths of the device and calculation programs, and how many tubes,
// detectors, filters, collimators and sample positions the spectrometer has. The component counts live
// in their pages; the rest in configuration record 0.
class CDeviceMainDlg : public CDevicePage {
    Q_OBJECT
public:
    enum Count { Tubes, Detectors, Filters, Collimators, Positions, CountKinds };
    struct CountRange {
        int lo;
        int hi;
    };
    static constexpr std::array<CountRange, CountKinds> kRanges = {{{1, 100}, {1, 100}, {0, 100}, {0, 100}, {0, 100}}};

    // Given the current path, returns the chosen one (empty when the choice is cancelled).
    using PathChooser = std::function<QString(const QString& current)>;

    CDeviceMainDlg(CDeviceTubeDlg* tubes, CDeviceDetectorDlg* detectors, CDeviceFilterDlg* filters,
                   CDeviceCollimatorDlg* collimators, QWidget* parent = nullptr);

    QComboBox* ModelList() const { return m_pModel; }
    QLineEdit* DeviceProgramEdit() const { return m_pDevicePath; }
    QLineEdit* MathProgramEdit() const { return m_pMathPath; }
    QLineEdit* CountEdit(Count c) const { return m_counts[c]; }
    int SpinPosition(Count c) const { return m_spin[c]; }
    // The spin arrow: position + delta, never below 1.
    void SpinDelta(Count c, int delta);
    void SetPathChooser(PathChooser chooser) { m_chooser = std::move(chooser); }
    void BrowseDeviceProgram();
    void BrowseMathProgram();

    std::optional<QString> Commit() override;
    IoStatus Save() override;

private:
    void OnCountTyped(Count c);
    void SetPageCount(Count c, int n);
    int PageCount(Count c) const;
    QLineEdit* AddCount(class QFormLayout* form, Count c, const QString& label, int editId);
    static bool FitsRecord(const QString& path);

    CDeviceTubeDlg* m_pTubes;
    CDeviceDetectorDlg* m_pDetectors;
    CDeviceFilterDlg* m_pFilters;
    CDeviceCollimatorDlg* m_pCollimators;
    QComboBox* m_pModel = nullptr;
    QLineEdit* m_pDevicePath = nullptr;
    QLineEdit* m_pMathPath = nullptr;
    std::array<QLineEdit*, CountKinds> m_counts{};
    std::array<QString, CountKinds> m_labels{};
    std::array<int, CountKinds> m_spin{};
    int m_nPositions = 1;
    IoStatus m_loadStatus = IoStatus::Ok;
    PathChooser m_chooser;
    // What OK writes into configuration record 0.
    int m_nModel = 0;
    std::string m_devicePath;
    std::string m_mathPath;
};
