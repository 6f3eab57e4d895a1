#pragma once

#include "exchange/CArchiveBase.h"
#include "exchange/CFileMatrix.h"

#include <cstdint>

// Matrix images: the int32 fields between header and cells are format word, cell size, rows and
// columns; a matrix image may carry a header of length 0 (it keeps its own).
template <typename TypeC>
struct ArchiveImageIo<CFileMatrix<TypeC>> {
    using Image = CFileMatrix<TypeC>;
    static constexpr int kPrefixInts = 4;
    static constexpr int kMinHeaderLength = 0;

    static IoStatus ReadBody(Image& image, LockedFile& file) { return image.ReadCells(file); }
    static bool WriteBody(const Image& image, LockedFile& file) { return image.WriteCells(file); }
    static bool BodyBytes(const std::int32_t* prefix, std::int64_t& bytes)
    {
        std::int32_t cellSize = prefix[1];
        const std::int32_t rows = prefix[2], cols = prefix[3];
        if (cellSize <= 0)
            cellSize = static_cast<std::int32_t>(sizeof(TypeC));
        const std::int64_t cells = static_cast<std::int64_t>(rows) * cols;
        if (cellSize > Image::kMaxCellSize || rows < 0 || cols < 0 || rows > Image::kMaxSide
            || cols > Image::kMaxSide || cells > Image::kMaxCells)
            return false;
        bytes = cells * cellSize;
        return true;
    }
};

// An archive of matrix images: standards matrices, regression coefficients and graphs.
template <typename TypeC>
class CFileMatrixArchive : public CArchiveBase<CFileMatrix<TypeC>> {};
