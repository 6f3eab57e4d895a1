#include "windows/CDeviceFilterDlg.h"

#include "windows/CFilterTargetGrid.h"

#include <QVBoxLayout>

CDeviceFilterDlg::CDeviceFilterDlg(QWidget* parent) : CDevicePage(QStringLiteral("Фильтр"), parent)
{
    m_pGrid = new CFilterTargetGrid(this);
    m_pGrid->setProperty("controlId", 1086);
    m_pGrid->setMinimumSize(360, 240);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pGrid);
    m_loadStatus = m_pGrid->Initialize();
    ReportLoad(m_pGrid->Filters(), m_loadStatus);
}

void CDeviceFilterDlg::SetFilterCount(int n)
{
    m_pGrid->SetCount(n);
}

int CDeviceFilterDlg::GetFilterCount() const
{
    return m_pGrid->GetCount();
}

std::optional<QString> CDeviceFilterDlg::Commit()
{
    m_pGrid->CloseEditors();
    return m_pGrid->Store();
}

IoStatus CDeviceFilterDlg::Save()
{
    if (!IsLoaded(m_loadStatus))
        return m_loadStatus;
    return Saved(m_pGrid->Filters(), m_pGrid->Filters().Save());
}
