#include "BusTestSupport.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "platform/bus/DBusMessageBus.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class InProcess : public ::testing::Test {
protected:
    // Records "<object name>" for each handler run.
    void Record(QObject* receiver, unsigned msg)
    {
        BusReceivers::Handle(receiver, msg, [this, receiver](std::int32_t, std::int32_t) {
            log.push_back(receiver->objectName().toStdString());
            return 0;
        });
    }

    static QObject* Make(const char* name, QObject* parent)
    {
        auto* o = new QObject(parent);
        o->setObjectName(name);
        return o;
    }

    void Pump() { QCoreApplication::processEvents(); }

    TestFolder folder;
    DBusMessageBus bus{QStringLiteral("Tellarix"), folder.Path()};
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(InProcess, ParentsBeforeChildrenWhateverTheRegistrationOrder)
{
    QObject root;
    root.setObjectName("root");
    QObject* a = Make("a", &root);
    QObject* b = Make("b", &root);
    QObject* a1 = Make("a1", a);
    for (QObject* o : {b, a1, a, &root})
        Record(o, tqLoadDataMsg);

    CPostOffice office(&bus);
    office.PostToAll(tqLoadDataMsg, 0, 0, false, 1);
    EXPECT_TRUE(log.empty()) << "a post is handled from the event loop";
    Pump();
    EXPECT_EQ(log, (Log{"root", "a", "a1", "b"}));

    log.clear();
    office.SendToAll(tqLoadDataMsg, 0, 0, false, 1);
    EXPECT_EQ(log, (Log{"root", "a", "a1", "b"})) << "a send runs the handlers before it returns";
}

TEST_F(InProcess, ReceiverDestroyedByAnEarlierHandlerIsSkippedAndTheOthersStillReceive)
{
    for (const bool send : {false, true}) {
        log.clear();
        QObject parent;
        QObject* a = Make("a", &parent);
        QObject* b = Make("b", &parent);
        QObject* c = Make("c", &parent);
        BusReceivers::Handle(a, tqLoadDataMsg, [&, b](std::int32_t, std::int32_t) {
            log.push_back("a");
            delete b;
            return 0;
        });
        Record(b, tqLoadDataMsg);
        Record(c, tqLoadDataMsg);
        CPostOffice office(&bus);
        if (send) {
            office.SendToAll(tqLoadDataMsg, 0, 0, false, 1);
        } else {
            office.PostToAll(tqLoadDataMsg, 0, 0, false, 1);
            Pump();
        }
        EXPECT_EQ(log, (Log{"a", "c"})) << (send ? "send" : "post");
    }
}

TEST_F(InProcess, OwnCopyOfABroadcastRunsAfterTheSendingHandlerReturns)
{
    QObject view;
    BusReceivers::Handle(&view, tqCalcConcDoneMsg, [&](std::int32_t, std::int32_t) {
        CPostOffice(&bus).PostToAll(tqMultiSpectrumChangedMsg, 0, 0, false, 15);
        log.push_back("done handler ends");
        return 0;
    });
    BusReceivers::Handle(&view, tqMultiSpectrumChangedMsg, [&](std::int32_t, std::int32_t) {
        log.push_back("reload");
        return 0;
    });
    CPostOffice(&bus).PostToAll(tqCalcConcDoneMsg, 0, 1, false, 15);
    Pump();
    Pump();
    EXPECT_EQ(log, (Log{"done handler ends", "reload"}));
}

TEST_F(InProcess, PostedMessagesAreHandledInsideAModalLoop)
{
    QObject dialogOwner;
    bool seenInsideLoop = false, inLoop = false;
    QEventLoop* running = nullptr;
    BusReceivers::Handle(&dialogOwner, tqWorkOnlineMsg, [&](std::int32_t, std::int32_t) {
        QEventLoop modal;  // as a message box would run it
        // Dismissed by the second message's handler; the timer only ends a loop that never sees it.
        QTimer::singleShot(60000, &modal, &QEventLoop::quit);
        running = &modal;
        inLoop = true;
        modal.exec();
        inLoop = false;
        running = nullptr;
        return 0;
    });
    BusReceivers::Handle(&dialogOwner, tqInterfaceColorChangedMsg, [&](std::int32_t, std::int32_t) {
        seenInsideLoop = inLoop;
        if (running)
            running->quit();
        return 0;
    });
    CPostOffice office(&bus);
    office.PostToAll(tqWorkOnlineMsg, 1, 0, false, 1);
    office.PostToAll(tqInterfaceColorChangedMsg, 0, 0, false, 1);
    Pump();
    EXPECT_TRUE(seenInsideLoop);
}

TEST_F(InProcess, AReceiverHasOneEntryPerMessageAndMadeLaterMissesEarlierPosts)
{
    QObject first;
    first.setObjectName("first");
    BusReceivers::Handle(&first, tqSaveDataMsg, [&](std::int32_t, std::int32_t) { return 1; });
    Record(&first, tqSaveDataMsg);  // replaces the entry above
    CPostOffice(&bus).PostToAll(tqSaveDataMsg, 0, 0, false, 1);
    QObject later;
    later.setObjectName("later");
    Record(&later, tqSaveDataMsg);
    Pump();
    EXPECT_EQ(log, (Log{"first"}));

    log.clear();
    BusReceivers::Remove(&first, tqSaveDataMsg);
    EXPECT_EQ(CPostOffice(&bus).SendForResult(tqSaveDataMsg, 0, 0, 1), 0);
    EXPECT_EQ(log, (Log{"later"}));
}

TEST(NoSessionBus, BroadcastsStayInsideTheProgramAfterOneLineOnStderr)
{
    TestFolder folder;
    testing::internal::CaptureStderr();
    DBusMessageBus bus(QStringLiteral("Tellarix"), folder.Path(), QStringLiteral("unix:path=/nonexistent/bus"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bus.IsConnected());
    EXPECT_FALSE(bus.Join());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    QObject view;
    int got = 0;
    BusReceivers::Handle(&view, tqMultiSpectrumChangedMsg, [&](std::int32_t, std::int32_t) { return ++got; });
    CPostOffice office(&bus);
    ASSERT_EQ(office.Processes().size(), 1u);
    office.PostToAll(tqMultiSpectrumChangedMsg, 0, 0, false, 15);
    QCoreApplication::processEvents();
    EXPECT_EQ(got, 1);
    EXPECT_EQ(office.SendToAll(tqMultiSpectrumChangedMsg, 0, 0, false, 15), BusSendStatus::Ok);
    EXPECT_EQ(got, 2);
}
