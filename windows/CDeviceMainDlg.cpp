#include "windows/CDeviceMainDlg.h"

#include "exchange/CConfigInfoItem.h"
#include "exchange/CFileArray.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "shell/CRussianFileModel.h"
#include "shell/Utf8Text.h"
#include "windows/CDeviceCollimatorDlg.h"
#include "windows/CDeviceDetectorDlg.h"
#include "windows/CDeviceFilterDlg.h"
#include "windows/CDeviceTubeDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Programs on Linux have no extension: every file may be one.
QString ChooseProgram(const QString& current)
{
    QFileDialog dialog(nullptr, QString(), current, Text("Все файлы (*)"));
    CRussianFileModel::Apply(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

std::optional<int> ParseCount(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

CDeviceMainDlg::CDeviceMainDlg(CDeviceTubeDlg* tubes, CDeviceDetectorDlg* detectors, CDeviceFilterDlg* filters,
                               CDeviceCollimatorDlg* collimators, QWidget* parent)
    : CDevicePage(Text("Общие"), parent), m_pTubes(tubes), m_pDetectors(detectors), m_pFilters(filters),
      m_pCollimators(collimators), m_chooser(ChooseProgram)
{
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_loadStatus = config.Load();
    QApplication::restoreOverrideCursor();
    ReportLoad(config, m_loadStatus);
    const CConfigInfoItem& record = std::as_const(config)[0];

    auto* modules = new QGroupBox(Text("Модули"), this);
    auto* moduleForm = new QFormLayout(modules);
    m_pModel = new QComboBox(this);
    m_pModel->setProperty("controlId", 1146);
    m_pModel->addItems({Text("Markon X-11"), Text("Markon Y-12"), Text("Markon Z-13")});
    m_pModel->setCurrentIndex(record.m_deviceModel < 3 ? record.m_deviceModel : 0);
    moduleForm->addRow(Text("Прибор :"), m_pModel);
    auto pathRow = [&](const char* label, int editId, int buttonId, QLineEdit*& edit, void (CDeviceMainDlg::*browse)()) {
        edit = new QLineEdit(this);
        edit->setProperty("controlId", editId);
        auto* button = new QPushButton(Text("Обзор ..."), this);
        button->setProperty("controlId", buttonId);
        connect(button, &QPushButton::clicked, this, browse);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(button);
        moduleForm->addRow(Text(label), row);
    };
    pathRow("Управление :", 1232, 1235, m_pDevicePath, &CDeviceMainDlg::BrowseDeviceProgram);
    pathRow("Обработка :", 1236, 1237, m_pMathPath, &CDeviceMainDlg::BrowseMathProgram);
    m_pDevicePath->setText(QString::fromStdString(Cp1251::ToUtf8(record.DeviceProgramPath())));
    m_pMathPath->setText(QString::fromStdString(Cp1251::ToUtf8(record.MathProgramPath())));

    auto* counts = new QGroupBox(Text("Количество"), this);
    auto* countForm = new QFormLayout(counts);
    AddCount(countForm, Tubes, Text("Трубок :"), 1074);
    AddCount(countForm, Detectors, Text("Детекторов :"), 1075);
    AddCount(countForm, Filters, Text("Фильтров :"), 1078);
    AddCount(countForm, Collimators, Text("Коллиматоров :"), 1080);
    AddCount(countForm, Positions, Text("Позиций :"), 1085);

    // Present in the form but without function.
    auto* save = new QPushButton(Text("Сохранить"), this);
    save->setProperty("controlId", 1231);
    auto* open = new QPushButton(Text("Открыть"), this);
    open->setProperty("controlId", 1233);
    save->setEnabled(false);
    open->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(open);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modules);
    layout->addWidget(counts);
    layout->addLayout(buttons);
    layout->addStretch();

    for (Count c : {Tubes, Detectors, Filters, Collimators}) {
        const int n = PageCount(c);
        if (n < 1)
            SetPageCount(c, 1);
        m_spin[c] = std::max(n, 1);
    }
    m_nPositions = std::max(record.m_positionCount, 1);
    m_spin[Positions] = m_nPositions;
    for (int c = 0; c < CountKinds; ++c)
        m_counts[c]->setText(QString::number(m_spin[c]));
}

QLineEdit* CDeviceMainDlg::AddCount(QFormLayout* form, Count c, const QString& label, int editId)
{
    auto* edit = new QLineEdit(this);
    edit->setProperty("controlId", editId);
    edit->setObjectName(label);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    connect(up, &QToolButton::clicked, this, [this, c] { SpinDelta(c, 1); });
    connect(down, &QToolButton::clicked, this, [this, c] { SpinDelta(c, -1); });
    connect(edit, &QLineEdit::textEdited, this, [this, c] { OnCountTyped(c); });
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(up);
    row->addWidget(down);
    form->addRow(label, row);
    m_counts[c] = edit;
    m_labels[c] = label;
    return edit;
}

int CDeviceMainDlg::PageCount(Count c) const
{
    switch (c) {
    case Tubes: return m_pTubes->GetTubeCount();
    case Detectors: return m_pDetectors->GetDetectorCount();
    case Filters: return m_pFilters->GetFilterCount();
    case Collimators: return m_pCollimators->GetCollimatorCount();
    default: return m_nPositions;
    }
}

void CDeviceMainDlg::SetPageCount(Count c, int n)
{
    switch (c) {
    case Tubes: m_pTubes->SetTubeCount(n); break;
    case Detectors: m_pDetectors->SetDetectorCount(n); break;
    case Filters: m_pFilters->SetFilterCount(n); break;
    case Collimators: m_pCollimators->SetCollimatorCount(n); break;
    default: m_nPositions = n; break;
    }
}

void CDeviceMainDlg::SpinDelta(Count c, int delta)
{
    const int n = std::clamp(m_spin[c] + delta, 1, kRanges[c].hi);
    m_spin[c] = n;
    m_counts[c]->setText(QString::number(n));
    SetPageCount(c, n);
}

void CDeviceMainDlg::OnCountTyped(Count c)
{
    const std::optional<int> n = ParseCount(m_counts[c]->text());
    if (!n)
        return;  // not a number yet: OK will name the field
    m_spin[c] = std::clamp(*n, kRanges[c].lo, kRanges[c].hi);
    // Beyond the spin range the pages would grow past what their lists and grids hold.
    if (*n > kRanges[c].hi)
        return;
    SetPageCount(c, *n);
}

bool CDeviceMainDlg::FitsRecord(const QString& path)
{
    const std::string utf8 = path.toStdString();
    const std::string cp1251 = Cp1251::FromUtf8(utf8);
    return cp1251.size() <= 255 && Cp1251::ToUtf8(cp1251) == utf8;
}

void CDeviceMainDlg::BrowseDeviceProgram()
{
    const QString chosen = m_chooser(m_pDevicePath->text());
    if (!chosen.isEmpty())
        m_pDevicePath->setText(chosen);
}

void CDeviceMainDlg::BrowseMathProgram()
{
    const QString chosen = m_chooser(m_pMathPath->text());
    if (!chosen.isEmpty())
        m_pMathPath->setText(chosen);
}

std::optional<QString> CDeviceMainDlg::Commit()
{
    for (int c = 0; c < CountKinds; ++c) {
        const std::optional<int> n = ParseCount(m_counts[c]->text());
        if (!n || *n < kRanges[c].lo || *n > kRanges[c].hi)
            return BadFieldText(m_labels[c]);
    }
    // A path cut at 255 bytes, or with a character the file's code page lacks, would name another file.
    if (!FitsRecord(m_pDevicePath->text()))
        return BadFieldText(Text("Управление :"));
    if (!FitsRecord(m_pMathPath->text()))
        return BadFieldText(Text("Обработка :"));
    for (Count c : {Tubes, Detectors, Filters, Collimators, Positions}) {
        const int n = ParseCount(m_counts[c]->text()).value_or(1);
        // Tube, detector and collimator pages keep at least one record (a typed 0 was told already).
        if (PageCount(c) != n && (n > 0 || c == Filters || c == Positions))
            SetPageCount(c, n);
    }
    m_nModel = std::max(m_pModel->currentIndex(), 0);
    m_devicePath = Cp1251::FromUtf8(m_pDevicePath->text().toStdString());
    m_mathPath = Cp1251::FromUtf8(m_pMathPath->text().toStdString());
    return std::nullopt;
}

IoStatus CDeviceMainDlg::Save()
{
    if (!IsLoaded(m_loadStatus))
        return m_loadStatus;
    return UpdateConfig([this](CConfigInfoItem& config) {
        config.m_deviceModel = static_cast<std::uint8_t>(m_nModel);
        config.SetDeviceProgramPath(m_devicePath);
        config.SetMathProgramPath(m_mathPath);
        config.m_positionCount = m_nPositions;
    });
}
