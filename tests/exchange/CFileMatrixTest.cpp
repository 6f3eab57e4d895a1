/*
 * Tests CFileMatrix, a grid of fixed-size cells kept in a named file. It covers the size rules,
 * indexing and editing, and how Save and Load turn the grid into an image of 88 prefix bytes
 * followed by the cells. In-memory tests build a matrix and check it directly. File tests use
 * DataFolderFixture to write hand-made ImageBuilder images, load them through a named matrix and
 * compare what comes back byte for byte. ScriptedPrompt supplies the operator's yes/no answers and
 * records each question, so a bad image's question and its effect on later saves can be checked.
 */
#include "exchange/CFileMatrix.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/SharedFileNames.h"

#include "DataFolderFixture.h"
#include "platform/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Worked out as 4 bytes of header length, 68 of header, then four 32-bit words (format, cell size,
// rows, columns): 4 + 68 + 16 = 88.
constexpr std::size_t kPrefix = 88;  // bytes of a matrix image before its cells

template <typename T>
std::vector<unsigned char> BytesOf(const T& value)
{
    // The whole object representation is copied, padding included, so a comparison catches any
    // differing byte, not only the named fields.
    std::vector<unsigned char> bytes(sizeof(T));
    std::memcpy(bytes.data(), static_cast<const void*>(&value), sizeof(T));
    return bytes;
}

// Distinct contents for cell i, of every cell type.
void Put(double& cell, int i) { cell = 0.5 + i; }
void Put(CStandardMatrixItem& cell, int i)
{
    cell.m_dConcentration = i;
    cell.m_dIntensity = 1000.0 + i;
    cell.m_dWeight = 2;
    cell.m_dError = 0.01 * i;
}
void Put(CRegrCoeffItem& cell, int i)
{
    // The linear flag alternates 0 and 1 with i, so both flag values are stored and must survive a
    // round trip.
    cell.m_bLinear = static_cast<std::uint8_t>(i % 2);
    cell.m_dLinear = 1.5 * i;
    cell.m_bQuadratic = 1;
    cell.m_dQuadratic = -0.25 * i;
}
void Put(CRegrGraphItem& cell, int i)
{
    cell.m_dRegrX = i;
    cell.m_dDevY = -i;
}

// An image built by hand: header length, header, format word, cell size, rows, columns.
ImageBuilder MatrixPrefix(std::int32_t cellSize, std::int32_t rows, std::int32_t cols, std::int32_t headerLength = 68)
{
    // The image starts with the header length field, which may be written as 0, negative or above
    // 68 to make a damaged image.
    ImageBuilder image;
    image.Int(headerLength);
    // Title at offset 0 and group at offset 32, each at most 31 characters plus a terminator; the
    // unused bytes stay zero.
    char header[68] = {};
    std::snprintf(header, 32, "%s", "file title");
    std::snprintf(header + 32, 32, "%s", "file group");
    // Header bytes are written only for a length of 1 to 68, so a 0, -1 or 69 length field is
    // followed directly by the format word. For example, a length of 0 gives 4 + 16 = 20 bytes
    // before the cells.
    image.Bytes(header, static_cast<std::size_t>(headerLength > 0 && headerLength <= 68 ? headerLength : 0));
    image.Int(1004003).Int(cellSize).Int(rows).Int(cols);
    return image;
}

}  // namespace

// A new matrix is one default cell, and that cell's weight starts at 1, not 0.
TEST(CFileMatrixSize, NewMatrixIsOneDefaultCell)
{
    CFileMatrix<CStandardMatrixItem> matrix;
    EXPECT_EQ(matrix.GetRows(), 1);
    EXPECT_EQ(matrix.GetCols(), 1);
    EXPECT_EQ(matrix.GetTitle(), "untitled");
    EXPECT_EQ(matrix.GetGroup(), "none");
    EXPECT_EQ(matrix.GetTime(), 0);
    EXPECT_EQ(matrix(0, 0).m_dWeight, 1.0);
}

