#pragma once

#include "controls/CGrid.h"
#include "exchange/CDeviceStatusItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CMeasureConditionsItem.h"
#include "exchange/CTubeItem.h"

// The measurement bar's grid of the method's modes, one mode at a time, and of the conditions the device
// reports ("Текущие", read-only). Every typed number is clamped to its field's range, except voltage and
// current: those stay as typed, so the grid shows what will be measured, and the start refuses a value
// outside the tube's range.
class CMeasureConditionsGrid : public CGrid {
    Q_OBJECT
public:
    static constexpr int kMaxModes = 10;

    explicit CMeasureConditionsGrid(QWidget* parent = nullptr);

    void FillLists();
    void SetModes(int& nCount, const CMeasureConditionsItem* pModes);
    void GetModes(int& nCount, CMeasureConditionsItem* pModes);
    void SelectMode(int n);
    void AddMode();
    void DeleteMode();
    int GetModeCount() const { return m_nModeCount; }
    int GetCurrentMode() const { return m_nSelected; }
    bool IsShowingCurrent() const { return m_bShowCurrent; }
    void SetLocked(bool bLocked);
    const CMeasureConditionsItem& Mode(int n) const { return m_modes[std::clamp(n, 0, kMaxModes - 1)]; }
    const CMeasureConditionsItem& CurrentEntry() const { return m_current; }

    void OnDeviceStatus();
    void SetFilter(int w);
    void SetCollimator(int s);
    void SetVacuum(bool b);

    // Why the mode of index n (from 0) cannot be measured, naming the mode, the field and the tube's range;
    // empty when it can. Nothing is measured outside a described tube's voltage and current (0 included);
    // without a described tube any voltage and current above 0 are measured.
    QString Refusal(const CMeasureConditionsItem& mode, int n) const;

    // A typed number as an int within lo..hi, clamped while still a double (NaN gives lo).
    static int ClampToInt(double v, int lo, int hi);

    // Both columns and every row whole, in the grid's font.
    QSize minimumSizeHint() const override;

protected:
    void OnCellChanged(int row, int col, QString& text) override;
    void changeEvent(QEvent* event) override;

private:
    struct TubeRange {
        int minKV, maxKV, minUA, maxUA;
    };
    TubeRange RangeOf(int nTube) const;
    // Whether a mode's voltage (row 1) or current (row 2) lies within its tube's range.
    bool InTubeRange(const CMeasureConditionsItem& mode, int row) const;
    // Whether a mode asks more power (kV x µA) of its described tube than the tube's maximum; a tube
    // record without a maximum power bounds nothing.
    bool OverTubePower(const CMeasureConditionsItem& mode) const;
    void ReadMode();
    void Validate();
    void ShareCommonFields();
    void ShowMode();
    void MarkPower();
    void SetEditable(bool b);
    void PostCount() const;
    void FitColumns();
    int DropDownWidth(const QString& text) const;

    CFileArray<CTubeItem> m_tubes;
    CFileArray<CFiltersAndTargetsItem> m_filters;
    CFileArray<CDeviceStatusItem> m_status;
    CMeasureConditionsItem m_modes[kMaxModes + 1];
    CMeasureConditionsItem m_current;
    int m_nModeCount = 1;
    int m_nSelected = 0;
    int m_nTubeCount = 0;
    int m_nFilterCount = 0;
    bool m_bShowCurrent = false;
    bool m_bLocked = false;
};
