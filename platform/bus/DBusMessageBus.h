#pragma once

#include "platform/DataFolder.h"
#include "platform/MessageBus.h"

#include <QDBusConnection>
#include <QString>
#include <QThread>

#include <filesystem>
#include <memory>
#include <optional>

class BusDispatcher;
class BusReplyWaiter;
class BusEndpoint;

// The message bus of a program on the D-Bus session bus. Made on the GUI thread at start-up and
// installed (MessageBus::Install); once the main window exists, Join takes the program's bus name
// (BusName), from when on the other programs on the same data folder see it:
//
//     DBusMessageBus bus(QStringLiteral("tqMath"));
//     MessageBus::Install(&bus);
//     ... main window ...
//     bus.Join();
//
// Receivers register their handlers with BusReceivers. Without a session bus the program runs on with
// its messages kept inside it, after one line on stderr.
class DBusMessageBus : public MessageBus {
public:
    // A program waits this long for another program's handlers, then skips it.
    static constexpr int SendTimeoutMs = 5000;

    explicit DBusMessageBus(const QString& program, const std::filesystem::path& folder = DataFolder::Path());
    // On the bus at `address` (a D-Bus address) in place of the session bus; an empty address makes a
    // bus that stays inside the program (for tests of the in-process delivery).
    DBusMessageBus(const QString& program, const std::filesystem::path& folder, const QString& address);
    ~DBusMessageBus() override;
    DBusMessageBus(const DBusMessageBus&) = delete;
    DBusMessageBus& operator=(const DBusMessageBus&) = delete;

    // Takes the program's bus name; false without a bus, with a program name that cannot be a bus name,
    // or when the name is taken.
    bool Join();
    bool IsConnected() const;
    QString BusName() const { return busName_; }

    std::vector<BusPeer> Peers() override;
    void Post(const BusPeer& peer, std::string_view name, std::int32_t wParam, std::int32_t lParam) override;
    BusSendResult Send(const BusPeer& peer, std::string_view name, std::int32_t wParam,
                       std::int32_t lParam) override;

private:
    void Start();
    BusSendResult SendRemote(const BusPeer& peer, std::string_view name, std::int32_t wParam, std::int32_t lParam);
    BusSendResult SendSelf(std::string_view name, std::int32_t wParam, std::int32_t lParam);

    QString program_;
    QString connectionName_;
    QString prefix_;
    QString busName_;  // empty until joined
    std::optional<QDBusConnection> connection_;
    std::unique_ptr<BusDispatcher> dispatcher_;
    std::unique_ptr<BusReplyWaiter> replies_;  // after the dispatcher: gone before it, as it wakes it
    QThread endpointThread_;
    BusEndpoint* endpoint_ = nullptr;
};
