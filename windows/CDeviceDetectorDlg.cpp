#include "windows/CDeviceDetectorDlg.h"

#include "exchange/SharedFileNames.h"

#include <QComboBox>
#include <QFormLayout>

CDeviceDetectorDlg::CDeviceDetectorDlg(QWidget* parent)
    : CDeviceRecordPage(QStringLiteral("Детектор"), "CDeviceDetectorDlg::SetDetectorCount. nCount <= 0", parent)
{
    m_detectors.SetName(SharedFileNames::kDetectorArray);
    m_loadStatus = m_detectors.Load();
    ReportLoad(m_detectors, m_loadStatus);

    auto* form = new QFormLayout(this);
    m_pNumberList->setProperty("controlId", 1221);
    form->addRow(QStringLiteral("Детектор № :"), m_pNumberList);
    m_pType = new QComboBox(this);
    m_pType->setProperty("controlId", 1222);
    m_pType->addItems({QStringLiteral("Si(Li)"), QStringLiteral("SDD"), QStringLiteral("PiN")});
    form->addRow(QStringLiteral("Тип детектора :"), m_pType);
    m_pElement = new QLineEdit(this);
    m_pElement->setProperty("controlId", 1093);
    form->addRow(QStringLiteral("Элемент :"), m_pElement);
    connect(m_pElement, &QLineEdit::textEdited, this, [this](const QString& typed) {
        m_pElement->setText(ElementEditText(typed));
        m_pElement->end(false);
    });
    const struct {
        const char* label;
        int id;
        double CDetectorItem::* member;
    } fields[] = {
        {"Be окно :", 1095, &CDetectorItem::m_dBeWindow},
        {"Толщина :", 1089, &CDetectorItem::m_dThickness},
        {"Площадь :", 1096, &CDetectorItem::m_dArea},
        {"Мертвый слой :", 1097, &CDetectorItem::m_dDeadLayer},
        {"Энергия пика :", 1223, &CDetectorItem::m_dPeakEnergy},
        {"Разрешение пика :", 1224, &CDetectorItem::m_dPeakResolution},
        {"Скорость счета :", 1225, &CDetectorItem::m_dCountRate},
        {"Коэфф.  шельфа :", 1226, &CDetectorItem::m_dShelfCoeff},
        {"Sum пики :", 1137, &CDetectorItem::m_dSumPeaks},
        {"Спад хвоста :", 1228, &CDetectorItem::m_dTailDecay},
        {"Расстояние детектор - проба :", 1229, &CDetectorItem::m_dSampleDistance},
        {"Угол отбора с пробы :", 1212, &CDetectorItem::m_dTakeOffAngle},
    };
    for (const auto& f : fields) {
        const QString label = QString::fromUtf8(f.label);
        m_fields.push_back({AddNumberEdit(form, label, f.id), label, f.member});
    }
    Start();
}

void CDeviceDetectorDlg::ShowRecord(int i)
{
    const CDetectorItem& detector = std::as_const(m_detectors)[i];
    m_pType->setCurrentIndex(std::clamp(detector.m_nDetectorType, 0, 2));
    m_pElement->setText(QString::fromStdString(detector.GetElement()));
    ShowFields(m_fields, detector);
}

std::optional<QString> CDeviceDetectorDlg::StoreRecord(int i)
{
    // A crystal that names no element would be taken for hydrogen by every calculation.
    const std::optional<std::string> element = ElementSymbol(m_pElement->text());
    if (!element)
        return BadFieldText(QStringLiteral("Элемент :"));
    CDetectorItem detector = std::as_const(m_detectors)[i];
    if (std::optional<QString> refused = ReadFields(m_fields, detector))
        return refused;
    // Every line of the model and every window is as wide as this resolution makes it: a width of 0
    // describes no detector, and each calculation would refuse the record.
    if (!(detector.m_dPeakResolution > 0.0))
        return BadFieldText(QStringLiteral("Разрешение пика :"));
    detector.m_nDetectorType = m_pType->currentIndex();
    detector.SetElement(*element);
    m_detectors[i] = detector;
    return std::nullopt;
}

IoStatus CDeviceDetectorDlg::Save()
{
    if (!IsLoaded(m_loadStatus))
        return m_loadStatus;
    return Saved(m_detectors, m_detectors.Save());
}
