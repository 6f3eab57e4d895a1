/*
 * Drives the automation server in-process, keyed by client bus names such as ":1.7"; only the
 * limit test goes over a real bus. Each application object is a proxy that points to the dialog,
 * and the dialog links to the newest proxy. The tests check that releases and the dialog's
 * destruction keep these links consistent, and that only the creating client may release an
 * object. They also check that a client leaving frees only its own objects, and that per-client
 * and server-wide limits hold.
 */
#include "server/CAutomationServer.h"
#include "server/CTqMathApp.h"
#include "server/CTqMathDlg.h"
#include "server/CTqMathDlgAutoProxy.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Each test gets an application object, a created dialog and a server with the application class
// registered; the factory reads dlg.get() when an object is made, not at registration.
class AutomationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg = std::make_unique<CTqMathDlg>();
        ASSERT_TRUE(dlg->Create());
        server.RegisterClass("TqMath.Application", [this] { return CAutomationServer::MakeApplicationObject(dlg.get()); });
    }

    CTqMathDlgAutoProxy* Proxy(const QString& path) const
    {
        return qobject_cast<CTqMathDlgAutoProxy*>(server.Object(path));
    }

    // The application object is declared first, so it is built before, and destroyed after, the
    // dialog and the server.
    CTqMathApp app;
    std::unique_ptr<CTqMathDlg> dlg;
    CAutomationServer server;
};
}

TEST_F(AutomationTest, TheDialogPointsToTheLastProxyAndReleasingItClearsThatLink)
{
    // Two creations by the same client give distinct paths under the class's prefix, and the
    // dialog's link follows the latest one.
    const auto first = server.CreateFor(":1.7", "TqMath.Application");
    const auto second = server.CreateFor(":1.7", "TqMath.Application");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(first->startsWith("/TqMath/Application/"));
    EXPECT_EQ(Proxy(*first)->Dialog(), dlg.get());
    EXPECT_EQ(dlg->AutoProxy(), Proxy(*second));

    // The older proxy going leaves the dialog's link to the newer one alone.
    EXPECT_TRUE(server.ReleaseFor(":1.7", *first));
    EXPECT_EQ(dlg->AutoProxy(), Proxy(*second));
    EXPECT_TRUE(server.ReleaseFor(":1.7", *second));
    EXPECT_EQ(dlg->AutoProxy(), nullptr);
    EXPECT_EQ(server.ObjectCount(), 0u);
    // Releasing every proxy leaves the program running.
    EXPECT_FALSE(dlg->HasExited());
    EXPECT_EQ(app.MainDialog(), dlg.get());
}

// Before the fix a proxy released after the dialog had gone wrote into the freed dialog.
TEST_F(AutomationTest, ProxiesReleasedAfterTheDialogHasGoneDoNotReachIt)
{
    const auto first = server.CreateFor(":1.7", "TqMath.Application");
    const auto second = server.CreateFor(":1.8", "TqMath.Application");
    ASSERT_TRUE(first && second);
    // Destroying the dialog first must clear the pointer in every live proxy, whichever client
    // owns it; the releases that follow then touch no dialog.
    dlg.reset();
    EXPECT_EQ(Proxy(*first)->Dialog(), nullptr);
    EXPECT_EQ(Proxy(*second)->Dialog(), nullptr);
    EXPECT_TRUE(server.ReleaseFor(":1.7", *first));
    EXPECT_TRUE(server.ReleaseFor(":1.8", *second));
}

TEST_F(AutomationTest, OnlyTheCreatingClientReleasesAnObjectAndUnknownNamesAreRefused)
{
    // Unregistered and empty class names give no path.
    EXPECT_FALSE(server.CreateFor(":1.7", "tqMath.Unknown"));
    EXPECT_FALSE(server.CreateFor(":1.7", ""));
    const auto path = server.CreateFor(":1.7", "TqMath.Application");
    ASSERT_TRUE(path);
    // A release by another client, of an unknown path, or of the root factory path fails and
    // leaves one object; a second release of the same path fails too.
    EXPECT_FALSE(server.ReleaseFor(":1.9", *path));
    EXPECT_FALSE(server.ReleaseFor(":1.7", "/TqMath/Application/999"));
    EXPECT_FALSE(server.ReleaseFor(":1.7", "/"));
    EXPECT_EQ(server.ObjectCount(), 1u);
    EXPECT_TRUE(server.ReleaseFor(":1.7", *path));
    EXPECT_FALSE(server.ReleaseFor(":1.7", *path));
}

