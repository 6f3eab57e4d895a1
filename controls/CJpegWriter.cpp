/*
 * Writes a QImage as a JPEG file. WriteJpeg checks the picture, converts it to 32-bit RGB when
 * needed and repacks each pixel as B, G, R bytes. EncodeBgr then compresses those rows into a
 * memory buffer that libjpeg allocates, and the bytes reach the file through QSaveFile. libjpeg
 * errors come back through setjmp/longjmp with the library's message, which ends up in
 * m_sLastError. After EncodeBgr returns, the buffer is freed on both the failure and the write
 * paths.
 */
#include "controls/CJpegWriter.h"

#include <QImage>
#include <QSaveFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// libjpeg's own error_exit ends the process; this one jumps back to the encoder with the text.
struct JumpingErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JumpOnError(j_common_ptr cinfo)
{
    // pub is the first member, so the error pointer libjpeg holds is also the address of the whole
    // manager.
    auto* manager = reinterpret_cast<JumpingErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    // Returns to the setjmp in EncodeBgr with value 1.
    std::longjmp(manager->jump, 1);
}

// Warnings and trace messages are dropped instead of printed.
void IgnoreMessage(j_common_ptr) {}

// Encodes packed 24-bit BGR rows into a malloc'ed JPEG buffer. Kept free of C++ objects with
// destructors, since an error leaves it by longjmp. Returns false with the library's message.
bool EncodeBgr(const unsigned char* bgr, unsigned width, unsigned height, unsigned char** out,
               unsigned long* outSize, char* message)
{
    jpeg_compress_struct cinfo;
    JumpingErrorManager manager;
    cinfo.err = jpeg_std_error(&manager.pub);
    manager.pub.error_exit = JumpOnError;
    manager.pub.output_message = IgnoreMessage;
    manager.message[0] = '\0';
    // setjmp gives 0 on the first pass; after a longjmp it gives nonzero, and the message is
    // copied out.
    if (setjmp(manager.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", manager.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates and grows *out itself and reports the byte count in *outSize; the caller
    // frees it.
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    // Input bytes come in B, G, R order, matching how WriteJpeg packs each pixel.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    jpeg_set_quality(&cinfo, CJpegWriter::kQuality, TRUE); // TRUE: baseline tables
    // Luminance at full resolution, both chroma planes at half resolution either way.
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    cinfo.comp_info[1].h_samp_factor = 1;
    cinfo.comp_info[1].v_samp_factor = 1;
    cinfo.comp_info[2].h_samp_factor = 1;
    cinfo.comp_info[2].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    // Bytes per packed row; for example, width 4 gives 12, so scanline y starts at byte 12·y.
    const size_t stride = size_t(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

CJpegWriter::Status CJpegWriter::WriteJpeg(const QString& fileName, const QImage& image)
{
    m_sLastError.clear();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        m_sLastError = QStringLiteral("empty picture");
        return Status::EmptyImage;
    }
    // RGB32 and ARGB32 are read as they are; alpha is never copied.
    const QImage source = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_RGB32);
    const auto width = static_cast<unsigned>(source.width());
    const auto height = static_cast<unsigned>(source.height());

    // Rows of exactly 3 x width bytes: no padding between them.
    std::vector<unsigned char> bgr(size_t(width) * 3 * height);
    for (unsigned y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(source.constScanLine(static_cast<int>(y)));
        unsigned char* row = bgr.data() + size_t(y) * width * 3;
        for (unsigned x = 0; x < width; ++x) {
            row[3 * x] = static_cast<unsigned char>(qBlue(pixels[x]));
            row[3 * x + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
            row[3 * x + 2] = static_cast<unsigned char>(qRed(pixels[x]));
        }
    }

    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool encoded = EncodeBgr(bgr.data(), width, height, &jpeg, &jpegSize, message);
    if (!encoded) {
        // The buffer may already be allocated when encoding fails; free of nullptr does nothing.
        std::free(jpeg);
        m_sLastError = QString::fromLocal8Bit(message);
        return Status::EncoderError;
    }

    // QSaveFile writes to a temporary file, and commit renames it over fileName.
    QSaveFile file(fileName);
    const bool written = file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char*>(jpeg), static_cast<qint64>(jpegSize)) == static_cast<qint64>(jpegSize)
        && file.commit();
    std::free(jpeg);
    if (!written) {
        m_sLastError = file.errorString();
        // Discards the temporary file so nothing half-written stays behind.
        file.cancelWriting();
        return Status::WriteError;
    }
    return Status::Ok;
}
