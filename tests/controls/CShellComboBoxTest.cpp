#include "controls/CShellComboBox.h"

#include "platform/InMemoryMessageBus.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(ShellComboBox, AnnouncesTheChosenIndexAndNothingForNoItem)
{
    InMemoryMessageBus shell("Tellarix", 10);
    InMemoryMessageBus server(shell, "tqMath", 11);
    std::vector<std::pair<int, int>> got;
    server.Handle("tqShellComboBoxSelChanged", [&](std::int32_t w, std::int32_t l) {
        got.emplace_back(w, l);
        return 0;
    });
    MessageBus::Install(&shell);
    CShellComboBox box;
    box.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    box.OnSelChange(2);
    box.OnSelChange(-1);
    box.OnSelChange(3);
    emit box.activated(0); // the user's choice arrives the same way
    server.DeliverPosted();
    MessageBus::Install(nullptr);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 2}, {1, 0}}));
}

} // namespace
