#include "ShellFixture.h"

#include "controls/CTextToolBar.h"
#include "shell/CommandIds.h"
#include "windows/CResultBatchView.h"
#include "windows/CResultDataView.h"
#include "windows/CResultSplitterFrame.h"

#include <QMdiArea>
#include <QSplitter>

// The Result window of a started shell is the result splitter frame, and the main frame's commands
// reach its panes while it is active.
TEST_F(ShellFixture, ResultWindowTakesTheToolbarCommandsWhenActive)
{
    Start();
    auto* result = frame()->findChild<CResultSplitterFrame*>();
    ASSERT_NE(result, nullptr);
    auto* batch = qobject_cast<CResultBatchView*>(result->Splitter()->widget(0));
    ASSERT_NE(batch, nullptr);
    EXPECT_NE(qobject_cast<CResultDataView*>(result->Splitter()->widget(1)), nullptr);

    // Not active: the command is not the Result window's.
    frame()->runCommand(ShellCmd::Tasks);
    EXPECT_FALSE(batch->TasksShown());
    frame()->runCommand(ShellCmd::ViewResult);
    ASSERT_EQ(frame()->ActiveChild(), result);
    EXPECT_TRUE(frame()->runCommand(ShellCmd::Tasks));
    EXPECT_TRUE(batch->TasksShown());
    EXPECT_TRUE(frame()->ToolBar()->IsChecked(ShellCmd::Tasks));
    EXPECT_TRUE(frame()->runCommand(ShellCmd::Tasks));
    EXPECT_FALSE(batch->TasksShown());
    EXPECT_FALSE(frame()->ToolBar()->IsChecked(ShellCmd::Tasks));
}
