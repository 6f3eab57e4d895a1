#include "EspFixture.h"
#include "TestArtefacts.h"

#include "controls/CEsp.h"
#include "physics/XrayPhysics.h"
#include "platform/ScriptedPrompt.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The column under the plot whose curve reaches highest near an energy, read from the picture:
// the first row from the top in which the column holds the given colour.
int HighestColumnNear(const QImage& image, const EspRect& plot, int expectedX, QRgb colour)
{
    int bestX = -1;
    int bestY = plot.bottom;
    for (int x = expectedX - 12; x <= expectedX + 12; ++x) {
        for (int y = plot.top; y < plot.bottom; ++y) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                if (y < bestY) {
                    bestY = y;
                    bestX = x;
                }
                break;
            }
        }
    }
    return bestX;
}

int CountColour(const QImage& image, const EspRect& area, QRgb colour)
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return count;
}

// The pixel column of an energy, worked out from the plot's geometry, not from the display.
int ExpectedColumn(const CEsp& esp, double keV)
{
    return esp.PlotRect().left +
           static_cast<int>((keV / 0.01 - esp.FirstChannel()) * esp.PixelsPerChannel());
}

class EspPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSynthetic(esp);
        esp.ToggleKlmElement(QStringLiteral("Fe"));
        LayOut(esp, 1280, 640);
    }
    CEsp esp;
};

TEST_F(EspPicture, PeakMaximaStandAtTheColumnsOfTheirEnergies)
{
    const QImage image = Render(esp, 1280, 640, CEsp::Scheme::Screen);
    const EspRect plot = esp.PlotRect();
    const QRgb bars = qRgb(220, 192, 0);
    for (double keV : {6.405, 7.065, 8.045}) {
        const int expected = ExpectedColumn(esp, keV);
        EXPECT_NEAR(HighestColumnNear(image, plot, expected, bars), expected, 1) << keV;
    }
    // Zoomed in, the same holds at 4 pixels per channel.
    esp.SetXScale(4.0);
    esp.SetFirstChannel(600);
    const QImage zoomed = Render(esp, 1280, 640, CEsp::Scheme::Screen);
    const int expected = ExpectedColumn(esp, 6.405);
    EXPECT_NEAR(HighestColumnNear(zoomed, plot, expected, bars), expected, 2);
}

TEST_F(EspPicture, IronMarkersStandAtKaKbAndTheEscapePeak)
{
    ASSERT_EQ(esp.KlmMarkers().size(), 1u);
    const CKlmMarker& fe = esp.KlmMarkers()[0];
    EXPECT_EQ(fe.m_strSymbol, "Fe");
    EXPECT_NEAR(fe.m_dEnergy[0], 6.40, 0.01);
    EXPECT_NEAR(fe.m_dEnergy[2], 7.06, 0.01);
    EXPECT_NEAR(fe.m_dEnergy[22], 4.66, 0.01);
    EXPECT_NEAR(fe.m_dEnergy[23], 2.0 * fe.m_dEnergy[0], 1e-12);
    EXPECT_DOUBLE_EQ(fe.m_dIntensity[22], 3.0);

    // In the colour picture the spectrum is blue and the KLM lines black: black pixels just above
    // the baseline mark the lines.
    const QImage image = Render(esp, 1280, 640, CEsp::Scheme::ColourPicture);
    const int base = esp.Baseline();
    auto blackNear = [&](double keV) {
        const int x = ExpectedColumn(esp, keV);
        return CountColour(image, EspRect{x - 1, base - 12, x + 2, base}, qRgb(0, 0, 0));
    };
    EXPECT_GT(blackNear(6.40), 0);
    EXPECT_GT(blackNear(7.06), 0);
    EXPECT_GT(blackNear(4.66), 0);
    EXPECT_EQ(blackNear(5.50), 0);
    EXPECT_EQ(blackNear(3.00), 0);
}

