#pragma once

#include "exchange/CFileMatrix.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardMatrixItem.h"

// The three calibration plots of a regression method ("CRegrGraphMatrix"), drawn from what the method
// holds: its standards' matrix (element rows, standard columns) and its coefficients. Row 2e is element
// e's curve (its own free, linear and quadratic terms over its intensity), row 2e + 1 its standards,
// column k standard k. tqMath writes it after a fit; the shell draws it again for a method opened from
// the archive, which keeps no graphs.
class CRegressionGraph {
public:
    // Points along each curve: the curve spans its standards with room at both ends.
    static constexpr int kMinCurvePoints = 100;

    // A standard whose every intensity is 0 was never measured (its spectrum was not found): the fit
    // leaves it out, and so do the plots.
    static bool IsMeasured(const CFileMatrix<CStandardMatrixItem>& matrix, int standard);
    static CFileMatrix<CRegrGraphItem> Of(const CFileMatrix<CStandardMatrixItem>& matrix,
                                          const CFileMatrix<CRegrCoeffItem>& coefficients);
};
