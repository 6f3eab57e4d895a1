#pragma once

#include "controls/CGrid.h"
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/IoStatus.h"

#include <optional>

// The filters and secondary targets of the spectrometer, one row each: number, material, thickness in mm.
// Owns "CFiltersAndTargetsArray".
class CFilterTargetGrid : public CGrid {
    Q_OBJECT
public:
    static constexpr int kMaxFilters = 100;

    explicit CFilterTargetGrid(QWidget* parent = nullptr);

    // Loads the file (an empty one gives one record) and fills the rows.
    IoStatus Initialize();
    void SetCount(int n);
    int GetCount() const { return m_nCount; }
    void Fill();
    // The rows into the array, all or nothing; a material that names no element or a thickness that is
    // not a number >= 0 is refused with the field's text.
    std::optional<QString> Store();
    CFileArray<CFiltersAndTargetsItem>& Filters() { return m_filters; }

protected:
    void OnCellChanged(int row, int col, QString& text) override;

private:
    CFileArray<CFiltersAndTargetsItem> m_filters;
    int m_nCount = 0;
};
