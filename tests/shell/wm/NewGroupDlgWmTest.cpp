// The new-group dialog as a window manager frames it.
#include "shell/CNewGroupDlg.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

// The whole caption stands in the title bar: beside four buttons as high as the title bar the window
// manager drew (none offscreen), the frame leaves room for the caption in the program's bold face and
// a tenth more, as a stock desktop theme writes it wider.
TEST(NewGroupDlg, TheWholeCaptionFitsTheTitleBar)
{
    CNewGroupDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
    // On a desktop the window manager's frame arrives after the window is exposed.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.frameGeometry().height() > dialog.geometry().height(); }, 10000));
    }
    QFont bold = dialog.font();
    bold.setBold(true);
    const int caption = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Введите наименование новой группы"));
    const int titleBar = dialog.frameGeometry().height() - dialog.geometry().height();
    EXPECT_GE(dialog.frameGeometry().width() - 4 * titleBar, caption * 11 / 10)
        << "frame " << dialog.frameGeometry().width() << " px, title bar " << titleBar << " px";
}
