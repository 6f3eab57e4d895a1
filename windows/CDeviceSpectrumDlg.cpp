#include "windows/CDeviceSpectrumDlg.h"

#include "exchange/CConfigInfoItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/ProgramTable.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "platform/Prompt.h"
#include "platform/bus/BusReceivers.h"
#include "windows/CMatrixGrid.h"
#include "shell/Utf8Text.h"
#include "shell/CTellarixApp.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

std::optional<int> ParseChannel(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A typed coefficient within its open or closed range, keV based.
std::optional<double> ParseCoefficient(const QString& text, double lo, double hi)
{
    const std::optional<double> value = CDevicePage::ParseNumber(text);
    if (!value || *value < lo || *value > hi)
        return std::nullopt;
    return value;
}

} // namespace

CDeviceSpectrumDlg::CDeviceSpectrumDlg(QWidget* parent) : CDevicePage(QStringLiteral("Спектр"), parent)
{
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    m_loadStatus = config.Load();
    ReportLoad(config, m_loadStatus);
    const CConfigInfoItem& record = std::as_const(config)[0];

    m_pNormalise = new QCheckBox(Text("Нормировать интенсивность на время"), this);
    m_pNormalise->setProperty("controlId", 1106);
    m_pNormalise->setChecked(record.m_normaliseToTime == 1);

    auto* channels = new QGroupBox(Text("Ограничение каналов"), this);
    auto* channelForm = new QFormLayout(channels);
    m_pLower = AddNumberEdit(channelForm, Text("Нижнее :"), 1102);
    m_pUpper = AddNumberEdit(channelForm, Text("Верхнее :"), 1103);
    m_pLower->setText(QString::number(record.m_channelLow));
    m_pUpper->setText(QString::number(record.m_channelHigh));

    auto* coefficients = new QGroupBox(Text("Коэффициенты калибровки по энергии"), this);
    auto* coefficientForm = new QFormLayout(coefficients);
    m_pZero = AddNumberEdit(coefficientForm, Text("Ноль :"), 1104);
    m_pLinear = AddNumberEdit(coefficientForm, Text("Лин. :"), 1105);
    m_pQuadratic = AddNumberEdit(coefficientForm, Text("Квадр. :"), 1109);
    ShowCoefficients(record.m_energyZero, record.m_energyLinear, record.m_energyQuadratic);
    connect(m_pZero, &QLineEdit::textEdited, this, [this] { m_bZeroEdited = m_bChanged = true; });
    connect(m_pLinear, &QLineEdit::textEdited, this, [this] { m_bLinearEdited = m_bChanged = true; });
    connect(m_pQuadratic, &QLineEdit::textEdited, this, [this] { m_bQuadraticEdited = m_bChanged = true; });

    auto* peaks = new QGroupBox(Text("Пики калибровки по энергии"), this);
    auto* peakLayout = new QVBoxLayout(peaks);
    m_pGrid = new CMatrixGrid(peaks);
    m_pGrid->setProperty("controlId", 1101);
    m_pGrid->setMinimumSize(330, 200);
    peakLayout->addWidget(m_pGrid);
    auto* bySpectrum = new QPushButton(Text("Калибровать по спектру"), this);
    bySpectrum->setProperty("controlId", 1107);
    auto* byTable = new QPushButton(Text("Калибровать по таблице"), this);
    byTable->setProperty("controlId", 1108);
    bySpectrum->setObjectName(bySpectrum->text());
    byTable->setObjectName(byTable->text());
    peakLayout->addWidget(bySpectrum);
    peakLayout->addWidget(byTable);

    auto* left = new QVBoxLayout;
    left->addWidget(m_pNormalise);
    left->addWidget(channels);
    left->addWidget(coefficients);
    left->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(peaks, 1);

    connect(m_pNormalise, &QCheckBox::clicked, this, &CDeviceSpectrumDlg::OnNormaliseChanged);
    connect(bySpectrum, &QPushButton::clicked, this, &CDeviceSpectrumDlg::OnCalibrateBySpectrum);
    connect(byTable, &QPushButton::clicked, this, &CDeviceSpectrumDlg::OnCalibrateByTable);
    BusReceivers::Handle(this, tqCalcEnergyCalibrDoneMsg, [this](std::int32_t, std::int32_t) {
        OnCalibrationDone();
        return 0;
    });
    m_pGrid->Load();
}

void CDeviceSpectrumDlg::ShowCoefficients(double zero, double linear, double quadratic)
{
    m_pZero->setText(QString::asprintf("%8.5f", zero));
    m_pLinear->setText(QString::asprintf("%8.5f", linear));
    m_pQuadratic->setText(QString::asprintf("%.10f", quadratic));
    m_bZeroEdited = m_bLinearEdited = m_bQuadraticEdited = false;
}

