// The archive browser's save preview of a measured set on a desktop with a window manager: the whole
// set, fitted to the size the dialog ends with, though its bins outnumber the preview's pixels ten to
// one (a measured set once showed 0.3 to 3.6 keV and no peak there).
#include "controls/CEsp.h"
#include "exchange/CFileArray.h"
#include "physics/CSpectrumItem.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/ScriptedPrompt.h"
#include "shell/CSaveLoadDlg.h"
#include "tests/shell/WmWindow.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A continuum with one peak at 6.4 keV, on 20 eV channels as the device measures up to 40 keV: the
// display shows it on bins of 10 eV, twice as many as channels.
void WriteCurrentSet()
{
    CFileArray<CSpectrumItem> current;
    current.SetName(SharedFileNames::kMultiSpectrumFileArray);
    current.SetTitle(Cp1251::FromUtf8("Образец"));
    current.SetSize(1);
    current[0].m_nTube = 1;
    current[0].m_dVoltage = 40.0;
    current[0].m_dGain = 0.02;
    for (int c = 0; c < CSpectrumItem::kChannels; ++c)
        current[0].m_fCounts[c] = static_cast<float>(50.0 + 4000.0 * std::exp(-0.5 * std::pow((c - 320) / 4.0, 2)));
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
    // The window manager may size the dialog again once it manages it; the preview follows each size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SettledOnDesktop(dialog); }, 60000)) << "the size did not settle";

    CEsp* esp = dialog.Display();
    ASSERT_EQ(esp->GetSpectrumCount(), 1);
    const QImage picture = esp->grab().toImage();
    const EspRect plot = esp->PlotRect();
    ASSERT_GT(plot.Width(), 100);
    // The whole set from its first bin to its last lies across the plot.
    const int bins = esp->ChannelCount();
    EXPECT_EQ(esp->PixelToChannel(plot.left), 0);
    EXPECT_GE(esp->PixelToChannel(plot.right - 1), bins - 1 - bins / plot.Width());
    // The peak stands inside the plot, fitted to most of its height.
    const std::vector<double>& shown = esp->WorkingValues();
    const int top = esp->ValueToY(*std::max_element(shown.begin(), shown.end()));
    EXPECT_GT(top, plot.top);
    EXPECT_LT(top, plot.top + plot.Height() / 3);
    // And it is drawn: the spectrum's colour fills the plot below the peak's top at its channel.
    const QColor spectrum = ToQColor(esp->Colour(0));
    const int x = esp->ChannelToPixel(640);  // the bin of 6.4 keV
    int drawn = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
        drawn += picture.pixelColor(x, y) == spectrum;
    EXPECT_GT(drawn, plot.Height() / 2);

    const QString folder = QString::fromLocal8Bit(qgetenv("TX_BUILD_DIR")) + QStringLiteral("/artefacts/shell");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/archive-browser-saving-desktop.png")));
    ::unsetenv("TELLARIX_FILES");
}
