// One full Draw of the spectrum display into a 1280 x 640 picture: 2048 channels (2049 after
// rebinning) with a contour, 10 regions, two KLM markers and point markers (target: under 5 ms).
#include "controls/CEsp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "controls_esp_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

std::vector<double> Spectrum(double scale)
{
    std::vector<double> s(2048);
    for (int i = 0; i < 2048; ++i) {
        const double e = 0.01 * (i + 0.5);
        s[i] = scale * (10.0 + 1000.0 * std::exp(-(e - 6.4) * (e - 6.4) / 0.005) +
                        800.0 * std::exp(-(e - 8.05) * (e - 8.05) / 0.005));
    }
    return s;
}

void Prepare(CEsp& esp, QImage& image, CEsp::Scheme scheme)
{
    const std::vector<double> s = Spectrum(1.0);
    const std::vector<double> o = Spectrum(0.7);
    esp.SetSpectrumCount(1);
    esp.SetSpectrum(0, 2048, s.data(), 0.0, 0.01, 0.0, QStringLiteral("spectrum"));
    esp.SetOverlayCount(1);
    esp.SetOverlay(0, 2048, o.data(), 0.0, 0.01, 0.0, QStringLiteral("contour"));
    for (int r = 0; r < 10; ++r)
        esp.AddRoi(QStringLiteral("R%1").arg(r), 1.0 + 1.5 * r, 1.4 + 1.5 * r);
    esp.ToggleKlmElement(QStringLiteral("Fe"));
    esp.ToggleKlmElement(QStringLiteral("Cu"));
    for (int m = 0; m < 3; ++m) {
        CGraphMarker marker;
        marker.m_dX = 3.0 + m;
        marker.m_dY = 100.0;
        marker.m_sLabel = QStringLiteral("M%1").arg(m);
        esp.PointMarkers().push_back(marker);
    }
    QPainter painter(&image);
    esp.Draw(painter, image.rect(), scheme);
    esp.AutoScale();
}

void BM_EspDraw(benchmark::State& state)
{
    EnsureApplication();
    const auto scheme = static_cast<CEsp::Scheme>(state.range(0));
    CEsp esp;
    QImage image(CEsp::kPictureWidth, CEsp::kPictureHeight, QImage::Format_RGB32);
    Prepare(esp, image, scheme);
    for (auto _ : state) {
        QPainter painter(&image);
        esp.Draw(painter, image.rect(), scheme);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_EspDraw)->Arg(0)->Arg(1)->Arg(2)->ArgName("scheme")->Unit(benchmark::kMillisecond);

} // namespace
