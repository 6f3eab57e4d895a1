#pragma once

#include "exchange/CDeviceStatusItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QTimer;

// "Состояние прибора": the device's live state, asked for twice a second and shown each time the device
// program has written it. Modeless; OK only hides it, so it keeps refreshing while the program runs.
class CDeviceStatusDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 500;
    // The value texts in the order of their controls 1039, 1041, 1048, 1043, 1054, 1046, 1045, 1115,
    // 1056, 1117, 1118.
    static constexpr std::array<int, 11> kControls = {1039, 1041, 1048, 1043, 1054, 1046, 1045, 1115, 1056, 1117, 1118};

    explicit CDeviceStatusDlg(QWidget* parent = nullptr);
    ~CDeviceStatusDlg() override;

    void Refresh();
    // The text of a value control; empty for an unknown id.
    QString Text(int control) const;
    bool IsRequesting() const;
    // The filter text for a status filter position: "Нет" outside the filter records.
    QString FilterText(int position) const;

private:
    void RequestStatus();

    CFileArray<CFiltersAndTargetsItem> m_filters;
    CFileArray<CDeviceStatusItem> m_status;
    std::array<QLabel*, kControls.size()> m_values{};
    QTimer* m_timer = nullptr;
};
