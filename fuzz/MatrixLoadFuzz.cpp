// Arbitrary bytes as a matrix file: the first byte picks the cell type, the rest is the file.
// Whatever loads must stay within the size rule, save, and load again to the same size.
#include "exchange/CFileMatrix.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "platform/DataFolder.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <typename TypeC>
void LoadMatrix(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(DataFolder::FileFor("FuzzMatrix"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CFileMatrix<TypeC> matrix;
    matrix.SetName("FuzzMatrix");
    const IoStatus status = matrix.Load();
    Check(matrix.GetRows() >= 1 && matrix.GetCols() >= 1);
    Check(matrix.GetRows() <= 10000 && matrix.GetCols() <= 10000);
    Check(static_cast<std::int64_t>(matrix.GetRows()) * matrix.GetCols() <= 1000000);
    Check(matrix.SaveAllowed() == IsLoaded(status));
    if (status != IoStatus::Ok)
        return;
    Check(matrix.Save() == IoStatus::Ok);
    CFileMatrix<TypeC> again;
    again.SetName("FuzzMatrix");
    Check(again.Load() == IoStatus::Ok);
    Check(again.GetRows() == matrix.GetRows() && again.GetCols() == matrix.GetCols());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool folder = DataFolder::Ensure();
    if (!folder || size == 0)
        return 0;
    switch (data[0] % 4) {
    case 0: LoadMatrix<double>(data + 1, size - 1); break;
    case 1: LoadMatrix<CStandardMatrixItem>(data + 1, size - 1); break;
    case 2: LoadMatrix<CRegrCoeffItem>(data + 1, size - 1); break;
    default: LoadMatrix<CRegrGraphItem>(data + 1, size - 1); break;
    }
    return 0;
}
