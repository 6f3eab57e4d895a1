#include "shell/CServerWatch.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/BusName.h"
#include "platform/DataFolder.h"
#include "platform/MessageBus.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CShellPrompt.h"

#include <QDBusConnection>

namespace {

bool IsServer(std::string_view program)
{
    return QString::fromUtf8(program.data(), static_cast<qsizetype>(program.size()))
               .compare(QStringLiteral("tqMath"), Qt::CaseInsensitive) == 0;
}

} // namespace

CServerWatch::CServerWatch(std::function<bool()> start, QObject* parent)
    : QObject(parent), m_start(std::move(start))
{
    // Every answer the shell may wait for ends its wait, whoever asked; -1 says that the request
    // ended without a result (cancelled in the server's own dialog).
    for (const char* done : {"tqCalcConcDoneMsg", "tqCalcOptimalConditionsDoneMsg"})
        Awaits(done);
    // The bus says when a name gains or loses its owner: a program that starts or ends, however it ends.
    QDBusConnection::sessionBus().connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                          this, SLOT(OnNameOwnerChanged(QString, QString, QString)));
    m_joinWait.setSingleShot(true);
    m_joinWait.setInterval(kJoinWaitMs);
    connect(&m_joinWait, &QTimer::timeout, this, [this] {
        m_starting = false;
        if (m_held.empty())
            return;
        EndWaits();
        CShellPrompt::ShowInstalled("Сервер вычислений не запустился: запрос не выполнен.", CShellPrompt::Icon::Error);
    });
}

void CServerWatch::ServerStarting()
{
    // Its join may have come before the watch listened.
    if (!ServerOnBus()) {
        m_starting = true;
        m_joinWait.start();
    }
}

void CServerWatch::Awaits(const std::string& done)
{
    if (!m_answers.insert(done).second)
        return;
    if (const auto id = MessageTable::Find(done))
        BusReceivers::Handle(this, *id, [this, done](std::int32_t, std::int32_t) {
            m_awaited.erase(done);
            m_startedUnanswered = false;
            return 0;
        });
}

void CServerWatch::Ask(const std::string& request, std::int32_t wParam, std::int32_t lParam, const std::string& done,
                       Wait wait)
{
    Awaits(done);
    if (wait == Wait::Answer)
        m_awaited.insert(done);
    const Request asked{request, wParam, lParam};
    if (ServerOnBus()) {
        Post(asked);
        return;
    }
    m_held.push_back(asked);
    if (!StartServer())
        EndWaits();
}

bool CServerWatch::ServerOnBus()
{
    MessageBus* bus = MessageBus::Installed();
    if (!bus)
        return false;
    for (const BusPeer& peer : bus->Peers())
        if (!peer.self && IsServer(peer.program))
            return true;
    return false;
}

void CServerWatch::Post(const Request& request)
{
    if (const auto id = MessageTable::Find(request.name))
        CPostOffice().PostToAll(*id, request.wParam, request.lParam, false, 15);
}

bool CServerWatch::StartServer()
{
    if (m_starting)
        return true;
    if (!m_start())
        return false;
    m_starting = true;
    m_startedUnanswered = true;
    m_joinWait.start();
    return true;
}

void CServerWatch::EndWaits()
{
    m_held.clear();
    m_awaited.clear();
    emit serverGone();
}

void CServerWatch::OnNameOwnerChanged(const QString& name, const QString&, const QString& newOwner)
{
    OnNameChanged(name, !newOwner.isEmpty());
}

void CServerWatch::OnNameChanged(const QString& name, bool joined)
{
    const auto parts = BusName::Parse(name.toStdString(), BusName::FolderPrefix(DataFolder::Path()));
    if (!parts || !IsServer(parts->program))
        return;
    if (joined)
        OnServerJoined();
    else
        OnServerGone();
}

void CServerWatch::OnServerJoined()
{
    m_starting = false;
    m_joinWait.stop();
    const std::vector<Request> held = std::move(m_held);
    m_held.clear();
    for (const Request& request : held)
        Post(request);
}

void CServerWatch::OnServerGone()
{
    if (m_stopped)
        return;
    const bool lost = !m_awaited.empty();
    if (lost) {
        m_held.clear();
        m_awaited.clear();
        emit serverGone();
    }
    if (!lost && m_startedUnanswered) {
        CShellPrompt::ShowInstalled("Сервер вычислений снова завершился, не ответив ни на один запрос. "
                                    "Он будет запущен при следующем запросе.",
                                    CShellPrompt::Icon::Error);
        return;
    }
    m_starting = false;  // a server on its way that leaves is no longer on its way
    m_joinWait.stop();
    if (!StartServer())
        return;  // the failed start has been said
    CShellPrompt::ShowInstalled(lost ? "Сервер вычислений завершился: ответ на запрос не получен. "
                                       "Сервер вычислений запущен снова, запрос можно повторить."
                                     : "Сервер вычислений завершился. Сервер вычислений запущен снова.",
                                CShellPrompt::Icon::Error);
}
