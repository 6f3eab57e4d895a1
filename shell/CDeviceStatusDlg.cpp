#include "shell/CDeviceStatusDlg.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "platform/bus/BusReceivers.h"
#include "platform/Cp1251.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// "%.0f" of v - 0.5 rounds halves to even (31.0 kV would show 30): the whole part is what was meant.
QString WholePart(double v) { return QString::asprintf("%.0f", std::trunc(v)); }

}  // namespace

CDeviceStatusDlg::CDeviceStatusDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Состояние прибора"));
    m_filters.SetName(SharedFileNames::kFiltersAndTargetsArray);
    m_filters.Load();
    m_status.SetName(SharedFileNames::kDeviceStatusFileArray);

    const char* labels[kControls.size()] = {
        "Напряжение (кВ):",      "Ток (µA):",          "Фильтр :",          "Реальное время (сек):",
        "Живое время (сек):",    "Скорость счета (In):", "Скорость счета (Out):", "Детектор HV (В):",
        "Мертвое время (%):",    "Температура детектора, K:", "Температура масла трубки"};
    auto* group = new QGroupBox(QStringLiteral("Режимы измерения"), this);
    auto* grid = new QGridLayout(group);
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), group), static_cast<int>(i), 0);
        m_values[i] = new QLabel(QStringLiteral("0"), group);
        m_values[i]->setObjectName(QString::number(kControls[i]));
        m_values[i]->setMinimumWidth(120);
        grid->addWidget(m_values[i], static_cast<int>(i), 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);

    BusReceivers::Handle(this, tqLoadDeviceStatusMsg, [this](std::int32_t, std::int32_t) {
        Refresh();
        return 0;
    });
    // A Qt timer never queues a second tick behind an unhandled one, so requests do not pile up.
    m_timer = new QTimer(this);
    m_timer->setInterval(kPeriodMs);
    connect(m_timer, &QTimer::timeout, this, &CDeviceStatusDlg::RequestStatus);
    m_timer->start();
}

CDeviceStatusDlg::~CDeviceStatusDlg()
{
    m_timer->stop();
}

bool CDeviceStatusDlg::IsRequesting() const
{
    return m_timer->isActive();
}

void CDeviceStatusDlg::RequestStatus()
{
    CPostOffice().PostToAll(tqSaveDeviceStatusMsg, 0, 0, false, 15);
}

QString CDeviceStatusDlg::FilterText(int position) const
{
    // Position 1 is "no filter"; position k + 2 is filter record k + 1. One past the last record is "Нет"
    // too, not record 0 by the array's fallback.
    const int n = m_filters.GetSize();
    const long long p = static_cast<long long>(position) - 2;
    if (p < 0 || p + 1 >= n)
        return QStringLiteral("Нет");
    const CFiltersAndTargetsItem& filter = m_filters[static_cast<int>(p) + 1];
    return QString::fromStdString(Cp1251::ToUtf8(filter.GetMaterial())) +
           QString::asprintf(":%5.3f", filter.m_dThickness);
}

void CDeviceStatusDlg::Refresh()
{
    if (!IsLoaded(m_status.Load()) || m_status.GetSize() < 1)
        return;  // a busy file keeps the last shown values rather than a default record's
    const CDeviceStatusItem& s = m_status[0];
    const QString texts[kControls.size()] = {
        WholePart(s.m_dVoltage),
        WholePart(s.m_dCurrent),
        FilterText(s.m_nFilter),
        QString::asprintf("%.1f", s.m_dRealTime),
        QString::asprintf("%.1f", s.m_dLiveTime),
        QString::asprintf("%.0f", s.m_dInputRate),
        QString::asprintf("%.0f", s.m_dOutputRate),
        QString::asprintf("%.0f", s.m_dDetectorHV),
        QString::asprintf("%.1f", s.m_dDeadTime),
        QString::asprintf("%.1f ", s.m_dDetectorTemp) +
            (s.m_bDetectorReady ? QStringLiteral("Готов") : QStringLiteral("Не готов")),
        QString::asprintf("%.0f", s.m_dTubeOilTemp)};
    for (std::size_t i = 0; i < kControls.size(); ++i)
        m_values[i]->setText(texts[i]);
}

QString CDeviceStatusDlg::Text(int control) const
{
    for (std::size_t i = 0; i < kControls.size(); ++i)
        if (kControls[i] == control)
            return m_values[i]->text();
    return {};
}
