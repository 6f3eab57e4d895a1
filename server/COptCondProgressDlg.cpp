#include "server/COptCondProgressDlg.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "server/COptCondCalcParamDlg.h"
#include "server/CTqMathApp.h"
#include "server/CTqMathDlg.h"

#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

COptCondProgressDlg::COptCondProgressDlg(int nAtmosphere, int nTime, std::uint8_t bFixedTime, QWidget* parent,
                                         COptimalConditionThread::DeviceFactory makeDevice)
    : QDialog(parent), m_nAtmosphere(nAtmosphere), m_nTime(nTime), m_bFixedTime(bFixedTime),
      m_makeDevice(std::move(makeDevice))
{
    setWindowTitle(QStringLiteral("Вычисление оптимальных условий"));
    setModal(true);
    m_pBar = new QProgressBar(this);
    m_pStatus = new QLineEdit(this);
    m_pStatus->setReadOnly(true);
    m_pStatus->setAlignment(Qt::AlignCenter);
    m_pCancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_pCancel->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pBar);
    layout->addWidget(m_pStatus);
    layout->addWidget(m_pCancel, 0, Qt::AlignRight);
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    m_timer.setInterval(TimerPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

COptCondProgressDlg::~COptCondProgressDlg()
{
    m_timer.stop();
    StopJob();
}

namespace {

// A request that ends without a result changes no file, so only the shell, which waits for the
// answer, hears of it.
void AnnounceNoResult()
{
    CPostOffice().PostToAll(tqCalcOptimalConditionsDoneMsg, MessageTable::OptimalConditionsCancelled, 0, false, 1);
}

} // namespace

int COptCondProgressDlg::RunRequest(QWidget* parent, COptimalConditionThread::DeviceFactory makeDevice)
{
    COptCondCalcParamDlg params(parent);
    if (params.exec() != QDialog::Accepted) {
        AnnounceNoResult();
        return QDialog::Rejected;
    }
    COptCondProgressDlg progress(std::clamp(params.Atmosphere(), 0, 2), params.Time(),
                                 params.FixedTimeState() == 1 ? 1 : 0, parent, std::move(makeDevice));
    const int result = progress.exec();
    progress.StopJob();  // a cancelled worker has left: whether it announced is settled
    if (!progress.m_pThread || !progress.m_pThread->Announced())
        AnnounceNoResult();
    return result;
}

void COptCondProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
}

void COptCondProgressDlg::OnInitDialog()
{
    m_pBar->setRange(0, m_nTotal);
    m_pBar->setValue(0);
    m_pThread = std::make_unique<COptimalConditionThread>(m_nAtmosphere, m_nTime, m_bFixedTime, m_makeDevice);
    if (!m_pThread->Start()) {
        m_pThread.reset();  // open without a job until the operator cancels
        return;
    }
    // No worker outlives the program: a shut-down inside this dialog's loop stops and joins it.
    if (CTqMathApp* app = CTqMathApp::Instance())
        if (CTqMathDlg* main = app->MainDialog())
            main->AddExitStep([dialog = QPointer<COptCondProgressDlg>(this)] {
                if (dialog)
                    dialog->StopJob();
            });
    m_timer.start();
}

void COptCondProgressDlg::OnTimer()
{
    if (m_pThread && m_pThread->HasEnded()) {
        OnCancel();
        return;
    }
    if (!m_pThread)
        return;
    const auto progress = m_pThread->ReadProgress();
    if (!progress || progress->nTotal < 1)
        return;
    const int nPercent = progress->nDone * 100 / progress->nTotal;
    if (nPercent == m_nLastPercent)
        return;
    m_nTotal = progress->nTotal;
    m_pBar->setRange(0, m_nTotal);
    m_pBar->setValue(progress->nDone);
    m_strStatus = QStringLiteral("Модель спектра: %1 из %2.").arg(progress->nDone).arg(progress->nTotal);
    m_pStatus->setText(m_strStatus);
    m_nLastPercent = nPercent;
}

void COptCondProgressDlg::OnCancel()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    if (m_pThread) {
        // Also before the worker has made its device: the cancel is kept and the job writes nothing.
        if (!m_pThread->HasEnded())
            m_pThread->Cancel();
        m_pThread->WaitForEnd(TimerPeriodMs);  // time for the worker to leave its voltage step
    }
    m_timer.stop();
    QDialog::reject();
}

void COptCondProgressDlg::reject()
{
    OnCancel();
}

void COptCondProgressDlg::StopJob()
{
    if (m_pThread)
        m_pThread->Stop();
}
