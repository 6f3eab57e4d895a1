/*
 * Writes pictures with CJpegWriter into a temporary folder and reads them back with libjpeg. The
 * checks cover size, chroma sampling, orientation, colour fidelity, other input formats,
 * replacement of an existing file and the status returned on failure. Decode fills a Decoded
 * record, and PixelOf and MeanAbsoluteError compare that record with the source QImage. The
 * fixture gives each test its own temporary directory and writer, so files from one test never
 * meet another.
 */
#include "controls/CJpegWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// What Decode reads back: size and component count after decoding, tightly packed RGB bytes, the
// progressive flag, and the sampling factors of the first two components.
struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<unsigned char> rgb;
    bool progressive = false;
    // The tests expect luma 2x2 and chroma 1x1, that is 4:2:0 subsampling.
    int lumaH = 0, lumaV = 0, chromaH = 0, chromaV = 0;
};

// pub must stay the first member: libjpeg hands back only the jpeg_error_mgr pointer, and TestJump
// casts it to the whole struct to reach jump.
struct TestErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Replaces libjpeg's error_exit, which by default ends the process. The jump lands in Decode's
// setjmp, so a broken file makes Decode return false.
void TestJump(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<TestErrorManager*>(cinfo->err)->jump, 1);
}

// Reads a JPEG file back with libjpeg itself.
bool Decode(const QString& path, Decoded& out)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct cinfo;
    TestErrorManager manager;
    cinfo.err = jpeg_std_error(&manager.pub);
    manager.pub.error_exit = TestJump;
    // setjmp returns nonzero only when TestJump jumps here after a libjpeg error; the decoder and
    // the file are released before failing.
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    out.progressive = cinfo.progressive_mode;
    out.lumaH = cinfo.comp_info[0].h_samp_factor;
    out.lumaV = cinfo.comp_info[0].v_samp_factor;
    // Reads the second component as chroma; the writer is expected to produce three-component
    // colour files.
    out.chromaH = cinfo.comp_info[1].h_samp_factor;
    out.chromaV = cinfo.comp_info[1].v_samp_factor;
    // Asks libjpeg to convert to RGB on output, so components should come back as 3 and each pixel
    // as three bytes.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.components = cinfo.output_components;
    // Rows are packed with a stride of width*3 and no padding, which PixelOf relies on.
    out.rgb.resize(size_t(out.width) * out.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each scanline is decoded straight into its place in the buffer, one row per call.
        JSAMPROW row = out.rgb.data() + size_t(cinfo.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return true;
}

QColor PixelOf(const Decoded& d, int x, int y)
{
    // Byte offset of pixel (x, y) is (y*width + x)*3, for example (1, 2) in a 640-wide picture
    // starts at 3843.
    const unsigned char* p = d.rgb.data() + (size_t(y) * d.width + x) * 3;
    return QColor(p[0], p[1], p[2]);
}

double MeanAbsoluteError(const QImage& image, const Decoded& d)
{
    double sum = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const QRgb a = image.pixel(x, y);
            const QColor b = PixelOf(d, x, y);
            sum += std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
        }
    // Dividing by three samples per pixel gives the mean error per channel on a 0..255 scale;
    // 640x480 gives 921600 samples.
    return sum / (3.0 * d.width * d.height);
}

// Four quadrants: red, green, blue and a grey ramp; a red top-left stays top-left when upright.
QImage Quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h / 2, QColor(255, 0, 0));
    // w - w/2 makes the right-hand quadrants reach the last column and row even for odd sizes.
    painter.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(0, 255, 0));
    painter.fillRect(0, h / 2, w / 2, h - h / 2, QColor(0, 0, 255));
    QLinearGradient ramp(QPointF(w / 2, 0), QPointF(w, 0));
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    painter.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, ramp);
    return image;
}

class JpegWriterTest : public ::testing::Test {
protected:
    // Every file goes into the test's own temporary directory, which is removed with the fixture.
    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    CJpegWriter writer;
};

