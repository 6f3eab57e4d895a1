#include "windows/CSpectrumColorDlg.h"

#include "exchange/CPostOffice.h"
#include "exchange/FileFailure.h"
#include "exchange/MessageTable.h"
#include "exchange/ProgramTable.h"
#include "platform/Prompt.h"
#include "windows/CColorListBox.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kListReadLimit = 10;

const char* const kKindTexts[CColorListBox::ColorCount] = {"Спектр", "Контур", "Основной KLM",
                                                            "Доп. KLM", "Поле спектра", "Сетка"};

ColorRef ChooseWithDialog(ColorRef current)
{
    const QColor chosen = QColorDialog::getColor(ToQColor(current), nullptr, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    return chosen.isValid() ? FromQColor(chosen) : current;
}

} // namespace

CSpectrumColorDlg::CSpectrumColorDlg(QWidget* parent) : QDialog(parent), m_chooser(ChooseWithDialog)
{
    setWindowTitle(QStringLiteral("Выбор цвета спектра"));
    setModal(true);
    m_pList = new CColorListBox(this);
    m_pList->setProperty("controlId", 1155);

    auto* choose = new QPushButton(QStringLiteral("Выбрать цвет"), this);
    choose->setProperty("controlId", 1147);
    auto* defaults = new QPushButton(QStringLiteral("По умолчанию"), this);
    defaults->setProperty("controlId", 1148);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    ok->setDefault(true);
    connect(choose, &QPushButton::clicked, this, &CSpectrumColorDlg::OnChooseColor);
    connect(defaults, &QPushButton::clicked, this, &CSpectrumColorDlg::OnDefaults);
    connect(ok, &QPushButton::clicked, this, &CSpectrumColorDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CSpectrumColorDlg::OnCancel);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {choose, defaults, ok, cancel})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);

    OnInitDialog();
}

void CSpectrumColorDlg::OnInitDialog()
{
    m_colors.SetName("CInterfaceColorArray");
    m_loadStatus = m_colors.Load();
    if (!IsLoaded(m_loadStatus))
        Prompt::Error("Цвета спектра не прочитаны: " + FileFailure::Of(m_colors, m_loadStatus) + ".");
    else if (m_colors.GetSize() == 0)
        SetDefaults();
    m_opened.SetSize(m_colors.GetSize());
    for (int i = 0; i < m_colors.GetSize(); ++i)
        m_opened[i] = std::as_const(m_colors)[i];
    FillList();
    m_pList->setCurrentRow(0);
}

void CSpectrumColorDlg::OnChooseColor()
{
    const int current = m_pList->currentRow();
    if (current < 0 || current >= CColorListBox::ColorCount)
        return;
    m_pList->SetColor(current, m_chooser(m_pList->GetColor(current)));
    // With fewer than six records every kind would land on the same record: grow first.
    if (m_colors.GetSize() < CColorListBox::ColorCount)
        m_colors.SetSize(CColorListBox::ColorCount);
    for (int k = 0; k < CColorListBox::ColorCount; ++k) {
        m_colors[k].m_nKind = k;
        m_colors[k].m_crColor = m_pList->GetColor(k);
    }
    SaveAndAnnounce();
}

void CSpectrumColorDlg::OnDefaults()
{
    if (SetDefaults())
        FillList();
}

void CSpectrumColorDlg::OnOK()
{
    accept();
}

void CSpectrumColorDlg::OnCancel()
{
    // After a failed load the copy is empty, not what the file holds: nothing to put back. Otherwise
    // the file goes back whole: records a choice added go too, so a file that was empty is empty again
    // and every display falls back to its own colours.
    if (IsLoaded(m_loadStatus)) {
        m_colors.SetSize(m_opened.GetSize());
        for (int i = 0; i < m_opened.GetSize(); ++i)
            m_colors[i] = std::as_const(m_opened)[i];
        SaveAndAnnounce();
    }
    QDialog::reject();
}

bool CSpectrumColorDlg::SetDefaults()
{
    if (!Prompt::Ask("Установить цвета по умолчанию?"))
        return false;
    if (m_colors.GetSize() < CColorListBox::ColorCount)
        m_colors.SetSize(CColorListBox::ColorCount);
    const auto defaults = CInterfaceColorItem::DefaultSet();
    for (int k = 0; k < CColorListBox::ColorCount; ++k)
        m_colors[k] = defaults[static_cast<std::size_t>(k)];
    Prompt::Info("Установлены цвета по умолчанию");
    SaveAndAnnounce();
    return true;
}

void CSpectrumColorDlg::FillList()
{
    m_pList->clear();
    for (const char* text : kKindTexts)
        m_pList->addItem(QString::fromUtf8(text));
    int read = 0;
    for (int i = 0; i < m_colors.GetSize(); ++i) {
        const CInterfaceColorItem& item = std::as_const(m_colors)[i];
        if (item.m_nKind < 0 || item.m_nKind >= CColorListBox::ColorCount)
            continue;
        if (read == kListReadLimit) {
            Prompt::Error("В файле цветов спектра больше записей, чем видов цвета: лишние пропущены.");
            break;
        }
        m_pList->SetColor(item.m_nKind, item.m_crColor);
        ++read;
    }
    m_pList->viewport()->update();
}

void CSpectrumColorDlg::SaveAndAnnounce()
{
    const IoStatus saved = m_colors.Save();
    if (saved != IoStatus::Ok) {
        Prompt::Error("Цвета спектра не сохранены: " + FileFailure::Of(m_colors, saved) + ".");
        return;
    }
    CPostOffice().PostToAll(tqInterfaceColorChangedMsg, 0, 0, false, ProgramTable::AllPrograms);
}