TEST(CFileMatrixSize, SizeRuleTable)
{
    // Each tuple is the requested rows and columns, then the expected ones. For example, 2000 x
    // 1000 is 2·10^6 cells, above 10^6, and comes back as 1000 x 1000; 1 x 20000 has too many
    // columns and gets 100.
    const std::tuple<int, int, int, int> cases[] = {
        {0, 5, 1, 5},           {20000, 1, 10000, 1},   {1, 20000, 1, 100},    {1, 5000, 1, 5000},
        {5000, 1, 5000, 1},     {2000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000}, {-7, -3, 1, 1},
        {429497, 10000, 1000, 1000},  // wraps to 10^8 cells in a 32-bit product
        {-70000, -70000, 1000, 1000}, {10001, 99, 10000, 99}, {99, 10001, 99, 100},
    };
    for (const auto& [rows, cols, wantRows, wantCols] : cases) {
        CFileMatrix<double> matrix;
        matrix.SetSize(rows, cols);
        EXPECT_EQ(matrix.GetRows(), wantRows) << rows << " x " << cols;
        EXPECT_EQ(matrix.GetCols(), wantCols) << rows << " x " << cols;
        int r = rows, c = cols;
        // The static CheckSize, given the same pair by reference, must correct it exactly as
        // SetSize did.
        CFileMatrix<double>::CheckSize(r, c);
        EXPECT_EQ(std::make_pair(r, c), std::make_pair(wantRows, wantCols));
    }
}

TEST(CFileMatrixSize, GrowingAndShrinkingKeepTheOverlap)
{
    CFileMatrix<double> matrix;
    matrix.SetSize(2, 3);
    // Cells are numbered 10r + c + 1, so every cell of the 2 x 3 overlap has its own value.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            matrix(r, c) = 10 * r + c + 1;
    matrix.SetTitle("kept");
    matrix.SetSize(4, 5);
    // Growing to 4 x 5 keeps each old cell at its row and column; the new cells are zero.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(matrix(r, c), r < 2 && c < 3 ? 10 * r + c + 1 : 0.0) << r << "," << c;
    EXPECT_EQ(matrix.GetTitle(), "kept");
    // Shrinking to 1 x 2 keeps the top-left values 1 and 2.
    matrix.SetSize(1, 2);
    EXPECT_EQ(matrix(0, 0), 1.0);
    EXPECT_EQ(matrix(0, 1), 2.0);
    // Growing again does not bring back the dropped value 12; cell (1,1) is zero.
    matrix.SetSize(2, 2);
    EXPECT_EQ(matrix(1, 1), 0.0);
}

TEST(CFileMatrixIndex, OutOfRangeYieldsTheFirstCell)
{
    CFileMatrix<double> matrix;
    matrix.SetSize(3, 4);
    // GetAt is row-major: index i is r * 4 + c, so (2,3) is index 11 and holds 12.
    for (int i = 0; i < 12; ++i)
        matrix.GetAt(i) = i + 1;
    EXPECT_EQ(matrix(2, 3), 12.0);
    // An out-of-range row, column or index yields a reference to the first cell instead of
    // failing, so the test compares addresses.
    EXPECT_EQ(&matrix(-1, 0), &matrix(0, 0));
    EXPECT_EQ(&matrix(0, 4), &matrix(0, 0));
    EXPECT_EQ(&matrix(3, 0), &matrix(0, 0));
    EXPECT_EQ(&matrix.GetAt(-1), &matrix(0, 0));
    EXPECT_EQ(&matrix.GetAt(12), &matrix(0, 0));
    EXPECT_EQ(&matrix.GetAt(11), &matrix(2, 3));
}