// An escape marker stands Si Ka below a principal line only when the line lies above the Si K edge:
// a line between Si Ka and the edge (Sr La1, W Ma) cannot excite Si K and has none.
TEST_F(EspPicture, EscapeMarkersOnlyForLinesAboveTheSiliconKEdge)
{
    struct Case { const char* symbol; int line; int escapeSlot; bool aboveEdge; };
    const Case cases[] = {
        {"Sr", 5, 20, false}, {"W", 16, 18, false}, {"W", 5, 20, true}, {"P", 0, 22, true}, {"Fe", 0, 22, true},
    };
    for (const Case& c : cases) {
        esp.RemoveAllKlm();
        esp.ToggleKlmElement(QString::fromLatin1(c.symbol));
        ASSERT_EQ(esp.KlmMarkers().size(), 1u) << c.symbol;
        const CKlmMarker& m = esp.KlmMarkers()[0];
        const double e = m.m_dEnergy[c.line];
        ASSERT_GT(e, XrayPhysics::kSiliconEscapeKeV) << c.symbol << " " << c.line;
        EXPECT_EQ(e > XrayPhysics::kSiliconKEdgeKeV, c.aboveEdge) << c.symbol << " " << c.line << " at " << e;
        EXPECT_DOUBLE_EQ(m.m_dEnergy[c.escapeSlot], c.aboveEdge ? e - XrayPhysics::kSiliconEscapeKeV : 0.0)
            << c.symbol << " " << c.line;
    }
}

