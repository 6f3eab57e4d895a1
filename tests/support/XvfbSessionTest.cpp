// The window tests' desktop: a real X server with a window manager, not the offscreen platform.
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(XvfbSession, AWindowManagerFramesAndActivatesAShownWindow)
{
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
    QWidget window;
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    // Only a window manager puts a title bar around the client area.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry().height() > window.geometry().height(); },
                                60000))
        << "frame " << window.frameGeometry().height() << " px, client " << window.geometry().height() << " px";
}
