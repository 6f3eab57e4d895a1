#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class CTqMathDlg;

// The server's automation entry on the session bus: the object "/" makes objects by programmatic
// id (Create) and drops them (Release). An object belongs to the client that created it and is
// dropped also when that client leaves the bus. All objects are served by this one running copy.
// A client holds at most kMaxObjectsPerClient objects at a time, and all clients together at most
// kMaxObjects: one that creates without end, or many clients that each stay under their own limit,
// are refused rather than let grow the server's memory.
class CAutomationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tellarix.tqMath.Automation")
public:
    using Factory = std::function<std::unique_ptr<QObject>()>;

    // Far beyond what a script keeps alive (one or a few objects per class), small in memory (an
    // object costs about 2 kB with its bus registration).
    static constexpr std::size_t kMaxObjectsPerClient = 4096;
    // Two clients at their limit: about 16 MB of objects at the most, whatever the number of clients.
    static constexpr std::size_t kMaxObjects = 2 * kMaxObjectsPerClient;

    CAutomationServer();
    ~CAutomationServer() override;

    void RegisterClass(const QString& progId, Factory factory);
    // Exports "/" on the bus; false when the path cannot be registered.
    bool Export(const QDBusConnection& bus);

    // The operations behind the bus methods, for the client with the given unique bus name.
    // CreateFor gives the new object's path; nothing for an unknown programmatic id, a client at its
    // limit or a server at its own.
    std::optional<QString> CreateFor(const QString& client, const QString& progId);
    // False when the path names no object of that client.
    bool ReleaseFor(const QString& client, const QString& path);
    void ReleaseAllOf(const QString& client);

    std::size_t ObjectCount() const { return m_objects.size(); }
    std::size_t ObjectCountOf(const QString& client) const;
    QObject* Object(const QString& path) const;

    static std::unique_ptr<QObject> MakeApplicationObject(CTqMathDlg* pDialog);

public slots:
    QDBusObjectPath Create(const QString& progId);
    void Release(const QDBusObjectPath& path);

private:
    struct Entry {
        QString client;
        std::unique_ptr<QObject> object;
    };

    QString CallerName() const;
    // Why the client may make no further object; empty when it may.
    QString LimitReached(const QString& client) const;
    void OnClientGone(const QString& client);

    std::map<QString, Factory> m_classes;
    std::map<QString, Entry> m_objects;
    std::map<QString, std::size_t> m_counts;  // objects per client, only clients that hold some
    std::optional<QDBusConnection> m_bus;
    QDBusServiceWatcher m_watcher;
    quint64 m_nNextId = 1;
};
