#pragma once

#include "windows/CDevicePage.h"

class CFilterTargetGrid;

// "Фильтр": the filters and secondary targets, all in one grid over "CFiltersAndTargetsArray".
class CDeviceFilterDlg : public CDevicePage {
    Q_OBJECT
public:
    explicit CDeviceFilterDlg(QWidget* parent = nullptr);

    void SetFilterCount(int n);
    int GetFilterCount() const;
    IoStatus LoadStatus() const { return m_loadStatus; }
    CFilterTargetGrid* Grid() const { return m_pGrid; }

    std::optional<QString> Commit() override;
    IoStatus Save() override;

private:
    CFilterTargetGrid* m_pGrid = nullptr;
    IoStatus m_loadStatus = IoStatus::Ok;
};
