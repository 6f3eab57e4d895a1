#pragma once

#include "platform/InMemoryMessageBus.h"
#include "platform/MessageBus.h"
#include "platform/ScriptedPrompt.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// A private data folder, a scripted prompt and an in-memory bus on which this program is Tellarix.
class WindowsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("TELLARIX_FILES", m_dir.path().toLocal8Bit());
        m_bus = std::make_unique<InMemoryMessageBus>("Tellarix", 100);
        m_previousBus = MessageBus::Install(m_bus.get());
    }
    void TearDown() override { MessageBus::Install(m_previousBus); }

    // Counts one message delivered to this program.
    std::shared_ptr<std::atomic<int>> CountMessages(const std::string& name)
    {
        auto count = std::make_shared<std::atomic<int>>(0);
        m_bus->Handle(name, [count](std::int32_t, std::int32_t) { ++*count; return 0; });
        return count;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<InMemoryMessageBus> m_bus;
    MessageBus* m_previousBus = nullptr;
};

// Pictures of the windows with sample data, kept under <build>/artefacts/windows.
inline void SaveArtefact(QWidget& widget, const char* name)
{
    const QByteArray build = qgetenv("TX_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(build))
        + QStringLiteral("/artefacts/windows");
    QDir().mkpath(folder);
    widget.grab().toImage().save(folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"), "PNG");
}
