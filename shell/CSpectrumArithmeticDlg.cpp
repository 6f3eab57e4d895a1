#include "shell/CSpectrumArithmeticDlg.h"

#include "controls/CEsp.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "shell/CElementResults.h"
#include "shell/CShellPrompt.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

CSpectrumArithmeticDlg::CSpectrumArithmeticDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Арифметические операции со спектрами"));
    m_archive.SetName("CSpectrumArchive");
    m_config.SetName(SharedFileNames::kConfigInfoArray);

    m_second = new QListWidget(this);
    m_second->setObjectName(QStringLiteral("1065"));
    m_first = new QListWidget(this);
    m_first->setObjectName(QStringLiteral("1062"));
    m_resultEsp = new CEsp(this);
    m_resultEsp->setObjectName(QStringLiteral("1021"));
    m_secondEsp = new CEsp(this);
    m_secondEsp->setObjectName(QStringLiteral("1018"));
    m_firstEsp = new CEsp(this);
    m_firstEsp->setObjectName(QStringLiteral("1059"));
    // Each display at least as large as its captions and axis titles need (its minimum size hint).
    for (CEsp* esp : {m_resultEsp, m_secondEsp, m_firstEsp})
        esp->SetDrawEnabled(true);
    m_resultEsp->SetBipolar(true);
    m_difference = new QRadioButton(QStringLiteral("Разность"), this);
    m_difference->setObjectName(QStringLiteral("1057"));
    m_sum = new QRadioButton(QStringLiteral("Сумма"), this);
    m_sum->setObjectName(QStringLiteral("1058"));
    auto* group = new QButtonGroup(this);
    group->addButton(m_difference, Difference);
    group->addButton(m_sum, Sum);
    m_difference->setChecked(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Спектр"), this), 0, 1);
    grid->addWidget(m_first, 1, 0);
    grid->addWidget(m_firstEsp, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Спектр"), this), 2, 1);
    grid->addWidget(m_second, 3, 0);
    grid->addWidget(m_secondEsp, 3, 1);
    auto* operation = new QVBoxLayout;
    operation->addWidget(m_difference);
    operation->addWidget(m_sum);
    operation->addStretch();
    grid->addLayout(operation, 5, 0);
    grid->addWidget(new QLabel(QStringLiteral("Результат"), this), 4, 1);
    grid->addWidget(m_resultEsp, 5, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The dialog's own captions, not the translated standard ones.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSpectrumArithmeticDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSpectrumArithmeticDlg::reject);

    connect(m_first, &QListWidget::currentRowChanged, this, [this](int row) {
        m_nFirstSel = row;
        Preview();
    });
    connect(m_second, &QListWidget::currentRowChanged, this, [this](int row) {
        m_nSecondSel = row;
        Preview();
    });
    connect(group, &QButtonGroup::idClicked, this, [this](int) { Preview(); });
}

int CSpectrumArithmeticDlg::exec()
{
    FillLists();
    return QDialog::exec();
}

void CSpectrumArithmeticDlg::FillLists()
{
    const QSignalBlocker blockFirst(m_first);
    const QSignalBlocker blockSecond(m_second);
    m_first->clear();
    m_second->clear();
    std::vector<CArchiveKey> keys;
    m_archive.GetEntries(keys, 0, 0, "", "");
    for (const CArchiveKey& key : keys) {
        const QString title = QString::fromStdString(Cp1251::ToUtf8(key.m_strTitle));
        m_first->addItem(title);
        m_second->addItem(title);
    }
    const int last = static_cast<int>(keys.size()) - 1;
    m_nFirstSel = std::min(m_nFirstSel, last);
    m_nSecondSel = std::min(m_nSecondSel, last);
    m_first->setCurrentRow(m_nFirstSel);
    m_second->setCurrentRow(m_nSecondSel);
    Preview();
}

void CSpectrumArithmeticDlg::ReadOperation()
{
    m_nOperation = m_sum->isChecked() ? Sum : Difference;
}

void CSpectrumArithmeticDlg::LoadOperand(const QListWidget* list, CFileArray<CSpectrumItem>& operand)
{
    operand.RemoveAll();
    // Nothing selected counts as the first line.
    const QListWidgetItem* item = list->item(std::max(list->currentRow(), 0));
    if (!item || m_archive.Load(Cp1251::FromUtf8(item->text().toStdString()), operand) != ArchiveStatus::Ok) {
        operand.RemoveAll();
        return;
    }
    m_config.Load();
    m_config.SetSize(std::max(m_config.GetSize(), 1));
    const CConfigInfoItem& config = m_config[0];
    for (int i = 0; i < operand.GetSize(); ++i)
        operand[i].ClearOutside(config.m_channelLow, config.m_channelHigh);
}

void CSpectrumArithmeticDlg::Preview()
{
    ReadOperation();
    CFileArray<CSpectrumItem> a, b;
    LoadOperand(m_first, a);
    LoadOperand(m_second, b);
    if (a.GetSize() == 0 || b.GetSize() == 0)
        return;
    const auto ca = a[0].ReadCounts();
    const auto cb = b[0].ReadCounts();
    std::vector<double> r(CSpectrumItem::kChannels);
    for (int c = 0; c < CSpectrumItem::kChannels; ++c)
        r[c] = m_nOperation == Sum ? ca[c] + cb[c] : ca[c] - cb[c];
    const QString first = QString::fromStdString(Cp1251::ToUtf8(a.GetTitle()));
    const QString second = QString::fromStdString(Cp1251::ToUtf8(b.GetTitle()));
    const auto show = [](CEsp* esp, const double* values, const CSpectrumItem& scale, const QString& caption) {
        esp->SetData(CSpectrumItem::kChannels, values, true);
        esp->SetEnergyScale(scale.m_dZero, scale.m_dGain);
        esp->SetCaption(caption);
    };
    show(m_firstEsp, ca.data(), a[0], first);
    show(m_secondEsp, cb.data(), b[0], second);
    show(m_resultEsp, r.data(), a[0],
         first + (m_nOperation == Sum ? QStringLiteral(" + ") : QStringLiteral(" - ")) + second);
}

void CSpectrumArithmeticDlg::Combine(CFileArray<CSpectrumItem>& a, const CFileArray<CSpectrumItem>& b, int operation)
{
    const int m = std::min(a.GetSize(), b.GetSize());
    for (int i = 0; i < m; ++i) {
        CSpectrumItem& r = a[i];
        const CSpectrumItem& s = b[i];
        // Channel c of the second operand's same mode; negative results stay (the display is bipolar).
        for (int c = 0; c < CSpectrumItem::kChannels; ++c)
            r.m_fCounts[c] = operation == Sum ? r.m_fCounts[c] + s.m_fCounts[c] : r.m_fCounts[c] - s.m_fCounts[c];
    }
}

bool CSpectrumArithmeticDlg::Compute()
{
    ReadOperation();
    CFileArray<CSpectrumItem> a, b;
    LoadOperand(m_first, a);
    LoadOperand(m_second, b);
    if (a.GetSize() == 0 || b.GetSize() == 0)
        return false;
    Combine(a, b, m_nOperation);
    // The results shown belong to the spectrum the computed one replaces.
    if (const std::string failure = CElementResults::ClearCurrent(); !failure.empty()) {
        CShellPrompt::ShowInstalled("Концентрации прежнего спектра не стерты. " + failure + ".", CShellPrompt::Icon::Error);
        return false;
    }
    a.SetName(SharedFileNames::kMultiSpectrumFileArray);
    if (a.Save() != IoStatus::Ok) {
        CShellPrompt::ShowInstalled("Не удалось записать файл " + a.GetName() + ".", CShellPrompt::Icon::Error);
        return false;
    }
    return true;
}

void CSpectrumArithmeticDlg::accept()
{
    if (Compute())
        QDialog::accept();
}
