#include "platform/bus/DBusMessageBus.h"

#include "platform/BusName.h"
#include "platform/BusWire.h"
#include "platform/bus/BusDispatcher.h"
#include "platform/bus/BusEndpoint.h"
#include "platform/bus/BusReplyWaiter.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <cstdio>
#include <future>

namespace {

QString NextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("tellarix-bus-%1").arg(counter.fetchAndAddRelaxed(1));
}

QDBusMessage WireCall(const QString& destination, std::string_view member, std::string_view name,
                      std::int32_t wParam, std::int32_t lParam)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        destination, QString::fromLatin1(BusWire::ObjectPath), QString::fromLatin1(BusWire::Interface),
        QString::fromLatin1(member));
    call.setAutoStartService(false);
    call << QString::fromStdString(std::string(name)) << int(wParam) << int(lParam);
    return call;
}

BusSendResult FromReply(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QList<QVariant> args = reply.arguments();
        if (args.size() == 2 && args[0].toBool())
            return {BusSendStatus::Ok, std::int32_t(args[1].toInt())};
        return {BusSendStatus::Ok, std::nullopt};
    }
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return {BusSendStatus::TimedOut, std::nullopt};
    return {BusSendStatus::Failed, std::nullopt};
}

}  // namespace

DBusMessageBus::DBusMessageBus(const QString& program, const std::filesystem::path& folder)
    : program_(program), connectionName_(NextConnectionName()),
      prefix_(QString::fromStdString(BusName::FolderPrefix(folder))),
      connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_))
{
    Start();
}

DBusMessageBus::DBusMessageBus(const QString& program, const std::filesystem::path& folder, const QString& address)
    : program_(program), connectionName_(NextConnectionName()),
      prefix_(QString::fromStdString(BusName::FolderPrefix(folder)))
{
    if (!address.isEmpty())
        connection_ = QDBusConnection::connectToBus(address, connectionName_);
    Start();
}

void DBusMessageBus::Start()
{
    dispatcher_ = std::make_unique<BusDispatcher>();
    replies_ = std::make_unique<BusReplyWaiter>([dispatcher = dispatcher_.get()] { dispatcher->WakeWaiter(); });
    if (!connection_)
        return;
    if (!connection_->isConnected()) {
        std::fprintf(stderr, "%s: no session bus (%s); messages stay inside this program\n",
                     qPrintable(program_), qPrintable(connection_->lastError().message()));
        return;
    }
    endpoint_ = new BusEndpoint(dispatcher_.get());
    endpoint_->moveToThread(&endpointThread_);
    endpointThread_.start();
    connection_->registerVirtualObject(QString::fromLatin1(BusWire::ObjectPath), endpoint_);
}

DBusMessageBus::~DBusMessageBus()
{
    if (MessageBus::Installed() == this)
        MessageBus::Install(nullptr);
    if (endpoint_) {
        connection_->unregisterObject(QString::fromLatin1(BusWire::ObjectPath));
        endpointThread_.quit();
        endpointThread_.wait();
        delete endpoint_;
    }
    if (connection_)
        QDBusConnection::disconnectFromBus(connectionName_);
}

bool DBusMessageBus::IsConnected() const
{
    return connection_ && connection_->isConnected();
}

bool DBusMessageBus::Join()
{
    if (!busName_.isEmpty())
        return true;
    if (!IsConnected() || !BusName::IsValidProgram(program_.toStdString()))
        return false;
    const QString wanted = prefix_ + program_ + QStringLiteral(".P%1").arg(QCoreApplication::applicationPid());
    const auto reply = connection_->interface()->registerService(
        wanted, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    busName_ = wanted;
    return true;
}

std::vector<BusPeer> DBusMessageBus::Peers()
{
    std::vector<BusPeer> peers;
    peers.push_back({program_.toStdString(), std::uint32_t(QCoreApplication::applicationPid()), {}, true});
    if (!IsConnected())
        return peers;
    const QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const QDBusMessage reply = connection_->call(list, QDBus::Block, SendTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return peers;
    const std::string prefix = prefix_.toStdString();
    for (const QString& name : reply.arguments().constFirst().toStringList()) {
        if (name == busName_)
            continue;
        if (const auto parts = BusName::Parse(name.toStdString(), prefix))
            peers.push_back({parts->program, parts->pid, name.toStdString(), false});
    }
    return peers;
}

void DBusMessageBus::Post(const BusPeer& peer, std::string_view name, std::int32_t wParam, std::int32_t lParam)
{
    if (peer.self) {
        dispatcher_->Post(std::string(name), wParam, lParam);
        return;
    }
    if (IsConnected())
        connection_->send(WireCall(QString::fromStdString(peer.address), BusWire::PostMember, name, wParam, lParam));
}

BusSendResult DBusMessageBus::Send(const BusPeer& peer, std::string_view name, std::int32_t wParam,
                                   std::int32_t lParam)
{
    return peer.self ? SendSelf(name, wParam, lParam) : SendRemote(peer, name, wParam, lParam);
}

BusSendResult DBusMessageBus::SendSelf(std::string_view name, std::int32_t wParam, std::int32_t lParam)
{
    if (dispatcher_->OnGuiThread()) {
        BusSendResult result{BusSendStatus::Ok, std::nullopt};
        dispatcher_->Send(std::string(name), wParam, lParam,
                          [&result](std::optional<std::int32_t> last) { result.result = last; });
        return result;
    }
    // From a worker: the handlers run on the GUI thread while this thread waits.
    std::promise<std::optional<std::int32_t>> ran;
    auto future = ran.get_future();
    dispatcher_->Send(std::string(name), wParam, lParam,
                      [&ran](std::optional<std::int32_t> last) { ran.set_value(last); });
    return {BusSendStatus::Ok, future.get()};
}

BusSendResult DBusMessageBus::SendRemote(const BusPeer& peer, std::string_view name, std::int32_t wParam,
                                         std::int32_t lParam)
{
    if (!IsConnected())
        return {BusSendStatus::Failed, std::nullopt};
    const QDBusMessage call = WireCall(QString::fromStdString(peer.address), BusWire::SendMember, name, wParam, lParam);
    if (!dispatcher_->OnGuiThread())
        return FromReply(connection_->call(call, QDBus::Block, SendTimeoutMs));

    QDBusPendingCall pending = connection_->asyncCall(call, SendTimeoutMs);
    // The GUI thread sleeps until the reply is in (the waiter wakes it) or a send for it arrives,
    // which it serves meanwhile, so that two programs sending to each other do not stall.
    replies_->Watch(pending);
    // A little beyond the bus's own time-out, which normally ends the wait with NoReply.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SendTimeoutMs + 500);
    dispatcher_->ServeUntil([&pending] { return pending.isFinished(); }, deadline);
    replies_->Release();
    if (!pending.isFinished())
        return {BusSendStatus::TimedOut, std::nullopt};
    return FromReply(pending.reply());
}
