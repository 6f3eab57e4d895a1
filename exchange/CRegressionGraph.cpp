/*
 * Builds the calibration plots of one method from its standards and coefficients. For each
 * element, Of takes the intensities and concentrations of the standards that IsMeasured accepts
 * and finds their range with FiniteSpan. It lays g evenly spaced points along the element's
 * quadratic from CurveOf into row 2e, then copies every standard's values, measured or not, into
 * row 2e + 1. Nothing is kept between calls.
 */
#include "exchange/CRegressionGraph.h"

#include "exchange/Finite.h"
#include "exchange/SharedFileNames.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Smallest and largest finite value; both 0 when there is none, so a method without standards
// draws its curve at the origin instead of over a sentinel's range.
std::pair<double, double> FiniteSpan(const std::vector<double>& values)
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const double v : values)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    return lo <= hi ? std::pair{lo, hi} : std::pair{0.0, 0.0};
}

struct Curve {
    double a0 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Element e's own terms; a coefficient matrix too small for the element list gives no curve.
Curve CurveOf(const CFileMatrix<CRegrCoeffItem>& coefficients, int e)
{
    if (e >= coefficients.GetRows() || e + 1 >= coefficients.GetCols())
        return {};
    return {coefficients(e, 0).m_dLinear, coefficients(e, e + 1).m_dLinear, coefficients(e, e + 1).m_dQuadratic};
}

}  // namespace

// Any non-zero intensity in the standard's column, in any element row, counts; a matrix with no
// rows gives false.
bool CRegressionGraph::IsMeasured(const CFileMatrix<CStandardMatrixItem>& matrix, int standard)
{
    for (int e = 0; e < matrix.GetRows(); ++e)
        if (matrix(e, standard).m_dIntensity != 0.0)
            return true;
    return false;
}

CFileMatrix<CRegrGraphItem> CRegressionGraph::Of(const CFileMatrix<CStandardMatrixItem>& matrix,
                                                 const CFileMatrix<CRegrCoeffItem>& coefficients)
{
    const int e = matrix.GetRows(), s = matrix.GetCols();
    // Twice the standards so each standard fits a column of its row, and never fewer than
    // kMinCurvePoints: 3 standards give 100 columns, 60 give 120.
    const int g = std::max(2 * s, kMinCurvePoints);
    CFileMatrix<CRegrGraphItem> graphs;
    graphs.SetName(SharedFileNames::kRegrGraphMatrix);
    // At least one row, so a method with no elements still yields a 1 x g matrix of default
    // points.
    graphs.SetSize(std::max(2 * e, 1), g);
    for (int b = 0; b < e; ++b) {
        std::vector<double> intens, conc;
        for (int r = 0; r < s; ++r)
            if (IsMeasured(matrix, r)) {
                intens.push_back(matrix(b, r).m_dIntensity);
                conc.push_back(matrix(b, r).m_dConcentration);
            }
        auto [iMin, iMax] = FiniteSpan(intens);
        auto [cMin, cMax] = FiniteSpan(conc);
        // Steps are a g-th of the span; the curve starts 10 steps below the smallest value and
        // advances 1.2 steps per point, so with g = 100 and intensities 0 to 100 it runs from -10
        // to 108.8. A zero span (one standard or none) puts every point at the same x.
        const double hI = (iMax - iMin) / g, hC = (cMax - cMin) / g;
        iMin -= 10.0 * hI;
        cMin -= 10.0 * hC;
        const Curve curve = CurveOf(coefficients, b);
        for (int f = 0; f < g; ++f) {
            const double x = iMin + 1.2 * hI * f;
            const double c = cMin + 1.2 * hC * f;
            CRegrGraphItem& item = graphs(2 * b, f);
            item.m_dRegrX = Finite(x);
            item.m_dRegrY = Finite(curve.a0 + curve.a1 * x + curve.a2 * x * x);
            // In the curve row the Corr plot is the identity line and the Dev plot the zero line,
            // both over the widened concentration range.
            item.m_dCorrX = Finite(c);
            item.m_dCorrY = Finite(c);
            item.m_dDevX = Finite(c);
            item.m_dDevY = 0.0;
        }
        // Every standard column is copied, unmeasured ones too; columns s to g - 1 of this row
        // keep their default zeros.
        for (int r = 0; r < s; ++r) {
            const CStandardMatrixItem& cell = matrix(b, r);
            CRegrGraphItem& item = graphs(2 * b + 1, r);
            item.m_dRegrX = Finite(cell.m_dIntensity);
            item.m_dRegrY = Finite(cell.m_dConcentration);
            item.m_dCorrX = Finite(cell.m_dCalcConcentration);
            item.m_dCorrY = Finite(cell.m_dConcentration);
            item.m_dDevX = Finite(cell.m_dConcentration);
            item.m_dDevY = Finite(cell.m_dDifference);
        }
    }
    return graphs;
}
