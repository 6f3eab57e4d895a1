#pragma once

#include "exchange/CDetectorItem.h"
#include "exchange/CFileArray.h"
#include "windows/CDeviceRecordPage.h"

class QComboBox;

// "Детектор": the detectors of the spectrometer, records of "CDetectorArray".
class CDeviceDetectorDlg : public CDeviceRecordPage {
    Q_OBJECT
public:
    explicit CDeviceDetectorDlg(QWidget* parent = nullptr);

    void SetDetectorCount(int n) { SetCount(n); }
    int GetDetectorCount() const { return GetCount(); }
    IoStatus LoadStatus() const { return m_loadStatus; }
    const CFileArray<CDetectorItem>& Detectors() const { return m_detectors; }
    QLineEdit* ElementEdit() const { return m_pElement; }
    QComboBox* DetectorTypeList() const { return m_pType; }

    IoStatus Save() override;

protected:
    int RecordCount() const override { return m_detectors.GetSize(); }
    void ResizeRecords(int n) override { m_detectors.SetSize(n); }
    void ShowRecord(int i) override;
    std::optional<QString> StoreRecord(int i) override;

private:
    CFileArray<CDetectorItem> m_detectors;
    IoStatus m_loadStatus = IoStatus::Ok;
    QComboBox* m_pType = nullptr;
    QLineEdit* m_pElement = nullptr;
    std::vector<NumberField<CDetectorItem>> m_fields;
};