TEST(CFileMatrixEdit, RemoveColumnShiftsLeftAndIgnoresBadColumns)
{
    CFileMatrix<CStandardMatrixItem> matrix;
    matrix.SetSize(2, 3);
    for (int i = 0; i < 6; ++i)
        matrix.GetAt(i).m_dConcentration = i;
    // The 2 x 3 concentrations run 0 to 5 row-major. Removing column 1 drops 1 and 4, leaving rows
    // {0,2} and {3,5}.
    matrix.RemoveColumn(1);
    ASSERT_EQ(matrix.GetCols(), 2);
    EXPECT_EQ(matrix(0, 0).m_dConcentration, 0);
    EXPECT_EQ(matrix(0, 1).m_dConcentration, 2);
    EXPECT_EQ(matrix(1, 0).m_dConcentration, 3);
    EXPECT_EQ(matrix(1, 1).m_dConcentration, 5);

    // -1, 2 (equal to the column count) and 1000 are all ignored and change nothing.
    for (int bad : {-1, 2, 1000}) {
        matrix.RemoveColumn(bad);
        EXPECT_EQ(matrix.GetCols(), 2) << bad;
        EXPECT_EQ(matrix(1, 1).m_dConcentration, 5) << bad;
    }

    CFileMatrix<CStandardMatrixItem> column;
    column.SetSize(3, 1);
    column(2, 0).m_dIntensity = 7;
    // Removing the only column is ignored too: the matrix stays 3 x 1 with its contents.
    column.RemoveColumn(0);
    EXPECT_EQ(column.GetRows(), 3);
    EXPECT_EQ(column.GetCols(), 1);
    EXPECT_EQ(column(2, 0).m_dIntensity, 7);
}

TEST(CFileMatrixEdit, FillAndAssignmentCarryOnlyTheCellValues)
{
    CStandardMatrixItem value;
    value.m_dIntensity = 3;
    // A reserved byte is set in the source so the test can show that Fill does not carry it.
    value.m_reserved48[0] = 0x55;
    CFileMatrix<CStandardMatrixItem> matrix;
    matrix.SetSize(2, 2);
    matrix.Fill(value);
    EXPECT_EQ(matrix(1, 1).m_dIntensity, 3);
    EXPECT_EQ(matrix(1, 1).m_reserved48[0], 0);

    matrix.SetName("CStandardMatrix");
    matrix.SetTitle("source");
    CFileMatrix<CStandardMatrixItem> copy;
    copy.SetName("Other");
    // Assignment takes the size, cells and title from the source but keeps the target's own name.
    copy = matrix;
    EXPECT_EQ(copy.GetRows(), 2);
    EXPECT_EQ(copy(1, 0).m_dIntensity, 3);
    EXPECT_EQ(copy.GetTitle(), "source");
    EXPECT_EQ(copy.GetName(), "Other");
}

TEST(CFileMatrixEdit, NewCoefficientSetForThreeElements)
{
    CFileMatrix<CRegrCoeffItem> matrix;
    matrix.SetSize(5, 5);
    matrix(0, 2).m_dQuadratic = 9;
    matrix(0, 2).m_bQuadratic = 1;
    // NewSet for 3 elements gives 3 rows by 4 columns. The linear flag is set in column 0 and in
    // column r + 1 (row 2 has flags in columns 0 and 3), and the earlier quadratic value at (0,2)
    // is cleared.
    CRegrCoeffItem::NewSet(matrix, 3);
    ASSERT_EQ(matrix.GetRows(), 3);
    ASSERT_EQ(matrix.GetCols(), 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const CRegrCoeffItem& cell = matrix(r, c);
            EXPECT_EQ(cell.m_bLinear, c == 0 || c == r + 1 ? 1 : 0) << r << "," << c;
            EXPECT_EQ(cell.m_bQuadratic, 0);
            EXPECT_EQ(cell.m_dLinear, 0.0);
            EXPECT_EQ(cell.m_dQuadratic, 0.0);
        }
}

