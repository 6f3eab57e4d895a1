#include "server/COptCondCalcParamDlg.h"

#include "exchange/FileFailure.h"
#include "exchange/SharedFileNames.h"
#include "platform/PromptContext.h"
#include "server/COptimalConditionThread.h"
#include "server/CTqMathApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

COptCondCalcParamDlg::COptCondCalcParamDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Оптимальные условия"));
    setModal(true);
    m_pAtmosphere = new QComboBox(this);
    m_pAtmosphere->addItems({QStringLiteral("Воздух"), QStringLiteral("Вакуум"), QStringLiteral("Гелий")});
    m_pFixedTime = new QCheckBox(QStringLiteral("Фиксированное время (сек):"), this);
    m_pFixedTime->setLayoutDirection(Qt::RightToLeft);
    m_pTime = new QLineEdit(this);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_pAtmosphere, 0, 0);
    layout->addWidget(m_pFixedTime, 0, 1);
    layout->addWidget(m_pTime, 0, 2);
    layout->addWidget(m_pOk, 1, 1);
    layout->addWidget(cancel, 1, 2);
    connect(m_pFixedTime, &QCheckBox::clicked, this, [this] { OnFixedTime(); });
    connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

void COptCondCalcParamDlg::OnInitDialog()
{
    m_file.SetName(SharedFileNames::kOptCondCalcParamItem);
    m_file.Load();
    const COptCondCalcParamItem& record = m_file[0];
    // The search starts from the atmosphere the method measures in: its modes are written back in the
    // atmosphere searched, and a vacuum method proposed in air would be measured so.
    m_nAtmosphere = COptimalConditionThread::AtmosphereInUse().value_or(std::clamp(record.m_nAtmosphere, 0, 2));
    m_nTime = record.m_nTime;
    m_nFixedTime = record.m_bFixedTime;
    m_pTime->setText(QString::number(m_nTime));
    m_pFixedTime->setChecked(m_nFixedTime == 1);
    m_pAtmosphere->setCurrentIndex(m_nAtmosphere);
    m_pTime->setEnabled(m_nFixedTime != 0);
}

bool COptCondCalcParamDlg::TakeControls()
{
    m_nFixedTime = m_pFixedTime->isChecked() ? 1 : 0;
    bool bOk = false;
    const int nTime = m_pTime->text().trimmed().toInt(&bOk);
    if (!bOk) {
        if (CTqMathApp* app = CTqMathApp::Instance())
            app->MessageBox(QStringLiteral("Введите целое число."));
        m_pTime->setFocus();
        return false;
    }
    m_nTime = nTime;
    return true;
}

void COptCondCalcParamDlg::OnFixedTime()
{
    TakeControls();
    m_pTime->setEnabled(m_pFixedTime->isChecked());
}

void COptCondCalcParamDlg::OnOK()
{
    if (!TakeControls())
        return;
    m_nAtmosphere = m_pAtmosphere->currentIndex();
    COptCondCalcParamItem& record = m_file[0];
    record.m_nAtmosphere = m_nAtmosphere;
    record.m_nTime = m_nTime;
    record.m_bFixedTime = m_nFixedTime == 1 ? 1 : 0;
    // Unsaid, the search would run with the parameters the file still holds: the dialog stays open.
    if (const IoStatus saved = m_file.Save(); saved != IoStatus::Ok) {
        if (CTqMathApp* app = CTqMathApp::Instance())
            app->MessageBox(QString::fromStdString(PromptContext::Sentence("Параметры не сохранены. " + FileFailure::Of(m_file, saved))));
        return;
    }
    accept();
}
