#pragma once

#include <QDir>
#include <QImage>
#include <QString>

// Pictures of the widgets with sample data, kept as test artefacts under
// <build>/artefacts/controls for a person to look at.
inline QString SaveArtefact(const QImage& image, const char* name)
{
    const QByteArray build = qgetenv("TX_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(build))
        + QStringLiteral("/artefacts/controls");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
    image.save(path, "PNG");
    return path;
}