TEST_F(EspPicture, TheThreeSchemes)
{
    SaveArtefact(Render(esp, 1280, 640, CEsp::Scheme::Screen), "esp_screen_default_colours");
    // Stored colours that the pictures must ignore.
    esp.ApplyColour(0, MakeColorRef(0, 255, 0));
    esp.ApplyColour(4, MakeColorRef(40, 40, 40));
    esp.ApplyColour(5, MakeColorRef(10, 20, 30));
    esp.ApplyColour(9, MakeColorRef(1, 2, 3));  // no such kind: ignored
    esp.SetOverlayCount(1);
    const std::vector<double> contour(2048, 300.0);
    ASSERT_TRUE(esp.SetOverlay(0, 2048, contour.data(), 0.0, 0.01, 0.0, QStringLiteral("К")));
    const EspRect plot = esp.PlotRect();
    const EspRect inner{plot.left + 2, plot.top + 2, plot.right - 12, plot.bottom - 2};

    const QImage screen = Render(esp, 1280, 640, CEsp::Scheme::Screen);
    SaveArtefact(screen, "esp_screen_stored_colours");
    EXPECT_EQ(screen.pixel(plot.left + 3, plot.top + 3) & 0xFFFFFF, qRgb(40, 40, 40) & 0xFFFFFF);
    EXPECT_GT(CountColour(screen, inner, qRgb(0, 255, 0)), 1000);  // stored spectrum colour
    EXPECT_GT(CountColour(screen, inner, qRgb(255, 255, 255)), 500); // contour, kind 1 default white
    // The grid is NOT-XOR onto the field: ~(grid ^ field) per channel.
    const QRgb xored = qRgb(~(10 ^ 40) & 0xFF, ~(20 ^ 40) & 0xFF, ~(30 ^ 40) & 0xFF);
    EXPECT_GT(CountColour(screen, inner, xored), 50);

    const QImage print = Render(esp, 1280, 640, CEsp::Scheme::Print);
    SaveArtefact(print, "esp_print");
    EXPECT_EQ(print.pixel(plot.left + 3, plot.top + 3) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(print.pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(CountColour(print, inner, qRgb(0, 255, 0)), 0);
    EXPECT_EQ(CountColour(print, inner, qRgb(0, 0, 255)), 0);
    EXPECT_GT(CountColour(print, inner, qRgb(0, 0, 0)), 1000);

    const QImage colour = Render(esp, 1280, 640, CEsp::Scheme::ColourPicture);
    SaveArtefact(colour, "esp_colour");
    EXPECT_EQ(colour.pixel(plot.left + 3, plot.top + 3) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_GT(CountColour(colour, inner, qRgb(0, 0, 255)), 1000);    // spectrum
    EXPECT_GT(CountColour(colour, inner, qRgb(255, 0, 0)), 1000);    // contour
    EXPECT_GT(CountColour(colour, inner, qRgb(192, 192, 192)), 100); // grid
    EXPECT_EQ(CountColour(colour, inner, qRgb(0, 255, 0)), 0);
}

TEST_F(EspPicture, RegionsColourTheirChannels)
{
    esp.AddRoi(QStringLiteral("Fe"), 6.2, 6.6);
    esp.AddRoi(QStringLiteral("Cu"), 8.25, 7.85);  // reversed bounds are swapped
    esp.AddRoi(QStringLiteral("Other mode"), 1.0, 2.0, 1);
    EXPECT_EQ(esp.RoiMap()[esp.EnergyToChannel(6.4)], 0);
    EXPECT_EQ(esp.RoiMap()[esp.EnergyToChannel(8.0)], 1);
    EXPECT_EQ(esp.RoiMap()[esp.EnergyToChannel(1.5)], -1);
    EXPECT_LT(esp.Rois()[1].lowerChannel, esp.Rois()[1].upperChannel);
    esp.OnSelectedRoiChanged(1, 0);
    const QImage image = Render(esp, 1280, 640, CEsp::Scheme::Screen);
    const EspRect plot = esp.PlotRect();
    const int fe = ExpectedColumn(esp, 6.4);
    const int cu = ExpectedColumn(esp, 8.05);
    EXPECT_GT(CountColour(image, EspRect{fe - 3, plot.top, fe + 3, plot.bottom}, qRgb(255, 128, 128)), 100);
    EXPECT_GT(CountColour(image, EspRect{cu - 3, plot.top, cu + 3, plot.bottom}, qRgb(255, 0, 0)), 100);
    // A region of another mode is coloured when selected.
    esp.OnSelectedRoiChanged(2, 0);
    EXPECT_EQ(esp.RoiMap()[esp.EnergyToChannel(1.5)], 2);
    // An index that names no region means none.
    esp.OnSelectedRoiChanged(3, 0);
    EXPECT_EQ(esp.SelectedRoi(), -1);
    esp.OnSelectedRoiChanged(-7, 0);
    EXPECT_EQ(esp.SelectedRoi(), -1);
}

TEST(EspTicks, SmallPreviewsAndStripsDrawWithoutNan)
{
    for (QSize size : {QSize(120, 90), QSize(1280, 60), QSize(30, 30), QSize(1280, 640)}) {
        CEsp esp;
        LoadSynthetic(esp);
        LayOut(esp, size.width(), size.height());
        for (bool log : {false, true}) {
            esp.SetLogarithmic(log);
            Render(esp, size.width(), size.height(), CEsp::Scheme::Screen);
            for (const QString& label : esp.LastLabels()) {
                EXPECT_FALSE(label.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << label.toStdString();
                EXPECT_FALSE(label.contains(QStringLiteral("inf"), Qt::CaseInsensitive)) << label.toStdString();
            }
        }
    }
}

TEST(EspTicks, XTicksAreNiceStepsWithTheirDecimals)
{
    CEsp esp;
    LoadSynthetic(esp);
    LayOut(esp, 1280, 640);
    EXPECT_DOUBLE_EQ(esp.XTickStep(), 1.0);
    EXPECT_EQ(esp.XLabelFormat(), QStringLiteral("%.0f"));
    esp.SetXScale(20.0);
    esp.SetFirstChannel(640);
    Render(esp, 1280, 640, CEsp::Scheme::Screen);
    const double step = esp.XTickStep();
    EXPECT_TRUE(step == 0.01 || step == 0.02 || step == 0.05) << step;
    EXPECT_EQ(esp.XLabelFormat(), QStringLiteral("%.2f"));
    // Labels from the first multiple of the step at or after the first visible channel's energy.
    const double origin = std::ceil(esp.ChannelToEnergy(640) / step - 1e-9) * step;
    const auto labels = esp.LastLabels();
    for (int k = 0; k < 3; ++k) {
        const QString label = QString::asprintf("%.2f", origin + k * step);
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label.toStdString();
    }
}

TEST(EspTicks, PicturesOfOneSizeGetOnePlotWidth)
{
    CEsp esp;
    LoadSynthetic(esp);
    const QImage first = Render(esp, 800, 400, CEsp::Scheme::Print);
    const EspRect plot = esp.PlotRect();
    const QImage second = Render(esp, 800, 400, CEsp::Scheme::Print);
    EXPECT_EQ(esp.PlotRect(), plot);
    EXPECT_EQ(first, second);
}

TEST(EspTicks, YLabelFormats)
{
    EXPECT_EQ(CEsp::FormatYLabel(2000.0, 2000.0, false), QStringLiteral("2.0e3"));
    EXPECT_EQ(CEsp::FormatYLabel(4000.0, 2000.0, false), QStringLiteral("4.0e3"));
    EXPECT_EQ(CEsp::FormatYLabel(-2000.0, 2000.0, false), QStringLiteral("-2.0e3"));
    EXPECT_EQ(CEsp::FormatYLabel(1e12, 0.0, true), QStringLiteral("1.0e12"));
    EXPECT_EQ(CEsp::FormatYLabel(500.0, 100.0, false), QStringLiteral("500"));
    EXPECT_EQ(CEsp::FormatYLabel(0.5, 0.5, false), QStringLiteral("0.5"));
    EXPECT_EQ(CEsp::FormatYLabel(0.05, 0.05, false), QStringLiteral("0.05"));
    EXPECT_EQ(CEsp::FormatYLabel(0.1, 0.0, true), QStringLiteral("0.10"));
    EXPECT_EQ(CEsp::FormatYLabel(100.0, 0.0, true), QStringLiteral("100"));
}

TEST(EspTicks, BipolarShowsNegativeTicksAndNoneBelowThePlot)
{
    CEsp esp;
    LoadSynthetic(esp);
    esp.SetBipolar(true);
    LayOut(esp, 1280, 640);
    const auto labels = esp.LastLabels();
    const double step = esp.YTickStep();
    ASSERT_GT(step, 0.0);
    const QString negative = CEsp::FormatYLabel(-step, step, false);
    EXPECT_NE(std::find(labels.begin(), labels.end(), negative), labels.end()) << negative.toStdString();
}

TEST(EspWidget, SmallOrHiddenControlsDoNotPaint)
{
    CEsp esp;
    LoadSynthetic(esp);
    esp.resize(19, 300);
    esp.show();
    esp.grab();
    EXPECT_TRUE(esp.AxisStrip().Width() == 0);  // never laid out
    esp.resize(400, 300);
    esp.grab();
    EXPECT_GT(esp.AxisStrip().Width(), 0);
    // The first paint autoscaled the new curve.
    EXPECT_NEAR(esp.PixelsPerChannel(), double(esp.PlotRect().Width()) / esp.ChannelCount(), 0.01);
}

TEST(EspWidget, EveryPixelOfTheWidgetIsPainted)
{
    CEsp esp;
    LoadSynthetic(esp, 2);
    esp.resize(600, 300);
    esp.show();
    const QImage image = esp.grab().toImage();
    const QColor background = esp.palette().color(QPalette::Button);
    const QRect tabs = esp.TabStrip()->tabRect(1);
    ASSERT_GT(esp.TabHeight(), 0);
    // Beside the tabs, where the tab bar paints nothing, and on the bottom row below the axis strip.
    for (const QPoint p : {QPoint(tabs.right() + 20, esp.TabHeight() / 2), QPoint(esp.width() - 2, 1),
                           QPoint(3, esp.height() - 1), QPoint(esp.width() - 1, esp.height() - 1)})
        EXPECT_EQ(image.pixelColor(p), background) << p.x() << "," << p.y();
}

TEST_F(EspPicture, ClipboardCopyIsAPictureInTheChosenScheme)
{
    ScriptedPrompt prompt({true, false});
    const double pBefore = esp.PixelsPerChannel();
    esp.RunCommand(CEsp::IdCopy);
    QImage copied = QApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(1280, 640));
    EXPECT_GT(CountColour(copied, EspRect{0, 0, 1280, 640}, qRgb(0, 0, 255)), 500);
    EXPECT_EQ(prompt.Questions(), std::vector<std::string>{"Сделать цветную копию?"});
    esp.RunCommand(CEsp::IdCopy);
    copied = QApplication::clipboard()->image();
    EXPECT_EQ(CountColour(copied, EspRect{0, 0, 1280, 640}, qRgb(0, 0, 255)), 0);
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), pBefore);  // the screen's zoom is kept
}

TEST_F(EspPicture, JpegPicturesPerModeDecodeUpright)
{
    LoadSynthetic(esp, 2);
    esp.SelectMode(1);
    QTemporaryDir dir;
    ASSERT_EQ(esp.SaveJpeg(dir.path(), true), CJpegWriter::Status::Ok);
    EXPECT_EQ(esp.GetCurrentMode(), 1);
    for (const char* name : {"Spectrum01.jpg", "Spectrum02.jpg"}) {
        QImage picture(dir.filePath(QString::fromLatin1(name)));
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_EQ(picture.size(), QSize(1280, 640));
        // Upright: the flat background of the spectrum runs along the bottom of the plot.
        auto bluish = [&](int y0, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = 80; x < 300; ++x) {  // 0.3 to 4 keV: the flat background only
                    const QColor c = picture.pixelColor(x, y);
                    n += c.blue() - c.red() > 40 && c.blue() - c.green() > 40;
                }
            return n;
        };
        EXPECT_GT(bluish(320, 640), 200);
        EXPECT_LT(bluish(0, 320), 20);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Spectrum03.jpg"))));
    // Screen scheme pictures too; a folder that does not exist is reported.
    EXPECT_EQ(esp.SaveJpeg(dir.path(), false), CJpegWriter::Status::Ok);
    EXPECT_EQ(esp.SaveJpeg(dir.filePath(QStringLiteral("missing/deeper")), true), CJpegWriter::Status::WriteError);
}

} // namespace

