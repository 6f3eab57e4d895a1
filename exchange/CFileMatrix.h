#pragma once

#include "exchange/AtomicSave.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileArrayHeader.h"
#include "exchange/IoStatus.h"
#include "exchange/StridedRecords.h"
#include "platform/LockedFile.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

// A rectangular matrix of fixed-size cells, rows x columns, row-major, kept in step with one shared
// file <data folder>/<name>.sav. File image:
//   int32 68 | CFileArrayHeader (68) | int32 1004003 | int32 cell size | int32 rows | int32 cols | cells.
// Name, path, header, locking, atomic save and the bad-format question are those of the record
// arrays; the matrix is always at least 1 x 1, at most 10000 on a side and 1000000 cells.
template <typename TypeC>
class CFileMatrix {
    // Cells are raw file bytes: no pointers, no owned memory.
    static_assert(std::is_standard_layout_v<TypeC> && std::is_trivially_destructible_v<TypeC>);

public:
    static constexpr std::int32_t kHeaderLength = 68;
    static constexpr std::int32_t kFormatWord = 1004003;
    static constexpr std::int32_t kMaxSide = 10000;
    static constexpr std::int64_t kMaxCells = 1000000;
    static constexpr std::int32_t kMaxCellSize = 1 << 20;
    static constexpr std::int64_t kImagePrefix = 4 + kHeaderLength + 16;  // 88 bytes before the cells

    CFileMatrix() : m_cells(1) {}
    virtual ~CFileMatrix() = default;

    // Copies header, counts and cells (through the cell's assignment); name and path are not copied.
    // Replacing the cells wholesale lifts a refusal to save.
    CFileMatrix(const CFileMatrix& other) : CFileMatrix() { *this = other; }
    CFileMatrix& operator=(const CFileMatrix& other)
    {
        if (this == &other)
            return *this;
        m_file.Header() = other.m_file.Header();
        std::vector<TypeC> cells(other.m_cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = other.m_cells[i];
        m_cells.swap(cells);
        m_rows = other.m_rows;
        m_cols = other.m_cols;
        m_saveBlocked = false;
        return *this;
    }

    void SetName(std::string_view name) { m_file.SetName(name); }
    const std::string& GetName() const { return m_file.GetName(); }
    std::filesystem::path GetPath() const { return m_file.GetPath(); }
    std::filesystem::path TemporaryPath() const { return m_file.TemporaryPath(); }

    IoStatus Load();
    IoStatus Save();
    // The system's cause (errno) of the last Load or Save that failed with an I/O error; 0 otherwise.
    int LastError() const { return m_lastError; }

    // Corrects a requested size in place: never refused, always within the bounds a reader accepts.
    static void CheckSize(int& rows, int& cols);
    // Keeps the cells that still fit; new cells are default cells. The header stays.
    void SetSize(int rows, int cols);
    int GetRows() const { return m_rows; }
    int GetCols() const { return m_cols; }

    // Never fails: a row or column outside the matrix yields cell (0, 0).
    TypeC& operator()(int row, int col) { return m_cells[Index(row, col)]; }
    const TypeC& operator()(int row, int col) const { return m_cells[Index(row, col)]; }
    // Cell i of the row-major block; an index outside it yields cell 0.
    TypeC& GetAt(int i) { return m_cells[Index(i)]; }
    const TypeC& GetAt(int i) const { return m_cells[Index(i)]; }
    CFileMatrix& Fill(const TypeC& value)
    {
        for (TypeC& cell : m_cells)
            cell = value;
        return *this;
    }
    // Moves every cell right of col one place left, then drops the last column (a one-column
    // matrix stays one column). A column outside the matrix changes nothing.
    void RemoveColumn(int col);

    void SetTitle(std::string_view title) { m_file.SetTitle(title); }
    void SetGroup(std::string_view group) { m_file.SetGroup(group); }
    std::string GetTitle() const { return m_file.GetTitle(); }
    std::string GetGroup() const { return m_file.GetGroup(); }
    std::int32_t GetTime() const { return m_file.GetTime(); }
    void StampTime() { m_file.StampTime(); }
    const CFileArrayHeader& Header() const { return m_file.Header(); }
    CFileArrayHeader& Header() { return m_file.Header(); }

    // False after a load that failed (busy, I/O error, bad format kept): the matrix then holds only
    // the 1 x 1 remnant, and saving it would write that over data this object never saw.
    bool SaveAllowed() const { return !m_saveBlocked; }

    // Steps that Load and Save are made of, reused by the matrix archives that read or write several
    // images through one handle: each works at the handle's current position.
    IoStatus ConnectFile(LockedFile& file, LockedFile::Mode mode) const { return m_file.ConnectFile(file, mode); }
    IoStatus ReadHeader(LockedFile& file);
    IoStatus ReadCells(LockedFile& file);
    // Passes over a cell block by seeking, after the same checks ReadCells makes (an archive scan
    // that only wants the headers).
    static IoStatus SkipCells(LockedFile& file);
    bool WriteHeader(LockedFile& file) const { return m_file.WriteHeader(file); }
    bool WriteCells(LockedFile& file) const;
    BadFormatAnswer OnBadFormat(LockedFile& file) const { return m_file.OnBadFormat(file); }

private:
    std::size_t Index(int row, int col) const
    {
        if (row < 0 || row >= m_rows) {
            Trace("CFileMatrix::operator(), row = %d.\n", row);
            return 0;
        }
        if (col < 0 || col >= m_cols) {
            Trace("CFileMatrix::operator(), column = %d.\n", col);
            return 0;
        }
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) + static_cast<std::size_t>(col);
    }
    std::size_t Index(int i) const
    {
        return i >= 0 && static_cast<std::size_t>(i) < m_cells.size() ? static_cast<std::size_t>(i) : 0;
    }
    static bool ReadInt(LockedFile& file, std::int32_t& value, IoStatus& status);
    // The fields in front of the cells, checked: the stored cell size (the type's own for 0 or less)
    // and counts that CheckSize could have produced, with the whole block inside the file.
    struct CellBlock {
        std::int32_t cellSize = 0;
        std::int32_t rows = 0;
        std::int32_t cols = 0;
        std::int64_t Count() const { return static_cast<std::int64_t>(rows) * cols; }
        std::int64_t Bytes() const { return Count() * cellSize; }
    };
    static IoStatus ReadCellBlock(LockedFile& file, CellBlock& block);

