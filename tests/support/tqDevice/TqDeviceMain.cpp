// The simulated device program of the multi-process tests (never installed).
//
//   tqDevice [--folder DIR]
//
// Environment: TQDEVICE_SAMPLE "Fe=70;Cr=18;Ni=10;Mn=2" (mass percent; default that stainless steel) or
// TQDEVICE_SAMPLE_FILE (a file holding such a text), TQDEVICE_SEED (Poisson noise, default 1),
// TQDEVICE_SPEED (time-acceleration factor, default 1), TQDEVICE_FAULT ("error": every measurement is
// answered with tqErrorMeasureMsg; "silent": never answered), TQDEVICE_LOG (a file that gets every
// message received and posted, "got|post NAME W L"). Prints "ready" once on the bus.
#include "tests/support/tqDevice/CSimulatedDevice.h"

#include "platform/bus/DBusMessageBus.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--folder")); i >= 0 && i + 1 < args.size())
        ::setenv("TELLARIX_FILES", qPrintable(args[i + 1]), 1);

    CSimulatedDevice::Settings settings;
    std::string sample = Env("TQDEVICE_SAMPLE");
    if (const std::string file = Env("TQDEVICE_SAMPLE_FILE"); !file.empty()) {
        std::ifstream in(file);
        std::getline(in, sample);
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