TEST_F(AutomationTest, AClientLeavingTheBusReleasesItsObjectsOnly)
{
    const auto a1 = server.CreateFor(":1.7", "TqMath.Application");
    const auto a2 = server.CreateFor(":1.7", "TqMath.Application");
    const auto b = server.CreateFor(":1.8", "TqMath.Application");
    ASSERT_TRUE(a1 && a2 && b);
    // Only :1.7's two objects go, and :1.8's stays; the dialog keeps its link to b, which was the
    // newest proxy.
    server.ReleaseAllOf(":1.7");
    EXPECT_EQ(server.ObjectCount(), 1u);
    EXPECT_EQ(server.Object(*a1), nullptr);
    EXPECT_NE(server.Object(*b), nullptr);
    EXPECT_EQ(dlg->AutoProxy(), Proxy(*b));
}

// A client that creates objects without end is refused past its limit with a bus error that says so;
// other clients are not held back, and a release makes room again.
TEST_F(AutomationTest, AClientPastItsObjectLimitGetsABusErrorThatSaysSo)
{
    // Two separate named connections give the server and the client different bus names, so the
    // server can tell which client made a call.
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "tx-limit-server");
    QDBusConnection clientBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "tx-limit-client");
    ASSERT_TRUE(serverBus.isConnected() && clientBus.isConnected());
    ASSERT_TRUE(server.Export(serverBus));
    // The call is made asynchronously and events are processed until the reply arrives, because
    // the server answers on this same thread.
    const auto call = [&](const QString& method, const QVariant& argument) {
        QDBusMessage message = QDBusMessage::createMethodCall(serverBus.baseService(), "/",
                                                              "org.tellarix.tqMath.Automation", method);
        message << argument;
        QDBusPendingCall pending = clientBus.asyncCall(message);
        while (!pending.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return pending.reply();
    };

    const QDBusMessage made = call("Create", QStringLiteral("TqMath.Application"));
    ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();
    const QString client = clientBus.baseService();
    // The client is filled to its limit through CreateFor under its own bus name; one object has
    // already come from the real call.
    while (server.ObjectCountOf(client) < CAutomationServer::kMaxObjectsPerClient)
        ASSERT_TRUE(server.CreateFor(client, "TqMath.Application"));

    const QDBusMessage refused = call("Create", QStringLiteral("TqMath.Application"));
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.tellarix.tqMath.Error.TooManyObjects"));
    EXPECT_TRUE(refused.errorMessage().contains(QString::number(CAutomationServer::kMaxObjectsPerClient)))
        << refused.errorMessage().toStdString();
    EXPECT_EQ(server.ObjectCountOf(client), CAutomationServer::kMaxObjectsPerClient);
    // The limit is per client: the server's own bus name can still create objects.
    EXPECT_TRUE(server.CreateFor(serverBus.baseService(), "TqMath.Application"));
    // An unknown class is still named as such.
    EXPECT_EQ(call("Create", QStringLiteral("TqMath.Unknown")).errorName(),
              QStringLiteral("org.tellarix.tqMath.Error.UnknownClass"));

    const QDBusMessage released = call("Release", QVariant::fromValue(made.arguments().value(0).value<QDBusObjectPath>()));
    EXPECT_EQ(released.type(), QDBusMessage::ReplyMessage) << released.errorMessage().toStdString();
    EXPECT_EQ(call("Create", QStringLiteral("TqMath.Application")).type(), QDBusMessage::ReplyMessage);

    // Leaving the bus frees every object of the client (the connection closes with its last handle).
    clientBus = QDBusConnection(QStringLiteral("no such connection"));
    QDBusConnection::disconnectFromBus("tx-limit-client");
    // The bus tells of the client's leaving in its own time: the bound only catches a hang.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.ObjectCountOf(client) == 0; }, 120000));
    EXPECT_EQ(server.ObjectCountOf(client), 0u);
    EXPECT_EQ(server.ObjectCount(), 1u);
}

// Many clients that each stay under their own limit are bounded together; whatever is released can
// be made again, by any client.
TEST_F(AutomationTest, ClientsTogetherAreBoundedByTheServersOwnLimit)
{
    // Each client makes one fewer object than its own limit, so only the server-wide limit can
    // stop the loop; with a per-client limit of N, clients :1.0, :1.1 and onward get N-1 each
    // until kMaxObjects exist.
    std::size_t made = 0;
    for (int client = 0; made < CAutomationServer::kMaxObjects; ++client)
        for (std::size_t i = 0; i < CAutomationServer::kMaxObjectsPerClient - 1 && made < CAutomationServer::kMaxObjects; ++i, ++made)
            ASSERT_TRUE(server.CreateFor(":1." + QString::number(client), "TqMath.Application"));
    EXPECT_EQ(server.ObjectCount(), CAutomationServer::kMaxObjects);
    EXPECT_FALSE(server.CreateFor(":1.99", "TqMath.Application")) << "a new client passed the server's limit";
    EXPECT_FALSE(server.CreateFor(":1.0", "TqMath.Application"));
    server.ReleaseAllOf(":1.1");
    EXPECT_TRUE(server.CreateFor(":1.99", "TqMath.Application"));
}