// Adds a byte-exact round trip per cell type and a helper that loads any image from the file M.
class CFileMatrixFiles : public DataFolderFixture {
protected:
    // A 3 x 4 matrix saved gives a file of 88 + 12 cells; loaded into a fresh object it gives the same
    // header and cells, and saved again the same bytes.
    template <typename T>
    void ExpectRoundTrip(std::string_view name)
    {
        SCOPED_TRACE(std::string(name));
        bool listed = false;
        // The name must be listed among the shared matrix files with a record size equal to
        // sizeof(T), or the listed size would not match the cells written.
        for (const SharedFile& file : SharedFileNames::kMatrices)
            if (file.name == name) {
                EXPECT_EQ(file.recordSize, static_cast<int>(sizeof(T)));
                listed = true;
            }
        EXPECT_TRUE(listed);

        CFileMatrix<T> matrix;
        matrix.SetName(name);
        matrix.SetSize(3, 4);
        // A non-ASCII title checks that the title's bytes survive the save and load unchanged.
        matrix.SetTitle("Сталь 3x4");
        matrix.SetGroup("Regression");
        matrix.Header().m_time = 1700000000;
        for (int i = 0; i < 12; ++i)
            Put(matrix.GetAt(i), i);
        ASSERT_EQ(matrix.Save(), IoStatus::Ok);
        const auto saved = ReadBytes(File(std::string(name)));
        // 3 x 4 is 12 cells; for double this is 88 + 96 = 184 bytes.
        ASSERT_EQ(saved.size(), kPrefix + 12 * sizeof(T));

        CFileMatrix<T> loaded;
        loaded.SetName(name);
        ASSERT_EQ(loaded.Load(), IoStatus::Ok);
        EXPECT_EQ(loaded.GetRows(), 3);
        EXPECT_EQ(loaded.GetCols(), 4);
        EXPECT_EQ(loaded.GetTitle(), "Сталь 3x4");
        EXPECT_EQ(loaded.GetGroup(), "Regression");
        EXPECT_EQ(loaded.GetTime(), 1700000000);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(BytesOf(loaded.GetAt(i)), BytesOf(matrix.GetAt(i))) << "cell " << i;
        ASSERT_EQ(loaded.Save(), IoStatus::Ok);
        // Saving the loaded matrix must give the first file's bytes exactly, so Load loses or
        // alters no header field.
        EXPECT_EQ(ReadBytes(File(std::string(name))), saved);
    }

    template <typename T>
    IoStatus LoadFile(CFileMatrix<T>& matrix, const std::vector<unsigned char>& bytes)
    {
        // The bytes are written as the file M, and the matrix is renamed to M, so Load reads
        // exactly this image.
        WriteBytes(File("M"), bytes);
        matrix.SetName("M");
        return matrix.Load();
    }
};

TEST_F(CFileMatrixFiles, EveryCellTypeRoundTripsByteForByte)
{
    ExpectRoundTrip<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    ExpectRoundTrip<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix);
    ExpectRoundTrip<CRegrGraphItem>(SharedFileNames::kRegrGraphMatrix);
    ExpectRoundTrip<double>(SharedFileNames::kDoubleMatrix);
}

TEST_F(CFileMatrixFiles, NewStandardsCellImage)
{
    CFileMatrix<CStandardMatrixItem> matrix;
    matrix.SetName("CStandardMatrix");
    ASSERT_EQ(matrix.Save(), IoStatus::Ok);
    const auto file = ReadBytes(File("CStandardMatrix"));
    // One default standards cell takes 80 bytes after the 88-byte prefix.
    ASSERT_EQ(file.size(), kPrefix + 80);
    std::int32_t fields[5];
    // Offset 72 is 4 + 68, where the format word follows the length field and the header.
    std::memcpy(fields, file.data() + 72, sizeof fields);
    EXPECT_EQ(fields[0], 1004003);
    EXPECT_EQ(fields[1], 80);
    EXPECT_EQ(fields[2], 1);
    EXPECT_EQ(fields[3], 1);
    double values[6];
    std::memcpy(values, file.data() + kPrefix, sizeof values);
    // The first 48 bytes are six doubles; only the third is 1.0, as in a new cell.
    EXPECT_EQ(std::vector<double>(values, values + 6), (std::vector<double>{0, 0, 1.0, 0, 0, 0}));
    // The last 32 bytes of the cell are all zero.
    EXPECT_EQ(std::vector<unsigned char>(file.begin() + kPrefix + 48, file.end()), std::vector<unsigned char>(32, 0));
}

