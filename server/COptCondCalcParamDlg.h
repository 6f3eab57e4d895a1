#pragma once

#include "exchange/CFileArray.h"
#include "exchange/COptCondCalcParamItem.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Оптимальные условия": the operator's atmosphere, measurement time and fixed-time choice for the
// optimal-conditions request, kept as record 0 of "COptCondCalcParamItem".
class COptCondCalcParamDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IdAtmosphere = 1017;
    static constexpr int IdFixedTime = 1018;
    static constexpr int IdTime = 1019;

    explicit COptCondCalcParamDlg(QWidget* parent = nullptr);

    void OnInitDialog();
    void OnFixedTime();
    void OnOK();

    int Atmosphere() const { return m_nAtmosphere; }
    int Time() const { return m_nTime; }
    int FixedTimeState() const { return m_nFixedTime; }

    QComboBox* AtmosphereBox() const { return m_pAtmosphere; }
    QCheckBox* FixedTimeBox() const { return m_pFixedTime; }
    QLineEdit* TimeEdit() const { return m_pTime; }
    QPushButton* OkButton() const { return m_pOk; }

private:
    // The controls' values into the members; false (with the message shown) for a time that is not
    // an integer.
    bool TakeControls();

    CFileArray<COptCondCalcParamItem> m_file;
    QComboBox* m_pAtmosphere = nullptr;
    QCheckBox* m_pFixedTime = nullptr;
    QLineEdit* m_pTime = nullptr;
    QPushButton* m_pOk = nullptr;
    int m_nFixedTime = 0;
    int m_nTime = 0;
    int m_nAtmosphere = 0;
};
