// Arbitrary bytes as a matrix file: the first byte picks the cell type, the rest is the file.
// Whatever loads must stay within the size rule, save, and load again to the same size.
#include "exchange/CFileMatrix.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "fuzz/FuzzDataFile.h"

#include <cstddef>
#include <cstdint>

namespace {

template <typename TypeC>
void LoadMatrix(const std::uint8_t* data, std::size_t size)
{
    if (!WriteFuzzDataFile("FuzzMatrix", data, size))
        return;
    CFileMatrix<TypeC> matrix;
    matrix.SetName("FuzzMatrix");
    const IoStatus status = matrix.Load();
    FuzzCheck(matrix.GetRows() >= 1 && matrix.GetCols() >= 1);
    FuzzCheck(matrix.GetRows() <= 10000 && matrix.GetCols() <= 10000);
    FuzzCheck(static_cast<std::int64_t>(matrix.GetRows()) * matrix.GetCols() <= 1000000);
    FuzzCheck(matrix.SaveAllowed() == IsLoaded(status));
    if (status != IoStatus::Ok)
        return;
    FuzzCheck(matrix.Save() == IoStatus::Ok);
    CFileMatrix<TypeC> again;
    again.SetName("FuzzMatrix");
    FuzzCheck(again.Load() == IoStatus::Ok);
    FuzzCheck(again.GetRows() == matrix.GetRows() && again.GetCols() == matrix.GetCols());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 4) {
    case 0: LoadMatrix<double>(data + 1, size - 1); break;
    case 1: LoadMatrix<CStandardMatrixItem>(data + 1, size - 1); break;
    case 2: LoadMatrix<CRegrCoeffItem>(data + 1, size - 1); break;
    default: LoadMatrix<CRegrGraphItem>(data + 1, size - 1); break;
    }
    return 0;
}
