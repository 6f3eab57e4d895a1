#include "windows/CDeviceTubeDlg.h"

#include "exchange/SharedFileNames.h"

#include <QComboBox>
#include <QFormLayout>

CDeviceTubeDlg::CDeviceTubeDlg(QWidget* parent)
    : CDeviceRecordPage(QStringLiteral("Трубки"), "CDeviceTubeDlg::SetTubeCount. nCount <= 0", parent)
{
    m_tubes.SetName(SharedFileNames::kTubeArray);
    m_loadStatus = m_tubes.Load();
    ReportLoad(m_tubes, m_loadStatus);

    auto* form = new QFormLayout(this);
    m_pNumberList->setProperty("controlId", 1091);
    form->addRow(QStringLiteral("Трубка № :"), m_pNumberList);
    m_pTubeType = new QComboBox(this);
    m_pTubeType->setProperty("controlId", 1084);
    m_pTubeType->addItems({QStringLiteral("Прямого возбуждения"), QStringLiteral("Вторичная мишень")});
    form->addRow(QStringLiteral("Тип трубки:"), m_pTubeType);
    m_pAnode = new QLineEdit(this);
    m_pAnode->setProperty("controlId", 1203);
    form->addRow(QStringLiteral("Элемент :"), m_pAnode);
    connect(m_pAnode, &QLineEdit::textEdited, this, [this](const QString& typed) {
        m_pAnode->setText(ElementEditText(typed));
        m_pAnode->end(false);
    });
    m_fields.push_back({AddNumberEdit(form, QStringLiteral("Угол отбора :"), 1209), QStringLiteral("Угол отбора :"),
                        &CTubeItem::m_dTakeOffAngle});
    m_fields.push_back({AddNumberEdit(form, QStringLiteral("Толщина :"), 1205), QStringLiteral("Толщина :"),
                        &CTubeItem::m_dAnodeThickness});
    m_fields.push_back({AddNumberEdit(form, QStringLiteral("Be окно :"), 1213), QStringLiteral("Be окно :"),
                        &CTubeItem::m_dBeWindow});
    m_pAnodeType = new QComboBox(this);
    m_pAnodeType->setProperty("controlId", 1207);
    m_pAnodeType->addItems({QStringLiteral("Зеркальный"), QStringLiteral("Прострельный")});
    form->addRow(QStringLiteral("Тип анода :"), m_pAnodeType);
    const struct {
        const char* label;
        int id;
        double CTubeItem::* member;
    } more[] = {
        {"Min. напряжение :", 1214, &CTubeItem::m_dMinVoltage},
        {"Max. напряжение :", 1215, &CTubeItem::m_dMaxVoltage},
        {"Min. ток :", 1216, &CTubeItem::m_dMinCurrent},
        {"Max ток :", 1217, &CTubeItem::m_dMaxCurrent},
        {"Max. мощность  :", 1218, &CTubeItem::m_dMaxPower},
        {"Расстояние трубка - проба :", 1219, &CTubeItem::m_dSampleDistance},
        {"Угол падения на пробу :", 1220, &CTubeItem::m_dIncidenceAngle},
    };
    for (const auto& f : more) {
        const QString label = QString::fromUtf8(f.label);
        m_fields.push_back({AddNumberEdit(form, label, f.id), label, f.member});
    }
    Start();
}

void CDeviceTubeDlg::ShowRecord(int i)
{
    const CTubeItem& tube = std::as_const(m_tubes)[i];
    m_pTubeType->setCurrentIndex(std::clamp(tube.m_nTubeType, 0, 1));
    m_pAnodeType->setCurrentIndex(std::clamp(tube.m_nAnodeType, 0, 1));
    m_pAnode->setText(QString::fromStdString(tube.GetAnode()));
    ShowFields(m_fields, tube);
}

std::optional<QString> CDeviceTubeDlg::StoreRecord(int i)
{
    // An anode that names no element would be taken for hydrogen by every calculation.
    const std::optional<std::string> anode = ElementSymbol(m_pAnode->text());
    if (!anode)
        return BadFieldText(QStringLiteral("Элемент :"));
    CTubeItem tube = std::as_const(m_tubes)[i];
    if (std::optional<QString> refused = ReadFields(m_fields, tube))
        return refused;
    tube.m_nTubeType = m_pTubeType->currentIndex();
    tube.m_nAnodeType = m_pAnodeType->currentIndex();
    tube.SetAnode(*anode);
    m_tubes[i] = tube;
    return std::nullopt;
}

IoStatus CDeviceTubeDlg::Save()
{
    if (!IsLoaded(m_loadStatus))
        return m_loadStatus;
    return Saved(m_tubes, m_tubes.Save());
}