    // The file side: name, path, header and the storage steps of the record arrays. Its own
    // records stay empty.
    CFileArray<TypeC> m_file;
    int m_rows = 1;
    int m_cols = 1;
    std::vector<TypeC> m_cells;  // m_rows x m_cols, row-major; value-initialised (0.0 for numbers)
    bool m_saveBlocked = false;
    int m_lastError = 0;
};

template <typename TypeC>
void CFileMatrix<TypeC>::CheckSize(int& rows, int& cols)
{
    // The product in 64 bits: a 32-bit one wraps (429497 x 10000 would pass as 10^8 cells).
    if (static_cast<std::int64_t>(rows) * cols > kMaxCells) {
        rows = 1000;
        cols = 1000;
        Trace("Size of matrix too large.");
    }
    if (rows < 1) {
        rows = 1;
        Trace("Illegal size of matrix. Row < 0.");
    }
    if (rows > kMaxSide) {
        rows = kMaxSide;
        Trace("Illegal size of matrix. Row >10000.");
    }
    if (cols < 1) {
        cols = 1;
        Trace("Illegal size of matrix. Column < 0.");
    }
    if (cols > kMaxSide) {
        cols = 100;
        Trace("Illegal size of matrix. Column > 100.");
    }
}

template <typename TypeC>
void CFileMatrix<TypeC>::SetSize(int rows, int cols)
{
    CheckSize(rows, cols);
    std::vector<TypeC> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    const int keepRows = std::min(rows, m_rows);
    const int keepCols = std::min(cols, m_cols);
    for (int r = 0; r < keepRows; ++r)
        for (int c = 0; c < keepCols; ++c)
            cells[static_cast<std::size_t>(r) * cols + c] = m_cells[static_cast<std::size_t>(r) * m_cols + c];
    m_cells.swap(cells);
    m_rows = rows;
    m_cols = cols;
}

template <typename TypeC>
void CFileMatrix<TypeC>::RemoveColumn(int col)
{
    if (col < 0 || col >= m_cols)
        return;
    for (int r = 0; r < m_rows; ++r) {
        TypeC* row = m_cells.data() + static_cast<std::size_t>(r) * m_cols;
        for (int c = col; c + 1 < m_cols; ++c)
            row[c] = row[c + 1];
    }
    SetSize(m_rows, m_cols - 1);
}

template <typename TypeC>
bool CFileMatrix<TypeC>::ReadInt(LockedFile& file, std::int32_t& value, IoStatus& status)
{
    const auto got = file.Read(&value, sizeof value);
    if (!got)
        status = IoStatus::IoError;
    else if (*got == 0)
        status = IoStatus::Empty;
    else if (*got < sizeof value)
        status = IoStatus::BadFormat;
    else
        return true;
    return false;
}

template <typename TypeC>
IoStatus CFileMatrix<TypeC>::ReadHeader(LockedFile& file)
{
    std::int32_t length = 0;
    IoStatus status = IoStatus::Ok;
    if (!ReadInt(file, length, status))
        return status;  // Empty at the end of the file (an empty file, the end of an archive)
    // Unlike the record arrays, a matrix image may carry no header at all (length 0): the matrix
    // then keeps its own.
    if (length < 0 || length > kHeaderLength)
        return IoStatus::BadFormat;
    unsigned char bytes[kHeaderLength];
    const auto got = file.Read(bytes, static_cast<std::size_t>(length));
    if (!got)
        return IoStatus::IoError;
    if (*got < static_cast<std::size_t>(length))
        return IoStatus::BadFormat;
    if (CFileArrayHeader::LengthIsDamaged(file, length))
        return IoStatus::BadFormat;
    std::memcpy(static_cast<void*>(&Header()), bytes, static_cast<std::size_t>(length));
    return IoStatus::Ok;
}