TEST_F(JpegWriterTest, WritesAnUprightBaselinePictureCloseToTheSource)
{
    const QImage image = Quadrants(640, 480);
    const QString path = PathOf("Spectrum01.jpg");
    ASSERT_EQ(writer.WriteJpeg(path, image), CJpegWriter::Status::Ok) << writer.LastError().toStdString();
    Decoded d;
    ASSERT_TRUE(Decode(path, d));
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(d.components, 3);
    EXPECT_FALSE(d.progressive);
    EXPECT_EQ(d.lumaH, 2);
    EXPECT_EQ(d.lumaV, 2);
    EXPECT_EQ(d.chromaH, 1);
    EXPECT_EQ(d.chromaV, 1);
    // (100, 100) lies in the red quadrant and (100, 380) in the blue one below row 240, so a
    // flipped or mirrored picture would fail here.
    const QColor topLeft = PixelOf(d, 100, 100);
    EXPECT_GT(topLeft.red(), 240);
    EXPECT_LT(topLeft.green(), 15);
    EXPECT_LT(topLeft.blue(), 15);
    EXPECT_GT(PixelOf(d, 100, 380).blue(), 240); // blue stays at the bottom
    const double error = MeanAbsoluteError(image, d);
    EXPECT_LT(error, 2.0);
    std::printf("640 x 480 quadrants: mean absolute error %.3f, %lld bytes\n", error,
                static_cast<long long>(QFile(path).size()));
}

TEST_F(JpegWriterTest, OddWidthRowsAreNotSheared)
{
    // One black column at x = 640 on white: a sheared picture would move it from row to row.
    QImage image(1281, 101, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 101; ++y)
        image.setPixel(640, y, qRgb(0, 0, 0));
    const QString path = PathOf("odd.jpg");
    ASSERT_EQ(writer.WriteJpeg(path, image), CJpegWriter::Status::Ok);
    Decoded d;
    ASSERT_TRUE(Decode(path, d));
    ASSERT_EQ(d.width, 1281);
    ASSERT_EQ(d.height, 101);
    for (int y = 0; y < 101; ++y) {
        int darkest = 0;
        // The search starts with column 0 as darkest, and only a strictly darker pixel replaces
        // it, so the first minimum of the row wins.
        for (int x = 1; x < 1281; ++x)
            if (PixelOf(d, x, y).lightness() < PixelOf(d, darkest, y).lightness())
                darkest = x;
        EXPECT_EQ(darkest, 640) << "row " << y;
    }
    EXPECT_LT(MeanAbsoluteError(image, d), 2.0);
}

TEST_F(JpegWriterTest, OtherDepthsAreConverted)
{
    const QImage rgb888 = Quadrants(64, 48).convertToFormat(QImage::Format_RGB888);
    const QImage indexed = Quadrants(64, 48).convertToFormat(QImage::Format_Indexed8);
    // Both conversions are written to the same path, so the second write also replaces the first.
    for (const QImage& image : {rgb888, indexed}) {
        const QString path = PathOf("depth.jpg");
        ASSERT_EQ(writer.WriteJpeg(path, image), CJpegWriter::Status::Ok);
        Decoded d;
        ASSERT_TRUE(Decode(path, d));
        EXPECT_GT(PixelOf(d, 5, 5).red(), 230);
    }
}

TEST_F(JpegWriterTest, AnExistingFileIsReplaced)
{
    const QString path = PathOf("Spectrum02.jpg");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // 100000 bytes of filler exceed any 32x32 JPEG, so the smaller size below shows the old
        // content was cut off and not just partly overwritten.
        old.write(QByteArray(100000, 'x'));
    }
    ASSERT_EQ(writer.WriteJpeg(path, Quadrants(32, 32)), CJpegWriter::Status::Ok);
    Decoded d;
    ASSERT_TRUE(Decode(path, d));
    EXPECT_EQ(d.width, 32);
    EXPECT_LT(QFile(path).size(), 100000);
}

TEST_F(JpegWriterTest, FailuresAreReportedAndLeaveNoFile)
{
    // A null QImage must be refused before any file is created.
    EXPECT_EQ(writer.WriteJpeg(PathOf("empty.jpg"), QImage()), CJpegWriter::Status::EmptyImage);
    EXPECT_FALSE(QFile::exists(PathOf("empty.jpg")));

    // Wider than JPEG allows: the library's error comes back as a status, the process goes on.
    const QImage tooWide(70000, 1, QImage::Format_RGB32);
    EXPECT_EQ(writer.WriteJpeg(PathOf("wide.jpg"), tooWide), CJpegWriter::Status::EncoderError);
    EXPECT_FALSE(writer.LastError().isEmpty());
    EXPECT_FALSE(QFile::exists(PathOf("wide.jpg")));

    // Neither folder exists, so opening the file fails and WriteError is expected.
    const QString nowhere = dir.filePath(QStringLiteral("missing/folder/x.jpg"));
    EXPECT_EQ(writer.WriteJpeg(nowhere, Quadrants(16, 16)), CJpegWriter::Status::WriteError);
    EXPECT_FALSE(QFile::exists(nowhere));
    // Nothing but what the successful writes left.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