TEST_F(CFileMatrixFiles, EverySavableSizeLoadsAgain)
{
    // 1 x 5000 and 5000 x 1 sit at the per-axis limits, and 10000 x 100 is exactly 10^6 cells.
    for (const auto& [rows, cols] : {std::pair{1, 5000}, std::pair{5000, 1}, std::pair{10000, 100}}) {
        CFileMatrix<double> matrix;
        matrix.SetName("CDoubleMatrix");
        matrix.SetSize(rows, cols);
        matrix(rows - 1, cols - 1) = 42;
        ASSERT_EQ(matrix.Save(), IoStatus::Ok);
        // A prompt with no answers; its empty question list shows that Load did not judge the file
        // bad.
        ScriptedPrompt prompt;
        CFileMatrix<double> loaded;
        loaded.SetName("CDoubleMatrix");
        EXPECT_EQ(loaded.Load(), IoStatus::Ok) << rows << " x " << cols;
        EXPECT_TRUE(prompt.Questions().empty());
        EXPECT_EQ(loaded.GetRows(), rows);
        EXPECT_EQ(loaded.GetCols(), cols);
        EXPECT_EQ(loaded(rows - 1, cols - 1), 42.0);
    }
}

TEST_F(CFileMatrixFiles, HeaderLengthZeroKeepsTheOldHeaderAndLoadsTheCells)
{
    // A header length of 0 means no header at all; the two cells follow the four words directly.
    auto image = MatrixPrefix(8, 1, 2, 0);
    const double cells[2] = {1.25, 2.5};
    image.Bytes(cells, sizeof cells);
    CFileMatrix<double> matrix;
    matrix.SetTitle("mine");
    ASSERT_EQ(LoadFile(matrix, image.Get()), IoStatus::Ok);
    // The title set before loading stays, since the image carries none.
    EXPECT_EQ(matrix.GetTitle(), "mine");
    EXPECT_EQ(matrix.GetCols(), 2);
    EXPECT_EQ(matrix(0, 1), 2.5);

    // A whole header whose length field reads 0 is a damaged image, not a headless one: its title's
    // bytes are not taken for the cell block.
    auto damaged = MatrixPrefix(8, 1, 2);
    damaged.Bytes(cells, sizeof cells);
    auto bytes = damaged.Get();
    // Clearing the first byte turns the little-endian length 68 into 0 while the 68 header bytes
    // still follow, so the loader must refuse the image.
    bytes[0] = 0;
    CFileMatrix<double> refused;
    EXPECT_EQ(LoadFile(refused, bytes), IoStatus::BadFormat);
}

TEST_F(CFileMatrixFiles, NoCellsLoadsAsTheFirstCell)
{
    // A zero row or column count is a valid empty image, not a bad one.
    for (const auto& [rows, cols] : {std::pair{0, 5}, std::pair{3, 0}}) {
        CFileMatrix<double> matrix;
        matrix.SetSize(2, 2);
        matrix(0, 0) = 9;
        matrix(1, 1) = 8;
        EXPECT_EQ(LoadFile(matrix, MatrixPrefix(8, rows, cols).Get()), IoStatus::Ok);
        EXPECT_EQ(matrix.GetRows(), 1);
        EXPECT_EQ(matrix.GetCols(), 1);
        // The matrix drops to 1 x 1; its first cell keeps 9 while the value 8 at (1,1) is lost,
        // and the title comes from the file.
        EXPECT_EQ(matrix(0, 0), 9.0);
        EXPECT_EQ(matrix.GetTitle(), "file title");
    }
}

