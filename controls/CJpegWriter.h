#pragma once

#include <QString>

class QImage;

// Saves a picture as a baseline JPEG file (quality 100, 2x2 chroma subsampling) for the HTML
// report. The picture is packed into 24-bit rows of exactly 3 x width bytes, top row first.
// The file is written beside its final name and renamed over it, so a failed write leaves no
// partial file and an existing file of that name is replaced only by a complete one.
class CJpegWriter {
public:
    enum class Status {
        Ok,
        EmptyImage,   // a picture without pixels is refused
        EncoderError, // the JPEG library reported an error (its text in LastError)
        WriteError,   // the file could not be created, written or renamed
    };

    virtual ~CJpegWriter() = default;

    // Pictures of 32 bits per pixel are read as they are; other depths are converted first.
    Status WriteJpeg(const QString& fileName, const QImage& image);
    QString LastError() const { return m_sLastError; }

    static constexpr int kQuality = 100;

private:
    QString m_sLastError;
};
