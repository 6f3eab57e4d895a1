#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

// The tests' application object, made on first use on the test's main thread (the GUI thread of the bus).
inline QCoreApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "tx_bus_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// A data folder of the test's own, so that tests running at once on one bus never see each other.
class TestFolder {
public:
    TestFolder() { TestApp(); }
    std::filesystem::path Path() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
};
