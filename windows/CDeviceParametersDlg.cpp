#include "windows/CDeviceParametersDlg.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/ProgramTable.h"
#include "platform/Prompt.h"
#include "windows/CAccessCodeDlg.h"
#include "windows/CDeviceCollimatorDlg.h"
#include "windows/CDeviceDetectorDlg.h"
#include "windows/CDeviceFilterDlg.h"
#include "windows/CDeviceMainDlg.h"
#include "windows/CDeviceSpectrumDlg.h"
#include "windows/CDeviceTubeDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CDeviceParametersDlg::CDeviceParametersDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройка параметров прибора"));
    setModal(true);
    m_pTabs = new QTabWidget(this);
    // The component pages first: the main page reads and sets their counts.
    m_pTubes = new CDeviceTubeDlg(m_pTabs);
    m_pDetectors = new CDeviceDetectorDlg(m_pTabs);
    m_pFilters = new CDeviceFilterDlg(m_pTabs);
    m_pCollimators = new CDeviceCollimatorDlg(m_pTabs);
    m_pSpectrum = new CDeviceSpectrumDlg(m_pTabs);
    m_pMain = new CDeviceMainDlg(m_pTubes, m_pDetectors, m_pFilters, m_pCollimators, m_pTabs);
    m_pages = {m_pMain, m_pTubes, m_pDetectors, m_pFilters, m_pCollimators, m_pSpectrum};
    for (CDevicePage* page : m_pages)
        m_pTabs->addTab(page, page->Title());
    m_pTabs->setCurrentIndex(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDeviceParametersDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addWidget(buttons);
}

bool CDeviceParametersDlg::Open(QWidget* parent, const std::function<bool(std::string_view)>& ask)
{
    if (!ask("Изменить настройки параметров прибора?"))
        return false;
    CAccessCodeDlg code(parent);
    if (code.exec() != QDialog::Accepted)
        return false;
    CDeviceParametersDlg sheet(parent);
    return sheet.exec() == QDialog::Accepted;
}

void CDeviceParametersDlg::OnOK()
{
    // All entries first: a bad one on any page leaves every file as it was.
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (const std::optional<QString> refused = m_pages[i]->Commit()) {
            m_pTabs->setCurrentIndex(static_cast<int>(i));
            Prompt::Error(refused->toStdString());
            return;
        }
    }
    bool allSaved = true;
    for (CDevicePage* page : m_pages) {
        const IoStatus saved = page->Save();
        if (saved != IoStatus::Ok) {
            allSaved = false;
            Prompt::Error("Страница \"" + page->Title().toStdString() + "\" не сохранена: " + page->Failure() + ".");
        }
    }
    if (allSaved)
        CPostOffice().PostToAll(tqChangedDeviceConfigurationMsg, 0, 0, false, ProgramTable::AllPrograms);
    accept();
}
