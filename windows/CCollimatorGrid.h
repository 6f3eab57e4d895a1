#pragma once

#include "controls/CGrid.h"
#include "exchange/CCollimatorItem.h"
#include "exchange/CFileArray.h"

#include <optional>

// The transmission table of one collimator or tabulated lens: 100 points of energy (keV) and transmission.
// Works on the collimator page's array.
class CCollimatorGrid : public CGrid {
    Q_OBJECT
public:
    explicit CCollimatorGrid(QWidget* parent = nullptr);

    void SetArray(CFileArray<CCollimatorItem>* collimators) { m_pCollimators = collimators; }
    // Stores the table into the collimator shown so far, then shows collimator i.
    void SwitchTo(int i);
    int Shown() const { return m_nShown; }
    void Fill();
    // All 100 rows into the shown collimator, or none of them when one is not a number >= 0.
    std::optional<QString> Store();

protected:
    void OnCellChanged(int row, int col, QString& text) override;

private:
    CFileArray<CCollimatorItem>* m_pCollimators = nullptr;
    int m_nShown = 0;
};
