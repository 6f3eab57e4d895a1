#include "server/CTqMathDlg.h"

#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "server/CTqMathApp.h"
#include "server/CTqMathDlgAutoProxy.h"
#include "server/MessageBoxFlags.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {
// 151 x 81 dialog units at 8 pt; buttons 50 x 14 units.
constexpr int DialogWidthPx = 227;
constexpr int DialogHeightPx = 132;
constexpr int ButtonWidthPx = 75;
constexpr int ButtonHeightPx = 23;
}

CTqMathDlg::CTqMathDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("tqMath"));
    setFixedSize(DialogWidthPx, DialogHeightPx);
    BuildButtons();
    BuildTrayMenu();
}

CTqMathDlg::~CTqMathDlg()
{
    if (auto* app = CTqMathApp::Instance(); app && app->MainDialog() == this)
        app->DetachMainWindow();
    RemoveTrayIcon();
}

void CTqMathDlg::BuildButtons()
{
    struct ButtonSpec {
        int nId;
        const char* text;
        int row;
        int column;
        bool bEnabled;
    };
    static constexpr ButtonSpec specs[] = {
        {IdTestOne, "TestOne", 0, 0, true}, {IdTestTwo, "TestTwo", 1, 0, false},
        {IdOk, "OK", 0, 2, true},           {IdCancel, "Cancel", 1, 2, true},
        {IdHelp, "&Help", 3, 2, false},
    };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    for (const auto& spec : specs) {
        auto* button = new QPushButton(QString::fromUtf8(spec.text), this);
        button->setObjectName(QStringLiteral("button%1").arg(spec.nId));
        button->setFixedSize(ButtonWidthPx, ButtonHeightPx);
        button->setEnabled(spec.bEnabled);
        button->setAutoDefault(false);
        grid->addWidget(button, spec.row, spec.column);
    }
    Button(IdOk)->setDefault(true);
    connect(Button(IdOk), &QPushButton::clicked, this, &CTqMathDlg::accept);
    connect(Button(IdCancel), &QPushButton::clicked, this, &CTqMathDlg::reject);
}

QPushButton* CTqMathDlg::Button(int nId) const
{
    return findChild<QPushButton*>(QStringLiteral("button%1").arg(nId));
}

void CTqMathDlg::BuildTrayMenu()
{
    m_pTrayMenu = std::make_unique<QMenu>();
    auto add = [this](int nId, const char* text) {
        QAction* action = m_pTrayMenu->addAction(QString::fromUtf8(text));
        action->setData(nId);
        connect(action, &QAction::triggered, this, [this, nId] { RunCommand(nId); });
    };
    add(IdShowDialog, "Показать диалог");
    add(IdHideDialog, "Спрятать диалог");
    m_pTrayMenu->addSeparator();
    add(IdExit, "Выход");
}

QAction* CTqMathDlg::CommandAction(int nId) const
{
    for (QAction* action : m_pTrayMenu->actions()) {
        if (!action->isSeparator() && action->data().toInt() == nId)
            return action;
    }
    return nullptr;
}

QIcon CTqMathDlg::MakeIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 90, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 30, 30);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("tq"));
    painter.end();
    return QIcon(pixmap);
}

bool CTqMathDlg::Create()
{
    auto* app = CTqMathApp::Instance();
    if (!app || app->MainDialog())
        return false;
    m_hIcon = MakeIcon();
    setWindowIcon(m_hIcon);
    m_configArray.SetName("CConfigInfoArray");
    app->AttachMainWindow(this);
    AddTrayIcon();
    RegisterHandlers();
    return true;
}

void CTqMathDlg::AddTrayIcon()
{
    // Where the desktop has no tray the server runs on without an icon; Exit still ends it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_pTrayIcon = new QSystemTrayIcon(m_hIcon, this);
    m_pTrayIcon->setToolTip(QString::fromUtf8("Математический модуль"));
    m_pTrayIcon->setContextMenu(m_pTrayMenu.get());
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, &CTqMathDlg::OnTrayActivated);
    m_pTrayIcon->show();
}

void CTqMathDlg::RemoveTrayIcon()
{
    if (!m_pTrayIcon)
        return;
    m_pTrayIcon->hide();
    delete m_pTrayIcon;
    m_pTrayIcon = nullptr;
}

void CTqMathDlg::OnTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The context menu opens by itself; a single click does nothing.
    if (reason == QSystemTrayIcon::DoubleClick)
        OnShowDialog();
}

bool CTqMathDlg::RunCommand(int nId)
{
    switch (nId) {
    case IdShowDialog: OnShowDialog(); return true;
    case IdHideDialog: OnHideDialog(); return true;
    case IdExit: Exit(); return true;
    default: return false;
    }
}

void CTqMathDlg::OnShowDialog()
{
    if (m_bExited)
        return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void CTqMathDlg::OnHideDialog()
{
    hide();
}

void CTqMathDlg::accept()
{
    hide();
}

void CTqMathDlg::reject()
{
    hide();
}

void CTqMathDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Minimising hides the dialog; queued, because the window system finishes showing the
    // minimised window after this event.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        QMetaObject::invokeMethod(this, [this] {
            if (!isMinimized())
                return;
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        }, Qt::QueuedConnection);
    }
}

void CTqMathDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_bExited)
        return;
    auto* app = CTqMathApp::Instance();
    const int answer = app ? app->MessageBox(QString::fromUtf8("Вы хотите выйти из программы?"), QString(),
                                             MessageBoxType::YesNo | MessageBoxType::SystemModal)
                           : MessageBoxResult::No;
    if (answer != MessageBoxResult::No)
        Exit();
}

void CTqMathDlg::AddExitStep(std::function<void()> step)
{
    m_exitSteps.push_back(std::move(step));
}

void CTqMathDlg::Exit()
{
    if (m_bExited)
        return;
    m_bExited = true;
    auto* app = CTqMathApp::Instance();
    // First: no job thread may wait on the GUI thread from here on, or joining it would hang.
    if (app && app->MainDialog() == this)
        app->DetachMainWindow();
    for (auto& step : m_exitSteps)
        step();
    m_exitSteps.clear();
    RemoveTrayIcon();
    hide();
    if (app)
        app->Quit();
}

void CTqMathDlg::RegisterHandlers()
{
    BusReceivers::Handle(this, tqExitFromShellMsg, [this](std::int32_t w, std::int32_t l) { return OnExitFromShell(w, l); });
    BusReceivers::Handle(this, tqSetShellWndHandleMsg,
                         [this](std::int32_t w, std::int32_t l) { return OnSetShellWndHandle(w, l); });
    BusReceivers::Handle(this, tqGetVersionMsg, [this](std::int32_t w, std::int32_t l) { return OnGetVersion(w, l); });
}

std::int32_t CTqMathDlg::OnExitFromShell(std::int32_t, std::int32_t)
{
    Exit();
    return 0;
}

std::int32_t CTqMathDlg::OnSetShellWndHandle(std::int32_t, std::int32_t lParam)
{
    if (auto* app = CTqMathApp::Instance())
        app->SetShellWnd(lParam);
    return 0;
}

std::int32_t CTqMathDlg::OnGetVersion(std::int32_t, std::int32_t)
{
    return Version;
}

CTqMathDlgAutoProxy* CTqMathDlg::AutoProxy() const
{
    return m_pAutoProxy;
}

void CTqMathDlg::SetAutoProxy(CTqMathDlgAutoProxy* pProxy)
{
    m_pAutoProxy = pProxy;
}
