#include "windows/CDeviceRecordPage.h"

#include "platform/Prompt.h"

#include <QComboBox>
#include <QSignalBlocker>

CDeviceRecordPage::CDeviceRecordPage(const QString& title, const char* countError, QWidget* parent)
    : CDevicePage(title, parent), m_countError(countError)
{
    m_pNumberList = new QComboBox(this);
    connect(m_pNumberList, &QComboBox::currentIndexChanged, this, &CDeviceRecordPage::OnNumberChosen);
}

void CDeviceRecordPage::Start()
{
    if (RecordCount() == 0)
        ResizeRecords(1);
    RefillNumberList();
    m_nShown = 0;
    ShowRecord(0);
}

bool CDeviceRecordPage::SetCount(int n)
{
    if (n <= 0) {
        Prompt::Error(m_countError);
        return false;
    }
    ResizeRecords(n);
    RefillNumberList();
    if (m_nShown > n - 1)
        m_nShown = n - 1;
    {
        const QSignalBlocker blocker(m_pNumberList);
        m_pNumberList->setCurrentIndex(m_nShown);
    }
    ShowRecord(m_nShown);
    return true;
}

bool CDeviceRecordPage::ChooseRecord(int i)
{
    if (i < 0 || i >= RecordCount())
        return false;
    if (i != m_nShown) {
        if (const std::optional<QString> refused = StoreRecord(m_nShown)) {
            Prompt::Error(refused->toStdString());
            const QSignalBlocker blocker(m_pNumberList);
            m_pNumberList->setCurrentIndex(m_nShown);
            return false;
        }
        m_nShown = i;
    }
    {
        const QSignalBlocker blocker(m_pNumberList);
        m_pNumberList->setCurrentIndex(i);
    }
    ShowRecord(i);
    return true;
}

std::optional<QString> CDeviceRecordPage::Commit()
{
    return StoreRecord(m_nShown);
}

void CDeviceRecordPage::RefillNumberList()
{
    const QSignalBlocker blocker(m_pNumberList);
    m_pNumberList->clear();
    for (int i = 1; i <= RecordCount(); ++i)
        m_pNumberList->addItem(QString::asprintf("%d", i));
    m_pNumberList->setCurrentIndex(std::min(m_nShown, RecordCount() - 1));
}

void CDeviceRecordPage::OnNumberChosen(int index)
{
    if (index >= 0)
        ChooseRecord(index);
}
