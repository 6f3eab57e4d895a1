#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Watches the calculation server for the shell's whole life. When tqMath leaves the bus unasked (it
// crashed or was killed, busy or idle) the operator is told once, any wait for its answer ends
// (serverGone) and a new tqMath is started. While an answer is awaited the server is pinged: one that no
// longer answers the bus (hung or stopped) is ended, and so replaced as one that was lost. A request is posted only to a server on the bus: with none
// there it is held, a tqMath is started and the request goes out when the new server has joined.
class CServerWatch : public QObject {
    Q_OBJECT
public:
    // start: starts tqMath; false when it could not be started (the operator has been told).
    explicit CServerWatch(std::function<bool()> start, QObject* parent = nullptr);

    // Whether the shell waits for a request's answer.
    enum class Wait {
        Answer,
        // The answer is an announcement of changed data, which tqMath leaves out when the request fails
        // (and says why itself): it shows that tqMath answers, and nothing waits for it. Until it comes
        // the server is pinged all the same, so that one that hangs or dies on the request is said.
        None,
    };
    // Posts the request (a message name) to all programs and waits for its answer `done`; with no
    // tqMath on the bus the request is held until one has joined.
    void Ask(const std::string& request, std::int32_t wParam, std::int32_t lParam, const std::string& done,
             Wait wait = Wait::Answer);
    bool Awaiting() const { return !m_awaited.empty(); }
    // An answer is awaited, or a request's announcement has not come yet.
    bool Watching() const { return Awaiting() || !m_announced.empty(); }
    // A tqMath has been started outside the watch (at the shell's start): requests wait for it to join.
    void ServerStarting();
    // The shell ends tqMath itself (its own exit): that is no loss to report.
    void Stop() { m_stopped = true; }

    // A name of this data folder's bus joined (newOwner set) or left it; public for the bus signal
    // and for tests.
    void OnNameChanged(const QString& name, bool joined);

signals:
    void serverGone();

private slots:
    void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Request {
        std::string name;
        std::int32_t wParam = 0;
        std::int32_t lParam = 0;
    };

    // The answer `done` ends its wait, whoever asked.
    void Awaits(const std::string& done);
    static bool ServerOnBus();
    static void Post(const Request& request);
    void OnServerGone();
    void OnServerJoined();
    // Starts a new tqMath unless one is on its way; false when it could not be started.
    bool StartServer();
    void EndWaits();
    // While an answer is awaited: pings the server that should give it.
    void PingServer();
    void OnServerHung(const QString& address);

    // A started tqMath joins the bus within seconds, its dialog and handlers made; one that has not
    // joined after this long will not, and the requests held for it are given up.
    static constexpr int kJoinWaitMs = 30000;

    // A ping is answered by the server's bus connection, which runs beside its calculations: a reply
    // comes within milliseconds even while the server computes or shows a dialog. One left without reply
    // this long, on however loaded a machine, comes from a server that has stopped.
    static constexpr int kPingEveryMs = 5000;
    static constexpr int kPingReplyMs = 15000;

    std::function<bool()> m_start;
    QTimer m_joinWait;
    QTimer m_ping;
    bool m_pinging = false;  // a ping awaits its reply
    bool m_hung = false;     // the server on its way off the bus was ended by the watch as hung
    std::set<std::string> m_awaited;
    std::set<std::string> m_announced;  // announcements of requests nothing waits for, not yet come
    std::set<std::string> m_answers;  // answers whose arrival the watch listens for
    std::vector<Request> m_held;
    bool m_starting = false;
    // The watch started the server on the bus, and it has answered nothing yet: a server that dies
    // before its first answer would die again, so its loss is not followed by another start until
    // the operator asks for something.
    bool m_startedUnanswered = false;
    bool m_stopped = false;
};
