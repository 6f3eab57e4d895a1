// A stand-in program for the multi-process bus tests.
//
//   tx_bus_peer --program NAME --folder DIR [--reply MSG=VALUE] [--busy MSG=MS] [--hang MSG]
//               [--on MSG=COMMAND] [--echo MSG=REPLY] [--quiet]
//
// Joins the bus as NAME on data folder DIR and prints "ready" when other programs can see it. Every
// registered message it receives is printed as "got MSG WPARAM LPARAM" once its handler has run; the
// handler returns VALUE for --reply (else 0), first sleeps MS for --busy, never returns for --hang and
// runs COMMAND for --on, and for --echo posts REPLY with the same parameters to the shell (mask 1)
// through one post office made at the first echo; --quiet prints nothing per message. Commands
// arrive one per line on stdin (the program ends at end of input):
//   post MASK MSG W L     prints "posted"
//   send MASK MSG W L     prints "sent ok|timeout|failed MILLISECONDS"
//   result MASK MSG W L   prints "result VALUE" or "result none" (SendForResult)
//   all MSG W L           a post with bAll set and mask 0; prints "posted"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "platform/bus/DBusMessageBus.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

void Say(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* StatusText(BusSendStatus s)
{
    switch (s) {
    case BusSendStatus::Ok: return "ok";
    case BusSendStatus::TimedOut: return "timeout";
    case BusSendStatus::Failed: return "failed";
    }
    return "?";
}

void RunCommand(const std::string& line)
{
    std::istringstream in(line);
    std::string verb, name;
    int mask = 0;
    std::int32_t w = 0, l = 0;
    if (!(in >> verb))
        return;
    if (verb == "all")
        in >> name >> w >> l;
    else
        in >> mask >> name >> w >> l;
    const auto id = MessageTable::Find(name);
    if (!in || !id) {
        Say("bad command: " + line);
        return;
    }
    CPostOffice office;
    if (verb == "post" || verb == "all") {
        office.PostToAll(*id, w, l, verb == "all", mask);
        Say("posted");
    } else if (verb == "send") {
        const auto start = std::chrono::steady_clock::now();
        const BusSendStatus s = office.SendToAll(*id, w, l, false, mask);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        Say(std::string("sent ") + StatusText(s) + " " + std::to_string(ms));
    } else if (verb == "result") {
        const auto r = office.SendForResult(*id, w, l, mask);
        Say("result " + (r ? std::to_string(*r) : std::string("none")));
    } else {
        Say("bad command: " + line);
    }
}

std::map<std::string, std::string> Options(const QStringList& args, const QString& option)
{
    std::map<std::string, std::string> values;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] != option)
            continue;
        const QString v = args[i + 1];
        const qsizetype eq = v.indexOf('=');
        values[v.left(eq < 0 ? v.size() : eq).toStdString()] = eq < 0 ? std::string() : v.mid(eq + 1).toStdString();
    }
    return values;
}

QString Option(const QStringList& args, const QString& option)
{
    const qsizetype i = args.indexOf(option);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto replies = Options(args, QStringLiteral("--reply"));
    const auto busy = Options(args, QStringLiteral("--busy"));
    const auto hang = Options(args, QStringLiteral("--hang"));
    const auto on = Options(args, QStringLiteral("--on"));
    const auto echo = Options(args, QStringLiteral("--echo"));
    const bool quiet = args.contains(QStringLiteral("--quiet"));
    std::unique_ptr<CPostOffice> echoOffice;

    DBusMessageBus bus(Option(args, QStringLiteral("--program")),
                       Option(args, QStringLiteral("--folder")).toStdString());
    MessageBus::Install(&bus);

    QObject window;  // the receiver: lists every message of the table
    for (const std::string_view sv : MessageTable::SharedNames) {
        const std::string name(sv);
        BusReceivers::Handle(&window, *MessageTable::Find(name), [=, &echoOffice](std::int32_t w, std::int32_t l) {
            if (hang.count(name))
                for (;;)
                    QThread::sleep(1);
            if (const auto b = busy.find(name); b != busy.end())
                QThread::msleep(std::stoul(b->second));
            if (const auto c = on.find(name); c != on.end())
                RunCommand(c->second);
            if (const auto e = echo.find(name); e != echo.end() && MessageTable::Find(e->second)) {
                if (!echoOffice)
                    echoOffice = std::make_unique<CPostOffice>();
                echoOffice->PostToAll(*MessageTable::Find(e->second), w, l, false, 1);
            }
            if (!quiet)
                Say("got " + name + " " + std::to_string(w) + " " + std::to_string(l));
            const auto r = replies.find(name);
            return r == replies.end() ? 0 : std::int32_t(std::stol(r->second));
        });
    }
    if (!bus.Join()) {
        Say("cannot join");
        return 1;
    }
    Say("ready " + bus.BusName().toStdString());

    std::thread input([&app] {
        std::string line;
        while (std::getline(std::cin, line))
            QMetaObject::invokeMethod(&app, [line] { RunCommand(line); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int rc = app.exec();
    input.join();
    return rc;
}
