#include "server/CAutomationServer.h"

#include "server/CTqMathDlgAutoProxy.h"

#include <QDBusConnectionInterface>
#include <QDBusError>

namespace {
const QString ErrorUnknownClass = QStringLiteral("org.tellarix.tqMath.Error.UnknownClass");
const QString ErrorUnknownObject = QStringLiteral("org.tellarix.tqMath.Error.UnknownObject");
const QString ErrorTooManyObjects = QStringLiteral("org.tellarix.tqMath.Error.TooManyObjects");

// "TqMath.Application" -> "/TqMath/Application/<n>"; programmatic ids are ours, made of letters.
QString PathFor(const QString& progId, quint64 nId)
{
    QString path = QLatin1Char('/') + progId;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    return path + QLatin1Char('/') + QString::number(nId);
}
}

CAutomationServer::CAutomationServer()
{
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CAutomationServer::OnClientGone);
}

CAutomationServer::~CAutomationServer()
{
    if (m_bus)
        m_bus->unregisterObject(QStringLiteral("/"));
    for (const auto& [path, entry] : m_objects) {
        if (m_bus)
            m_bus->unregisterObject(path);
    }
}

void CAutomationServer::RegisterClass(const QString& progId, Factory factory)
{
    m_classes[progId] = std::move(factory);
}

bool CAutomationServer::Export(const QDBusConnection& bus)
{
    m_bus = bus;
    m_watcher.setConnection(bus);
    return m_bus->registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAllSlots);
}

QObject* CAutomationServer::Object(const QString& path) const
{
    const auto it = m_objects.find(path);
    return it == m_objects.end() ? nullptr : it->second.object.get();
}

std::optional<QString> CAutomationServer::CreateFor(const QString& client, const QString& progId)
{
    const auto cls = m_classes.find(progId);
    if (cls == m_classes.end() || !LimitReached(client).isEmpty())
        return std::nullopt;
    auto object = cls->second();
    if (!object)
        return std::nullopt;
    const QString path = PathFor(progId, m_nNextId++);
    if (m_bus && !m_bus->registerObject(path, object.get(), QDBusConnection::ExportAllContents))
        return std::nullopt;
    const bool bWatched = ObjectCountOf(client) > 0;
    m_objects[path] = Entry{client, std::move(object)};
    ++m_counts[client];
    if (!bWatched && m_bus && !client.isEmpty()) {
        m_watcher.addWatchedService(client);
        // The client may have left before the watch was set up.
        if (!m_bus->interface()->isServiceRegistered(client).value())
            OnClientGone(client);
    }
    return path;
}

bool CAutomationServer::ReleaseFor(const QString& client, const QString& path)
{
    const auto it = m_objects.find(path);
    if (it == m_objects.end() || it->second.client != client)
        return false;
    if (m_bus)
        m_bus->unregisterObject(path);
    m_objects.erase(it);
    const auto count = m_counts.find(client);
    if (--count->second == 0) {
        m_counts.erase(count);
        m_watcher.removeWatchedService(client);
    }
    return true;
}

void CAutomationServer::ReleaseAllOf(const QString& client)
{
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (it->second.client == client) {
            if (m_bus)
                m_bus->unregisterObject(it->first);
            it = m_objects.erase(it);
        } else {
            ++it;
        }
    }
    m_counts.erase(client);
    m_watcher.removeWatchedService(client);
}

std::size_t CAutomationServer::ObjectCountOf(const QString& client) const
{
    const auto it = m_counts.find(client);
    return it == m_counts.end() ? 0 : it->second;
}

void CAutomationServer::OnClientGone(const QString& client)
{
    ReleaseAllOf(client);
}

QString CAutomationServer::LimitReached(const QString& client) const
{
    if (ObjectCountOf(client) >= kMaxObjectsPerClient)
        return QStringLiteral("This client already holds %1 objects: release some first").arg(kMaxObjectsPerClient);
    if (m_objects.size() >= kMaxObjects)
        return QStringLiteral("The server already holds %1 objects of all its clients: release some first")
            .arg(kMaxObjects);
    return {};
}

QString CAutomationServer::CallerName() const
{
    return calledFromDBus() ? message().service() : QString();
}

QDBusObjectPath CAutomationServer::Create(const QString& progId)
{
    const QString client = CallerName();
    const auto path = CreateFor(client, progId);
    if (!path) {
        if (!calledFromDBus())
            return QDBusObjectPath(QStringLiteral("/"));
        if (const QString limit = LimitReached(client); m_classes.count(progId) && !limit.isEmpty())
            sendErrorReply(ErrorTooManyObjects, limit);
        else
            sendErrorReply(ErrorUnknownClass, QStringLiteral("No automation class \"%1\"").arg(progId));
        return QDBusObjectPath(QStringLiteral("/"));
    }
    return QDBusObjectPath(*path);
}

void CAutomationServer::Release(const QDBusObjectPath& path)
{
    if (!ReleaseFor(CallerName(), path.path()) && calledFromDBus())
        sendErrorReply(ErrorUnknownObject, QStringLiteral("No object %1 of this client").arg(path.path()));
}

std::unique_ptr<QObject> CAutomationServer::MakeApplicationObject(CTqMathDlg* pDialog)
{
    return std::make_unique<CTqMathDlgAutoProxy>(pDialog);
}
