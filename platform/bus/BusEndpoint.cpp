#include "platform/bus/BusEndpoint.h"

#include "exchange/MessageTable.h"
#include "platform/BusWire.h"
#include "platform/bus/BusDispatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaType>

namespace {

std::vector<BusWire::Value> WireValues(const QList<QVariant>& arguments)
{
    std::vector<BusWire::Value> values;
    for (const QVariant& a : arguments) {
        BusWire::Value v;
        if (a.metaType().id() == QMetaType::QString) {
            v.type = BusWire::Value::Type::Text;
            v.text = a.toString().toStdString();
        } else if (a.metaType().id() == QMetaType::Int) {
            v.type = BusWire::Value::Type::Int32;
            v.number = a.toInt();
        }
        values.push_back(std::move(v));
    }
    return values;
}

bool IsSharedName(std::string_view name)
{
    const auto id = MessageTable::Find(name);
    return id && MessageTable::IsShared(*id);
}

}  // namespace

QString BusEndpoint::introspect(const QString&) const
{
    return QStringLiteral(
        "<interface name=\"org.tellarix.Bus\">"
        "<method name=\"Post\"><arg name=\"name\" type=\"s\" direction=\"in\"/>"
        "<arg name=\"wParam\" type=\"i\" direction=\"in\"/><arg name=\"lParam\" type=\"i\" direction=\"in\"/>"
        "<annotation name=\"org.freedesktop.DBus.Method.NoReply\" value=\"true\"/></method>"
        "<method name=\"Send\"><arg name=\"name\" type=\"s\" direction=\"in\"/>"
        "<arg name=\"wParam\" type=\"i\" direction=\"in\"/><arg name=\"lParam\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"handled\" type=\"b\" direction=\"out\"/><arg name=\"result\" type=\"i\" direction=\"out\"/>"
        "</method></interface>");
}

bool BusEndpoint::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const std::vector<BusWire::Value> values = WireValues(message.arguments());
    const auto decoded = BusWire::Decode(message.interface().toStdString(), message.member().toStdString(),
                                         values, IsSharedName);
    if (!decoded)
        return false;  // the bus library answers a refused call with an error
    if (!decoded->send) {
        dispatcher_->Post(decoded->name, decoded->wParam, decoded->lParam);
        return true;
    }
    QDBusConnection replyVia = connection;
    QDBusMessage request = message;
    dispatcher_->Send(decoded->name, decoded->wParam, decoded->lParam,
                      [replyVia, request](std::optional<std::int32_t> last) mutable {
                          if (request.isReplyRequired())
                              replyVia.send(request.createReply(
                                  QList<QVariant>{QVariant(last.has_value()), QVariant(int(last.value_or(0)))}));
                      });
    return true;
}