TEST_F(CFileMatrixFiles, StoredCellSizeOtherThanTheType)
{
    {
        // An older, shorter standards cell: its bytes fill the start of a default cell.
        auto image = MatrixPrefix(16, 1, 2);
        // With 16-byte stored cells, cell 1 is {2, 200}: it fills the concentration and intensity,
        // and the weight keeps its default of 1.
        const double stored[4] = {1, 100, 2, 200};
        image.Bytes(stored, sizeof stored);
        CFileMatrix<CStandardMatrixItem> matrix;
        ASSERT_EQ(LoadFile(matrix, image.Get()), IoStatus::Ok);
        EXPECT_EQ(matrix(0, 1).m_dConcentration, 2);
        EXPECT_EQ(matrix(0, 1).m_dIntensity, 200);
        EXPECT_EQ(matrix(0, 1).m_dWeight, 1.0);
    }
    {
        // A longer stored cell is read at its own stride: every cell, not only the first, is right.
        auto image = MatrixPrefix(12, 2, 2);
        // Each stored cell is an 8-byte double plus a 4-byte -1 filler, a stride of 12. Cell (1,1)
        // is index 3 at offset 36 and holds 13.
        for (int i = 0; i < 4; ++i) {
            const double value = 10 + i;
            image.Bytes(&value, sizeof value).Int(-1);
        }
        CFileMatrix<double> matrix;
        ASSERT_EQ(LoadFile(matrix, image.Get()), IoStatus::Ok);
        EXPECT_EQ(matrix(1, 1), 13.0);
        EXPECT_EQ(matrix(0, 1), 11.0);
    }
    {
        // Size 0 or negative means the type's own size.
        auto image = MatrixPrefix(-4, 1, 1);
        const double value = 6.5;
        image.Bytes(&value, sizeof value);
        CFileMatrix<double> matrix;
        ASSERT_EQ(LoadFile(matrix, image.Get()), IoStatus::Ok);
        EXPECT_EQ(matrix(0, 0), 6.5);
    }
}

TEST_F(CFileMatrixFiles, ReservedBytesOfStandardsCellsStayOutGraphCellsCome)
{
    // 80 bytes of 0xAB, of which the first 8 become the concentration 4.5.
    std::vector<unsigned char> cell(80, 0xAB);
    const double concentration = 4.5;
    std::memcpy(cell.data(), &concentration, sizeof concentration);
    {
        auto image = MatrixPrefix(80, 1, 1);
        image.Bytes(cell.data(), cell.size());
        CFileMatrix<CStandardMatrixItem> matrix;
        ASSERT_EQ(LoadFile(matrix, image.Get()), IoStatus::Ok);
        EXPECT_EQ(matrix(0, 0).m_dConcentration, 4.5);
        // On load the standards cell keeps its 32 reserved bytes zero whatever the file holds.
        EXPECT_EQ(std::vector<unsigned char>(matrix(0, 0).m_reserved48, matrix(0, 0).m_reserved48 + 32),
                  std::vector<unsigned char>(32, 0));
    }
    {
        auto image = MatrixPrefix(80, 1, 1);
        image.Bytes(cell.data(), cell.size());
        CFileMatrix<CRegrGraphItem> matrix;
        ASSERT_EQ(LoadFile(matrix, image.Get()), IoStatus::Ok);
        // The graph cell takes all 80 stored bytes as they are.
        EXPECT_EQ(BytesOf(matrix(0, 0)), cell);
    }
}