template <typename TypeC>
IoStatus CFileMatrix<TypeC>::ReadCellBlock(LockedFile& file, CellBlock& block)
{
    std::int32_t format = 0;  // not examined: any value loads
    IoStatus status = IoStatus::Ok;
    if (!ReadInt(file, format, status))
        return status;  // a header with no cell block (0 bytes) is an empty image
    if (!ReadInt(file, block.cellSize, status) || !ReadInt(file, block.rows, status)
        || !ReadInt(file, block.cols, status))
        return status == IoStatus::IoError ? status : IoStatus::BadFormat;  // a cut image
    if (block.cellSize <= 0)
        block.cellSize = static_cast<std::int32_t>(sizeof(TypeC));
    // Every size that CheckSize can produce is accepted, so whatever was saved loads again.
    if (block.cellSize > kMaxCellSize || block.rows < 0 || block.cols < 0 || block.rows > kMaxSide
        || block.cols > kMaxSide || block.Count() > kMaxCells)
        return IoStatus::BadFormat;
    // The whole block must be in the file before anything is allocated for it.
    const auto fileSize = file.Size();
    const auto position = file.Position();
    if (!fileSize || !position)
        return IoStatus::IoError;
    return block.Bytes() > *fileSize - *position ? IoStatus::BadFormat : IoStatus::Ok;
}

template <typename TypeC>
IoStatus CFileMatrix<TypeC>::SkipCells(LockedFile& file)
{
    CellBlock block;
    const IoStatus status = ReadCellBlock(file, block);
    if (status != IoStatus::Ok)
        return status;
    const auto position = file.Position();
    return position && file.Seek(*position + block.Bytes()) ? IoStatus::Ok : IoStatus::IoError;
}

template <typename TypeC>
IoStatus CFileMatrix<TypeC>::ReadCells(LockedFile& file)
{
    CellBlock shape;
    const IoStatus status = ReadCellBlock(file, shape);
    if (status != IoStatus::Ok)
        return status;
    if (shape.Count() == 0)
        return IoStatus::Ok;  // the matrix stays as it is
    // Cells are taken at the file's stride, one bounded read at a time: the block's claimed size is
    // never allocated.
    std::vector<TypeC> cells;
    const IoStatus read = StridedRecords<TypeC>::Read(file, shape.cellSize, static_cast<std::size_t>(shape.Count()), cells);
    if (read != IoStatus::Ok)
        return read;
    m_cells.swap(cells);
    m_rows = shape.rows;
    m_cols = shape.cols;
    return IoStatus::Ok;
}

template <typename TypeC>
bool CFileMatrix<TypeC>::WriteCells(LockedFile& file) const
{
    const std::int32_t fields[4] = {kFormatWord, static_cast<std::int32_t>(sizeof(TypeC)), m_rows, m_cols};
    return file.Write(fields, sizeof fields)
        && file.Write(static_cast<const void*>(m_cells.data()), m_cells.size() * sizeof(TypeC));
}

template <typename TypeC>
IoStatus CFileMatrix<TypeC>::Load()
{
    SetSize(1, 1);  // the first cell and the header stay
    // A file judged bad and replaced before the answer is loaded again; a few rounds bound that.
    for (int round = 0; round < 3; ++round) {
        LockedFile file;
        IoStatus status = ConnectFile(file, LockedFile::Mode::Existing);
        if (status == IoStatus::Ok) {
            status = ReadHeader(file);
            if (status == IoStatus::Ok)
                status = ReadCells(file);
        }
        if (status != IoStatus::BadFormat) {
            m_saveBlocked = !IsLoaded(status);
            m_lastError = status != IoStatus::IoError ? 0 : m_file.LastError() ? m_file.LastError() : EIO;
            return status;
        }
        const BadFormatAnswer answer = OnBadFormat(file);
        if (answer == BadFormatAnswer::ChangedMeanwhile)
            continue;
        // A file moved aside is out of harm's way: the next save makes a new one.
        m_saveBlocked = answer != BadFormatAnswer::MovedAside;
        return IoStatus::BadFormat;
    }
    m_saveBlocked = true;
    return IoStatus::BadFormat;
}

template <typename TypeC>
IoStatus CFileMatrix<TypeC>::Save()
{
    if (GetPath().empty())
        return IoStatus::IoError;
    if (m_saveBlocked)
        return IoStatus::Busy;
    const IoResult saved = AtomicSave::Run(GetPath(), m_file.TemporaryPath(),
                                           [this](LockedFile& out) { return WriteHeader(out) && WriteCells(out); });
    m_lastError = saved.error;
    return saved.status;
}
