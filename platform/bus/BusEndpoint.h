#pragma once

#include <QDBusVirtualObject>

class BusDispatcher;

// The object "/" of a program on the session bus. It lives on a thread of its own, so that messages keep
// being taken off the bus while the GUI thread is busy or waits for a reply; it decodes each call
// (untrusted input: anything but the exact wire form is refused) and hands it to the dispatcher.
class BusEndpoint : public QDBusVirtualObject {
public:
    explicit BusEndpoint(BusDispatcher* dispatcher) : dispatcher_(dispatcher) {}

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    BusDispatcher* dispatcher_;
};
