#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <string_view>

// A companion program the shell has started, on its way to the message bus. A broadcast reaches only
// the programs on the bus when it is sent, so what is meant for the companion waits until it has joined;
// one that has not joined within kJoinWaitMs will not, and what waited for it is given up.
class CCompanionJoin : public QObject {
    Q_OBJECT
public:
    // program: the name the companion joins the bus under ("tqDevice").
    explicit CCompanionJoin(std::string program, QObject* parent = nullptr);

    // The shell has started the companion: from now on actions wait for its join.
    void Starting();
    // Runs `go` at once when the companion is on the bus or none is on its way; else once it joins, or
    // `late` in its place when it has not joined in time. One action waits at most: a later one takes
    // the place of the one waiting.
    void WhenJoined(std::function<void()> go, std::function<void()> late);
    bool Holding() const { return static_cast<bool>(m_go); }
    // Started and not yet on the bus.
    bool OnItsWay() const { return m_starting; }
    // The bus address of another program of that name on this data folder's bus; empty with none there.
    static QString AddressOf(std::string_view program);

    // A name of this data folder's bus joined (joined set) or left it; public for the bus signal and for
    // tests.
    void OnNameChanged(const QString& name, bool joined);

    // Its dialogs and handlers made, a started program joins the bus within seconds, also on a loaded
    // machine; the server is given as long.
    static constexpr int kJoinWaitMs = 30000;

signals:
    // The companion left the bus: it ended, however it ended.
    void left();

private slots:
    void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    bool OnBus() const;
    void Joined();
    void GiveUp();

    std::string m_program;
    QTimer m_joinWait;
    std::function<void()> m_go;
    std::function<void()> m_late;
    bool m_starting = false;
};