namespace {

TEST(EspPrint, APrinterPageCarriesTheAxisTitlesAndLabels)
{
    CEsp esp;
    LoadSynthetic(esp);
    esp.SetCountRate(true);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("spectrum.pdf"));
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter painter(&printer);
        const QRect page = painter.viewport();
        esp.Draw(painter, page, CEsp::Scheme::Print);
        esp.AutoScale();
        esp.Draw(painter, page, CEsp::Scheme::Print);
    }
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains(QStringLiteral("Энергия (кэВ)"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Интенсивность (имп/сек)"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("1000")));
}

TEST(EspSettings, ColoursComeFromTheColourFile)
{
    QTemporaryDir data;
    qputenv("TELLARIX_FILES", data.path().toLocal8Bit());
    CFileArray<CInterfaceColorItem> file;
    file.SetName("CInterfaceColorArray");
    file.SetSize(3);
    file[0].m_nKind = CInterfaceColorItem::Spectrum;
    file[0].m_crColor = MakeColorRef(1, 2, 3);
    file[1].m_nKind = 17;  // no such kind: ignored
    file[1].m_crColor = MakeColorRef(9, 9, 9);
    file[2].m_nKind = CInterfaceColorItem::Grid;
    file[2].m_crColor = MakeColorRef(4, 5, 6);
    ASSERT_EQ(file.Save(), IoStatus::Ok);

    CEsp esp;
    esp.LoadSettings();
    qunsetenv("TELLARIX_FILES");
    EXPECT_EQ(esp.Colour(0), MakeColorRef(1, 2, 3));
    EXPECT_EQ(esp.Colour(5), MakeColorRef(4, 5, 6));
    EXPECT_EQ(esp.Colour(4), MakeColorRef(0, 0, 192));  // not in the file: the default
    EXPECT_EQ(esp.Colour(3), MakeColorRef(200, 200, 200));
}

} // namespace
