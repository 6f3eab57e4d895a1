#pragma once

#include "controls/CEsp.h"

#include <QPainter>

#include <cmath>
#include <vector>

// A known synthetic spectrum: 2048 channels of 0.01 keV from 0 keV, a flat background of 10
// counts, the Fe Ka/Kb pair at 6.40 and 7.06 keV and a Cu Ka peak at 8.05 keV.
inline std::vector<double> SyntheticSpectrum(double zero = 0.0, double gain = 0.01, double quadratic = 0.0)
{
    struct Peak {
        double keV, height;
    };
    const Peak peaks[] = {{6.405, 1000.0}, {7.065, 150.0}, {8.045, 800.0}};
    std::vector<double> s(2048);
    for (int i = 0; i < 2048; ++i) {
        const double x = i + 0.5;
        const double e = zero + gain * x + quadratic * x * x;
        double v = 10.0;
        for (const Peak& p : peaks)
            v += p.height * std::exp(-(e - p.keV) * (e - p.keV) / (2.0 * 0.05 * 0.05));
        // Counts per source channel scale with its width in keV (the same physical spectrum).
        s[i] = v * (gain + 2.0 * quadratic * x) / 0.01;
    }
    return s;
}

inline void LoadSynthetic(CEsp& esp, int modes = 1)
{
    const std::vector<double> s = SyntheticSpectrum();
    esp.SetSpectrumCount(modes);
    for (int i = 0; i < modes; ++i)
        esp.SetSpectrum(i, 2048, s.data(), 0.0, 0.01, 0.0, QStringLiteral("Образец %1").arg(i + 1));
}

// Lays the display out on an image of the given size and autoscales it there, as the first paint does.
inline QImage LayOut(CEsp& esp, int width, int height, CEsp::Scheme scheme = CEsp::Scheme::Screen)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        esp.Draw(painter, image.rect(), scheme);
    }
    esp.AutoScale();
    image.fill(Qt::white);
    QPainter painter(&image);
    esp.Draw(painter, image.rect(), scheme);
    return image;
}

inline QImage Render(CEsp& esp, int width, int height, CEsp::Scheme scheme)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    esp.Draw(painter, image.rect(), scheme);
    return image;
}
