#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <set>
#include <string>

// Watches the calculation server while the shell waits for one of its answers. When tqMath leaves the
// bus before it answered (it crashed or was killed), the operator is told, the waits end (serverGone)
// and a new tqMath is started, so that the next request is answered.
class CServerWatch : public QObject {
    Q_OBJECT
public:
    // restart: starts tqMath again.
    explicit CServerWatch(std::function<void()> restart, QObject* parent = nullptr);

    // The shell has asked tqMath and waits for the answer `done` (a message name).
    void Await(const std::string& done);
    bool Awaiting() const { return !m_awaited.empty(); }
    // The shell ends tqMath itself (its own exit): that is no loss to report.
    void Stop() { m_stopped = true; }

    // A bus name left the bus (its new owner is empty); public for the bus signal and for tests.
    void OnNameGone(const QString& name);

signals:
    void serverGone();

private slots:
    void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    std::function<void()> m_restart;
    std::set<std::string> m_awaited;
    bool m_stopped = false;
};
