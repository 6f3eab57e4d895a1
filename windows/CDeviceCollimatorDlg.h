#pragma once

#include "exchange/CCollimatorItem.h"
#include "exchange/CFileArray.h"
#include "windows/CDeviceRecordPage.h"

class CCollimatorGrid;
class QComboBox;

// "Коллиматор": collimators and capillary lenses, records of "CCollimatorArray". Each change of a lens
// field saves the file and asks the calculation server for the transmission tables; its answer reloads them.
class CDeviceCollimatorDlg : public CDeviceRecordPage {
    Q_OBJECT
public:
    explicit CDeviceCollimatorDlg(QWidget* parent = nullptr);

    void SetCollimatorCount(int n) { SetCount(n); }
    int GetCollimatorCount() const { return GetCount(); }
    IoStatus LoadStatus() const { return m_loadStatus; }
    const CFileArray<CCollimatorItem>& Collimators() const { return m_collimators; }
    QComboBox* TypeList() const { return m_pType; }
    CCollimatorGrid* Grid() const { return m_pGrid; }

    std::optional<QString> Commit() override;
    IoStatus Save() override;

protected:
    int RecordCount() const override { return m_collimators.GetSize(); }
    void ResizeRecords(int n) override { m_collimators.SetSize(n); }
    void ShowRecord(int i) override;
    std::optional<QString> StoreRecord(int i) override;

private:
    void OnLensEdited();
    void OnTransmissionDone();

    CFileArray<CCollimatorItem> m_collimators;
    IoStatus m_loadStatus = IoStatus::Ok;
    QComboBox* m_pType = nullptr;
    CCollimatorGrid* m_pGrid = nullptr;
    std::vector<NumberField<CCollimatorItem>> m_fields;
    bool m_bShowing = false;
};
