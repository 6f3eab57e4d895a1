// The new-group dialog as a window manager frames it.
#include "shell/CNewGroupDlg.h"
#include "tests/shell/WmWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

// The whole caption stands in the title bar: beside four buttons as high as the title bar the window
// manager drew, the frame leaves room for the caption in the program's bold face and a tenth more, as a
// stock desktop theme writes it wider.
TEST(NewGroupDlg, TheWholeCaptionFitsTheTitleBar)
{
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
    CNewGroupDlg dialog;
    dialog.show();
    // A loaded machine may take seconds before the window manager frames a new window: the bound is
    // generous, the wait ends as soon as the frame is there.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
    std::vector<int> frame;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(frame = FrameExtents(dialog.winId())).empty(); }, 60000))
        << "no frame from the window manager";
    QFont bold = dialog.font();
    bold.setBold(true);
    const int caption = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Введите наименование новой группы"));
    const int titleBar = frame[2];
    const int width = dialog.width() + frame[0] + frame[1];
    EXPECT_GE(width - 4 * titleBar, caption * 11 / 10) << "frame " << width << " px, title bar " << titleBar << " px";
}
