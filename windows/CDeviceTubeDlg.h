#pragma once

#include "exchange/CFileArray.h"
#include "exchange/CTubeItem.h"
#include "windows/CDeviceRecordPage.h"

class QComboBox;

// "Трубки": the X-ray tubes of the spectrometer, records of "CTubeArray".
class CDeviceTubeDlg : public CDeviceRecordPage {
    Q_OBJECT
public:
    explicit CDeviceTubeDlg(QWidget* parent = nullptr);

    void SetTubeCount(int n) { SetCount(n); }
    int GetTubeCount() const { return GetCount(); }
    IoStatus LoadStatus() const { return m_loadStatus; }
    const CFileArray<CTubeItem>& Tubes() const { return m_tubes; }
    QLineEdit* AnodeEdit() const { return m_pAnode; }
    QComboBox* TubeTypeList() const { return m_pTubeType; }
    QComboBox* AnodeTypeList() const { return m_pAnodeType; }

    IoStatus Save() override;

protected:
    int RecordCount() const override { return m_tubes.GetSize(); }
    void ResizeRecords(int n) override { m_tubes.SetSize(n); }
    void ShowRecord(int i) override;
    std::optional<QString> StoreRecord(int i) override;

private:
    CFileArray<CTubeItem> m_tubes;
    IoStatus m_loadStatus = IoStatus::Ok;
    QComboBox* m_pTubeType = nullptr;
    QComboBox* m_pAnodeType = nullptr;
    QLineEdit* m_pAnode = nullptr;
    std::vector<NumberField<CTubeItem>> m_fields;
};
