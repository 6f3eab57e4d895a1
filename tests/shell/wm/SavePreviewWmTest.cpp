// The archive browser's save preview on a desktop: the window manager sizes the dialog after it is
// shown, and the preview must show the whole set fitted to the size it ends with.
#include "controls/CEsp.h"
#include "exchange/CFileArray.h"
#include "physics/CSpectrumItem.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/ScriptedPrompt.h"
#include "shell/CSaveLoadDlg.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A continuum with one peak at channel 640 (6.4 keV at 10 eV a channel), as a measured set shows it.
void WriteCurrentSet()
{
    CFileArray<CSpectrumItem> current;
    current.SetName(SharedFileNames::kMultiSpectrumFileArray);
    current.SetTitle(Cp1251::FromUtf8("Образец"));
    current.SetSize(1);
    current[0].m_nTube = 1;
    current[0].m_dVoltage = 40.0;
    current[0].m_dGain = 0.01;
    for (int c = 0; c < CSpectrumItem::kChannels; ++c)
        current[0].m_fCounts[c] = static_cast<float>(50.0 + 4000.0 * std::exp(-0.5 * std::pow((c - 640) / 8.0, 2)));
    ASSERT_EQ(current.Save(), IoStatus::Ok);
}

} // namespace

TEST(SavePreviewOnADesktop, ShowsTheWholeSetFittedToTheSizeTheWindowManagerGives)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    ::setenv("TELLARIX_FILES", qPrintable(data.path()), 1);
    ScriptedPrompt prompt;
    ASSERT_NO_FATAL_FAILURE(WriteCurrentSet());

    CSaveLoadDlg dialog;
    dialog.SetMode(CSaveLoadDlg::SaveMode);
    dialog.SetTitle(Cp1251::FromUtf8("Образец"));
    dialog.Initialise();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 10000));
    // The window manager frames the dialog and may size it again; the preview follows each size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.frameGeometry().height() > dialog.geometry().height(); }, 10000));
    QTest::qWait(300);

    CEsp* esp = dialog.Display();
    ASSERT_EQ(esp->GetSpectrumCount(), 1);
    const QImage picture = esp->grab().toImage();
    const EspRect plot = esp->PlotRect();
    ASSERT_GT(plot.Width(), 100);
    // The whole set from its first channel to its last lies across the plot.
    EXPECT_EQ(esp->PixelToChannel(plot.left), 0);
    EXPECT_GE(esp->PixelToChannel(plot.right - 2), CSpectrumItem::kChannels - 40);
    // The peak stands inside the plot, fitted to most of its height.
    const int top = esp->ValueToY(4050.0);
    EXPECT_GT(top, plot.top);
    EXPECT_LT(top, plot.top + plot.Height() / 3);
    // And it is drawn: the spectrum's colour fills the plot below the peak's top at its channel.
    const QColor spectrum = ToQColor(esp->Colour(0));
    const int x = esp->ChannelToPixel(640);
    int drawn = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
        drawn += picture.pixelColor(x, y) == spectrum;
    EXPECT_GT(drawn, plot.Height() / 2);

    const QString folder = QString::fromLocal8Bit(qgetenv("TX_BUILD_DIR")) + QStringLiteral("/artefacts/shell");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/archive-browser-saving-desktop.png")));
    ::unsetenv("TELLARIX_FILES");
}
