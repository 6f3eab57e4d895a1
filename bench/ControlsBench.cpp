// Painting the grid of 1000 x 10 cells and writing a 1280 x 1024 JPEG (target: under 20 ms).
#include "controls/CGrid.h"
#include "controls/CJpegWriter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "controls_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

void BM_GridPaint1000x10(benchmark::State& state)
{
    EnsureApplication();
    CGrid grid;
    grid.SetRowCount(1000);
    grid.SetColCount(10);
    for (int c = 0; c < 10; ++c)
        grid.SetColWidth(c, 80);
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 10; ++c)
            grid.SetValueRC(r, c, 3, r * 0.731 + c);
    grid.resize(800, 600);
    QImage image(grid.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        grid.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GridPaint1000x10)->Unit(benchmark::kMillisecond);

void BM_JpegWrite1280x1024(benchmark::State& state)
{
    EnsureApplication();
    QImage image(1280, 1024, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        QLinearGradient ramp(0, 0, 1280, 1024);
        ramp.setColorAt(0, Qt::white);
        ramp.setColorAt(1, QColor(30, 60, 160));
        painter.fillRect(image.rect(), ramp);
        painter.setPen(QPen(Qt::red, 2));
        for (int x = 0; x < 1280; x += 7)
            painter.drawLine(x, 1024 - (x * 37) % 900, x + 7, 1024 - ((x + 7) * 37) % 900);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Spectrum01.jpg"));
    CJpegWriter writer;
    for (auto _ : state) {
        if (writer.WriteJpeg(path, image) != CJpegWriter::Status::Ok)
            state.SkipWithError("JPEG not written");
    }
}
BENCHMARK(BM_JpegWrite1280x1024)->Unit(benchmark::kMillisecond);

} // namespace