TEST_F(CFileMatrixFiles, BadImagesAskAndAreNeverSavedOver)
{
    const double cell = 1;
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    // A length of 69 exceeds the 68-byte header, and -1 is negative; both are refused.
    cases.push_back({"header length 69", MatrixPrefix(8, 1, 1, 69).Get()});
    cases.push_back({"header length -1", MatrixPrefix(8, 1, 1, -1).Get()});
    cases.push_back({"rows 10001", MatrixPrefix(8, 10001, 1).Get()});
    cases.push_back({"columns -1", MatrixPrefix(8, 1, -1).Get()});
    cases.push_back({"more than 10^6 cells", MatrixPrefix(8, 2000, 1000).Get()});
    // One byte above 1 MiB per cell is refused.
    cases.push_back({"cell size above 1 MiB", MatrixPrefix((1 << 20) + 1, 1, 1).Get()});
    // 2 x 2 doubles need 32 cell bytes; only 8 are given.
    cases.push_back({"cells cut short", MatrixPrefix(8, 2, 2).Bytes(&cell, sizeof cell).Get()});
    cases.push_back({"counts cut short", ImageBuilder(MatrixPrefix(8, 1, 1)).Get()});
    // Dropping the last 2 bytes cuts the columns word short.
    cases.back().bytes.resize(cases.back().bytes.size() - 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The operator answers No to the question about deleting the file.
        ScriptedPrompt prompt({false});
        CFileMatrix<double> matrix;
        matrix.SetSize(2, 2);
        EXPECT_EQ(LoadFile(matrix, c.bytes), IoStatus::BadFormat);
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0], "Неправильный формат файла M. Удалить файл?");
        // After a refusal the matrix is one cell and is marked unsavable, so Save answers Busy and
        // the bad file keeps its bytes.
        EXPECT_EQ(matrix.GetRows(), 1);
        EXPECT_EQ(matrix.GetCols(), 1);
        EXPECT_FALSE(matrix.SaveAllowed());
        matrix(0, 0) = 5;
        EXPECT_EQ(matrix.Save(), IoStatus::Busy);
        EXPECT_EQ(ReadBytes(File("M")), c.bytes);
    }
}

TEST_F(CFileMatrixFiles, YesMovesTheBadFileAsideAndASaveMakesANewOne)
{
    const auto bad = MatrixPrefix(8, 10001, 1).Get();
    // An earlier M_bad of 3 bytes is overwritten by the newly refused image.
    WriteBytes(File("M_bad"), {1, 2, 3});  // an older bad file is replaced
    ScriptedPrompt prompt({true});
    CFileMatrix<double> matrix;
    EXPECT_EQ(LoadFile(matrix, bad), IoStatus::BadFormat);
    EXPECT_EQ(ReadBytes(File("M_bad")), bad);
    // After Yes, M no longer exists, and the next save writes a fresh 1 x 1 image of 88 + 8 = 96
    // bytes.
    EXPECT_FALSE(std::filesystem::exists(File("M")));
    EXPECT_EQ(matrix.Save(), IoStatus::Ok);
    EXPECT_EQ(ReadBytes(File("M")).size(), kPrefix + 8);
}

TEST_F(CFileMatrixFiles, MissingAndEmptyFilesLoadAsTheFirstCell)
{
    CFileMatrix<double> matrix;
    matrix.SetName("CDoubleMatrix");
    matrix.SetSize(2, 2);
    matrix(0, 0) = 3;
    // A missing file is not created by Load. The size drops to 1 x 1, the first cell keeps 3, and
    // saving stays allowed, unlike after BadFormat.
    EXPECT_EQ(matrix.Load(), IoStatus::Missing);
    EXPECT_FALSE(std::filesystem::exists(File("CDoubleMatrix")));
    EXPECT_EQ(matrix.GetRows(), 1);
    EXPECT_EQ(matrix(0, 0), 3.0);
    EXPECT_TRUE(matrix.SaveAllowed());

    // A zero-byte file gives Empty and still allows a save.
    EXPECT_EQ(LoadFile(matrix, {}), IoStatus::Empty);
    EXPECT_TRUE(matrix.SaveAllowed());
}