std::optional<QString> CDeviceSpectrumDlg::Commit()
{
    Values v;
    v.normalise = m_pNormalise->isChecked();
    const std::optional<int> lower = ParseChannel(m_pLower->text());
    if (!lower || *lower < 0 || *lower >= CSpectrumItem::kChannels)
        return BadFieldText(Text("Нижнее :"));
    const std::optional<int> upper = ParseChannel(m_pUpper->text());
    if (!upper || *upper <= *lower || *upper > CSpectrumItem::kChannels)
        return BadFieldText(Text("Верхнее :"));
    v.lower = *lower;
    v.upper = *upper;
    if (m_bZeroEdited) {
        const std::optional<double> zero = ParseCoefficient(m_pZero->text(), -100.0, 100.0);
        if (!zero)
            return BadFieldText(Text("Ноль :"));
        v.zero = *zero;
    }
    if (m_bLinearEdited) {
        const std::optional<double> linear = ParseCoefficient(m_pLinear->text(), 1e-5, 10.0);
        if (!linear)
            return BadFieldText(Text("Лин. :"));
        v.linear = *linear;
    }
    if (m_bQuadraticEdited) {
        const std::optional<double> quadratic = ParseCoefficient(m_pQuadratic->text(), -1e-4, 1e-4);
        if (!quadratic)
            return BadFieldText(Text("Квадр. :"));
        v.quadratic = *quadratic;
    }
    m_committed = v;
    return std::nullopt;
}

IoStatus CDeviceSpectrumDlg::Save()
{
    if (!IsLoaded(m_loadStatus))
        return m_loadStatus;
    const Values v = m_committed;
    const bool zero = m_bZeroEdited, linear = m_bLinearEdited, quadratic = m_bQuadraticEdited;
    const IoStatus status = UpdateConfig([&](CConfigInfoItem& config) {
        config.m_normaliseToTime = v.normalise ? 1 : 0;
        config.m_channelLow = v.lower;
        config.m_channelHigh = v.upper;
        if (zero)
            config.m_energyZero = v.zero;
        if (linear)
            config.m_energyLinear = v.linear;
        if (quadratic)
            config.m_energyQuadratic = v.quadratic;
    });
    if (status == IoStatus::Ok && m_bChanged)
        CPostOffice().PostToAll(tqCalcEnergyCalibrDoneMsg, 0, 0, false, ProgramTable::AllPrograms);
    return status;
}

void CDeviceSpectrumDlg::OnCalibrateBySpectrum()
{
    CTellarixApp::AskServer("tqCalcEnergyCalibrMsg", 0, 0, "tqCalcEnergyCalibrDoneMsg");
    m_bChanged = true;
}

void CDeviceSpectrumDlg::OnCalibrateByTable()
{
    m_pGrid->CloseEditors();
    const IoStatus saved = m_pGrid->Apply();
    if (saved != IoStatus::Ok) {
        if (!m_pGrid->Failure().empty())  // a refused entry or a table changed meanwhile has been said
            Prompt::Error("Таблица пиков не сохранена: " + m_pGrid->Failure() + ".");
        return;
    }
    CTellarixApp::AskServer("tqCalcMatrixMsg", 0, 0, "tqCalcEnergyCalibrDoneMsg");
    m_bChanged = true;
}

void CDeviceSpectrumDlg::OnNormaliseChanged()
{
    if (!IsLoaded(m_loadStatus)) {
        Prompt::Error("Настройка не сохранена: файл не был прочитан, " + Failure() + ".");
        return;
    }
    const std::uint8_t flag = m_pNormalise->isChecked() ? 1 : 0;
    const IoStatus saved = UpdateConfig([flag](CConfigInfoItem& config) { config.m_normaliseToTime = flag; });
    if (saved != IoStatus::Ok) {
        Prompt::Error("Настройка не сохранена: " + Failure() + ".");
        return;
    }
    CPostOffice post;
    post.PostToAll(tqMultiSpectrumChangedMsg, 0, 0, false, ProgramTable::AllPrograms);
    post.PostToAll(tqMultiOverlayChangedMsg, 0, 0, false, ProgramTable::AllPrograms);
}

void CDeviceSpectrumDlg::OnCalibrationDone()
{
    m_pGrid->Load();
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    if (config.Load() != IoStatus::Ok)
        return;
    const CConfigInfoItem& record = std::as_const(config)[0];
    ShowCoefficients(record.m_energyZero, record.m_energyLinear, record.m_energyQuadratic);
}
