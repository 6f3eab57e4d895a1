// The simulated device program of the multi-process tests (never installed).
//
//   tqDevice [--folder DIR]
//
// Environment: TQDEVICE_SAMPLE "Fe=70;Cr=18;Ni=10;Mn=2" (mass percent; default that stainless steel) or
// TQDEVICE_SAMPLE_FILE (a file holding such a text, read again at each measurement), TQDEVICE_SEED (Poisson noise, default 1),
// TQDEVICE_SPEED (time-acceleration factor, default 1), TQDEVICE_FAULT ("error": every measurement is
// answered with tqErrorMeasureMsg; "silent": never answered), TQDEVICE_LOG (a file that gets every
// message received and posted, "got|post NAME W L"). Prints "ready" once on the bus. One copy runs per
// data folder, as one instrument serves it: a second copy prints "already running" and ends at once.
#include "tests/support/tqDevice/CSimulatedDevice.h"

#include "platform/BusName.h"
#include "platform/DataFolder.h"
#include "platform/bus/DBusMessageBus.h"

#include <QCoreApplication>

#include <clocale>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <sstream>

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// "org.tellarix.tqDevice.f<hash of the data folder>", the hash the message bus names carry.
QString ServiceName()
{
    const std::string prefix = BusName::FolderPrefix(DataFolder::Path());
    const std::string hash = prefix.substr(std::string_view("org.tellarix.F").size(), 8);
    return QStringLiteral("org.tellarix.tqDevice.f") + QString::fromStdString(hash).toLower();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The application took the user's locale: numbers it reads and prints keep their decimal point.
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--folder")); i >= 0 && i + 1 < args.size())
        ::setenv("TELLARIX_FILES", qPrintable(args[i + 1]), 1);

    // Asked for without queueing: a shell that was killed leaves its device running, and the next
    // start must not add a second instrument answering the same measurements.
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        std::puts("cannot join");
        return 1;
    }
    const auto reply = session.interface()->registerService(ServiceName(), QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        std::puts("already running");
        return 0;
    }

    CSimulatedDevice::Settings settings;
    std::string sample = Env("TQDEVICE_SAMPLE");
    if (const std::string file = Env("TQDEVICE_SAMPLE_FILE"); !file.empty()) {
        std::ifstream in(file);
        std::getline(in, sample);
        settings.samplePath = file;
    }
    settings.composition = CSimulatedDevice::ParseComposition(sample);
    if (const std::string seed = Env("TQDEVICE_SEED"); !seed.empty())
        settings.seed = static_cast<unsigned>(std::strtoul(seed.c_str(), nullptr, 10));
    if (const std::string speed = Env("TQDEVICE_SPEED"); !speed.empty())
        settings.speed = std::max(std::strtod(speed.c_str(), nullptr), 0.001);
    const std::string fault = Env("TQDEVICE_FAULT");
    settings.fault = fault == "error"    ? CSimulatedDevice::Fault::Error
                     : fault == "silent" ? CSimulatedDevice::Fault::Silent
                                         : CSimulatedDevice::Fault::None;
    settings.logPath = Env("TQDEVICE_LOG");

    DBusMessageBus bus(QStringLiteral("tqDevice"));
    MessageBus::Install(&bus);
    CSimulatedDevice device(settings);
    device.Register();
    if (!bus.Join()) {
        std::puts("cannot join");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
