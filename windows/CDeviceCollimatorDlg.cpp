#include "windows/CDeviceCollimatorDlg.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/ProgramTable.h"
#include "exchange/SharedFileNames.h"
#include "platform/bus/BusReceivers.h"
#include "windows/CCollimatorGrid.h"
#include "shell/CTellarixApp.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

struct FieldLayout {
    const char* label;
    int id;
    double CCollimatorItem::* member;
    bool lens;  // a change asks for the transmission tables again
};

} // namespace

CDeviceCollimatorDlg::CDeviceCollimatorDlg(QWidget* parent)
    : CDeviceRecordPage(QStringLiteral("Коллиматор"), "CDeviceCollimatorDlg::SetCollimatorCount. nCount <= 0",
                        parent)
{
    m_collimators.SetName(SharedFileNames::kCollimatorArray);
    m_loadStatus = m_collimators.Load();
    ReportLoad(m_collimators, m_loadStatus);

    auto* head = new QFormLayout;
    m_pNumberList->setProperty("controlId", 1081);
    head->addRow(QStringLiteral("Коллиматор № :"), m_pNumberList);
    m_pType = new QComboBox(this);
    m_pType->setProperty("controlId", 1087);
    m_pType->addItems({QStringLiteral("Простой"), QStringLiteral("Теория"), QStringLiteral("Эксперимент")});
    head->addRow(QStringLiteral("Тип коллиматора :"), m_pType);

    auto* simple = new QGroupBox(QStringLiteral("Простой"), this);
    auto* simpleForm = new QFormLayout(simple);
    auto* lens = new QGroupBox(QStringLiteral("Теоретическая линза"), this);
    auto* lensForm = new QFormLayout(lens);
    const FieldLayout layouts[] = {
        {"Диаметр :", 1210, &CCollimatorItem::m_dDiameter, false},
        {"Эксцентриситет :", 1211, &CCollimatorItem::m_dEccentricity, false},
        {"Фокус 1 :", 1097, &CCollimatorItem::m_dFocus1, true},
        {"Фокус 2 :", 1201, &CCollimatorItem::m_dFocus2, true},
        {"Длина линзы :", 1098, &CCollimatorItem::m_dLensLength, true},
        {"Плотность стекла :", 1202, &CCollimatorItem::m_dGlassDensity, true},
        {"Min. диаметр :", 1099, &CCollimatorItem::m_dMinDiameter, true},
        {"Max. диаметр :", 1204, &CCollimatorItem::m_dMaxDiameter, true},
        {"Диаметр канала :", 1206, &CCollimatorItem::m_dChannelDiameter, true},
        {"Шероховатость :", 1208, &CCollimatorItem::m_dRoughness, true},
    };
    for (const FieldLayout& layout : layouts) {
        const QString label = QString::fromUtf8(layout.label);
        QLineEdit* edit = AddNumberEdit(layout.lens ? lensForm : simpleForm, label, layout.id);
        m_fields.push_back({edit, label, layout.member});
        if (layout.lens)
            connect(edit, &QLineEdit::textChanged, this, &CDeviceCollimatorDlg::OnLensEdited);
    }

    auto* table = new QGroupBox(QStringLiteral("Табулированная линза"), this);
    auto* tableLayout = new QVBoxLayout(table);
    m_pGrid = new CCollimatorGrid(table);
    m_pGrid->setProperty("controlId", 1083);
    m_pGrid->setMinimumSize(340, 200);
    tableLayout->addWidget(m_pGrid);

    auto* left = new QVBoxLayout;
    left->addLayout(head);
    left->addWidget(simple);
    left->addWidget(lens);
    left->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(table, 1);

    BusReceivers::Handle(this, tqCalcTransmissionLensDoneMsg, [this](std::int32_t, std::int32_t) {
        OnTransmissionDone();
        return 0;
    });
    m_pGrid->SetArray(&m_collimators);
    Start();
}

void CDeviceCollimatorDlg::ShowRecord(int i)
{
    const CCollimatorItem& item = std::as_const(m_collimators)[i];
    m_bShowing = true;  // showing a record is no edit: it asks the server nothing
    m_pType->setCurrentIndex(std::clamp(item.m_nType, 0, 2));
    ShowFields(m_fields, item);
    m_bShowing = false;
    if (m_pGrid->Shown() != i)
        m_pGrid->SwitchTo(i);
    else
        m_pGrid->Fill();
}

std::optional<QString> CDeviceCollimatorDlg::StoreRecord(int i)
{
    CCollimatorItem item = std::as_const(m_collimators)[i];
    if (std::optional<QString> refused = ReadFields(m_fields, item))
        return refused;
    item.m_nType = m_pType->currentIndex();
    m_collimators[i] = item;
    return std::nullopt;
}

std::optional<QString> CDeviceCollimatorDlg::Commit()
{
    m_pGrid->CloseEditors();
    if (std::optional<QString> refused = StoreRecord(ShownIndex()))
        return refused;
    return m_pGrid->Store();
}

IoStatus CDeviceCollimatorDlg::Save()
{
    if (!IsLoaded(m_loadStatus))
        return m_loadStatus;
    return Saved(m_collimators, m_collimators.Save());
}

void CDeviceCollimatorDlg::OnLensEdited()
{
    if (m_bShowing)
        return;
    // A half-typed number is not sent: the server would compute with whatever was stored before.
    if (Commit() || Save() != IoStatus::Ok)
        return;
    CTellarixApp::AskServer("tqCalcTransmissionLensMsg", 0, 0, "tqCalcTransmissionLensDoneMsg");
}

void CDeviceCollimatorDlg::OnTransmissionDone()
{
    CFileArray<CCollimatorItem> computed;
    computed.SetName(SharedFileNames::kCollimatorArray);
    // A file that cannot be read now keeps what the page holds rather than emptying it.
    if (computed.Load() != IoStatus::Ok || computed.GetSize() == 0)
        return;
    for (int i = 0; i < std::min(computed.GetSize(), m_collimators.GetSize()); ++i)
        for (int k = 0; k < CCollimatorItem::kTablePoints; ++k) {
            m_collimators[i].m_dEnergy[k] = std::as_const(computed)[i].m_dEnergy[k];
            m_collimators[i].m_dTransmission[k] = std::as_const(computed)[i].m_dTransmission[k];
        }
    m_pGrid->Fill();
}