TEST_F(CFileMatrixFiles, BusyFileLoadsNothingAndRefusesTheSave)
{
    CFileMatrix<CStandardMatrixItem> saved;
    saved.SetName("CStandardMatrix");
    saved.SetSize(4, 6);
    saved(3, 5).m_dIntensity = 77;
    ASSERT_EQ(saved.Save(), IoStatus::Ok);
    const auto before = ReadBytes(File("CStandardMatrix"));

    LockedFile holder;
    // Opening the file through a separate LockedFile keeps it busy while the matrix tries to load.
    ASSERT_EQ(holder.Open(File("CStandardMatrix"), LockedFile::Mode::Existing), LockedFile::Status::Ok);
    CFileMatrix<CStandardMatrixItem> matrix;
    matrix.SetName("CStandardMatrix");
    EXPECT_EQ(matrix.Load(), IoStatus::Busy);
    holder.Close();
    // The busy load leaves a single cell and blocks saving, so the edit of the first cell never
    // reaches the file.
    EXPECT_EQ(matrix.GetRows(), 1);
    matrix(0, 0).m_dIntensity = 1;
    EXPECT_EQ(matrix.Save(), IoStatus::Busy);
    EXPECT_EQ(ReadBytes(File("CStandardMatrix")), before);

    // Once the holder has closed the file, the load succeeds with 4 x 6 and 77 at (3,5), and
    // saving rewrites the same bytes.
    ASSERT_EQ(matrix.Load(), IoStatus::Ok);
    EXPECT_EQ(matrix(3, 5).m_dIntensity, 77);
    EXPECT_EQ(matrix.Save(), IoStatus::Ok);
    EXPECT_EQ(ReadBytes(File("CStandardMatrix")), before);
}

TEST_F(CFileMatrixFiles, ImagesBackToBackAreSkippedOrReadThroughOneHandle)
{
    // Two images one after another, as an archive holds them: the first is passed over by seeking,
    // the second read at the position where the first ended.
    auto image = MatrixPrefix(8, 1, 2);
    const double first[2] = {1, 2};
    image.Bytes(first, sizeof first);
    // The second image is 2 x 1 with 12-byte cells.
    const auto second = MatrixPrefix(12, 2, 1);
    image.Bytes(second.Get().data(), second.Get().size());
    const double a = 3, b = 4;
    // Each cell is a double followed by a 4-byte zero filler.
    image.Bytes(&a, sizeof a).Int(0).Bytes(&b, sizeof b).Int(0);
    WriteBytes(File("M"), image.Get());

    CFileMatrix<double> matrix;
    matrix.SetName("M");
    LockedFile file;
    ASSERT_EQ(matrix.ConnectFile(file, LockedFile::Mode::Existing), IoStatus::Ok);
    ASSERT_EQ(matrix.ReadHeader(file), IoStatus::Ok);
    // The static SkipCells moves the file position past the first image's cell block, so the next
    // ReadHeader starts at the second image.
    ASSERT_EQ(CFileMatrix<double>::SkipCells(file), IoStatus::Ok);
    ASSERT_EQ(matrix.ReadHeader(file), IoStatus::Ok);
    ASSERT_EQ(matrix.ReadCells(file), IoStatus::Ok);
    EXPECT_EQ(matrix.GetRows(), 2);
    // The second stored cell, 4, is read at the 12-byte stride.
    EXPECT_EQ(matrix(1, 0), 4.0);
    // At the end of the last image, ReadHeader reports Empty instead of BadFormat.
    EXPECT_EQ(matrix.ReadHeader(file), IoStatus::Empty);  // the end of the images
    file.Close();

    // Skipping checks as reading does: a block that runs past the end is bad format.
    auto cut = MatrixPrefix(8, 3, 3);
    cut.Bytes(first, sizeof first);
    WriteBytes(File("M"), cut.Get());
    LockedFile again;
    ASSERT_EQ(matrix.ConnectFile(again, LockedFile::Mode::Existing), IoStatus::Ok);
    ASSERT_EQ(matrix.ReadHeader(again), IoStatus::Ok);
    EXPECT_EQ(CFileMatrix<double>::SkipCells(again), IoStatus::BadFormat);
}
