#include "shell/CServerWatch.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/BusName.h"
#include "platform/DataFolder.h"
#include "platform/MessageBus.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CCompanionJoin.h"
#include "shell/CShellPrompt.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>

#include <csignal>
#include <utility>

namespace {

bool IsServer(std::string_view program)
{
    return QString::fromUtf8(program.data(), static_cast<qsizetype>(program.size()))
               .compare(QStringLiteral("tqMath"), Qt::CaseInsensitive) == 0;
}

// The bus name of the tqMath on the bus; empty with none there.
QString ServerAddress()
{
    return CCompanionJoin::AddressOf("tqMath");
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
    m_ping.setInterval(kPingEveryMs);
    connect(&m_ping, &QTimer::timeout, this, &CServerWatch::PingServer);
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
            m_announced.erase(done);
            m_startedUnanswered = false;
            return 0;
        });
}

void CServerWatch::Ask(const std::string& request, std::int32_t wParam, std::int32_t lParam, const std::string& done,
                       Wait wait)
{
    Awaits(done);
    (wait == Wait::Answer ? m_awaited : m_announced).insert(done);
    if (!m_ping.isActive())
        m_ping.start();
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
    return !ServerAddress().isEmpty();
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

void CServerWatch::PingServer()
{
    if (!Watching()) {
        m_ping.stop();
        return;
    }
    const QString address = ServerAddress();
    if (m_pinging || address.isEmpty())
        return;  // a server on its way is watched by the join wait
    m_pinging = true;
    const QDBusMessage ping = QDBusMessage::createMethodCall(address, QStringLiteral("/"),
                                                             QStringLiteral("org.freedesktop.DBus.Peer"),
                                                             QStringLiteral("Ping"));
    auto* reply = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ping, kPingReplyMs), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this, address](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        m_pinging = false;
        const QString error = call->error().name();
        const bool unanswered = error == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || error == QLatin1String("org.freedesktop.DBus.Error.Timeout");
        // A server that left meanwhile has been dealt with as gone.
        if (unanswered && Watching() && ServerAddress() == address)
            OnServerHung(address);
    });
}

void CServerWatch::OnServerHung(const QString& address)
{
    // Ended, it leaves the bus, and its loss ends the wait and starts a new server.
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(address);
    if (pid.isValid() && pid.value() > 0 && ::kill(static_cast<pid_t>(pid.value()), SIGKILL) == 0) {
        m_hung = true;
        return;
    }
    EndWaits();
    CShellPrompt::ShowInstalled("Сервер вычислений не отвечает: ответ на запрос не получен, "
                                "остановить сервер вычислений не удалось.",
                                CShellPrompt::Icon::Error);
}

void CServerWatch::EndWaits()
{
    m_held.clear();
    m_awaited.clear();
    m_announced.clear();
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
    const bool hung = std::exchange(m_hung, false);
    const bool awaited = !m_awaited.empty();
    // A request whose announcement had not come is lost too, though nothing waited for it.
    const bool lost = awaited || !m_announced.empty();
    m_announced.clear();
    if (awaited) {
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
    const char* text = hung ? "Сервер вычислений не отвечает: ответ на запрос не получен. Сервер вычислений "
                              "остановлен и запущен снова, запрос можно повторить."
        : lost ? "Сервер вычислений завершился: ответ на запрос не получен. "
                 "Сервер вычислений запущен снова, запрос можно повторить."
               : "Сервер вычислений завершился. Сервер вычислений запущен снова.";
    CShellPrompt::ShowInstalled(text, CShellPrompt::Icon::Error);
}
