#pragma once

#include "exchange/IoStatus.h"
#include "windows/CDevicePage.h"

class CMatrixGrid;
class QCheckBox;
class QLineEdit;

// "Спектр": normalisation to the measuring time, the channel window and the energy calibration
// E = zero + linear * ch + quadratic * ch^2 (keV) of configuration record 0, and the calibration peaks from
// which the calculation server fits it.
class CDeviceSpectrumDlg : public CDevicePage {
    Q_OBJECT
public:
    explicit CDeviceSpectrumDlg(QWidget* parent = nullptr);

    QCheckBox* NormaliseBox() const { return m_pNormalise; }
    QLineEdit* LowerEdit() const { return m_pLower; }
    QLineEdit* UpperEdit() const { return m_pUpper; }
    QLineEdit* ZeroEdit() const { return m_pZero; }
    QLineEdit* LinearEdit() const { return m_pLinear; }
    QLineEdit* QuadraticEdit() const { return m_pQuadratic; }
    CMatrixGrid* Grid() const { return m_pGrid; }
    bool IsChanged() const { return m_bChanged; }
    IoStatus LoadStatus() const { return m_loadStatus; }

    std::optional<QString> Commit() override;
    IoStatus Save() override;

public slots:
    void OnCalibrateBySpectrum();
    void OnCalibrateByTable();
    void OnNormaliseChanged();

private:
    struct Values {
        bool normalise = false;
        int lower = 0;
        int upper = 2048;
        double zero = 0.0;
        double linear = 0.0;
        double quadratic = 0.0;
    };
    void ShowCoefficients(double zero, double linear, double quadratic);
    void OnCalibrationDone();

    QCheckBox* m_pNormalise = nullptr;
    QLineEdit* m_pLower = nullptr;
    QLineEdit* m_pUpper = nullptr;
    QLineEdit* m_pZero = nullptr;
    QLineEdit* m_pLinear = nullptr;
    QLineEdit* m_pQuadratic = nullptr;
    CMatrixGrid* m_pGrid = nullptr;
    Values m_committed;
    // Which coefficients the operator typed since they were last shown: only those are written, as the
    // shown texts are rounded ("%8.5f") and would round the stored calibration on every OK.
    bool m_bZeroEdited = false;
    bool m_bLinearEdited = false;
    bool m_bQuadraticEdited = false;
    bool m_bChanged = false;
    IoStatus m_loadStatus = IoStatus::Ok;
};
