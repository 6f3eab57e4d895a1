#include "exchange/CRegrCoeffItem.h"

#include "exchange/CFileMatrix.h"

CRegrCoeffItem& CRegrCoeffItem::operator=(const CRegrCoeffItem& other)
{
    m_bLinear = other.m_bLinear;
    m_dLinear = other.m_dLinear;
    m_bQuadratic = other.m_bQuadratic;
    m_dQuadratic = other.m_dQuadratic;
    return *this;
}

void CRegrCoeffItem::NewSet(CFileMatrix<CRegrCoeffItem>& matrix, int elements)
{
    matrix.SetSize(elements, elements + 1);
    matrix.Fill(CRegrCoeffItem());
    // The corrected size bounds the rows, so no flag lands on cell (0, 0) by the index fall-back.
    for (int i = 0; i < matrix.GetRows() && i + 1 < matrix.GetCols(); ++i) {
        matrix(i, 0).m_bLinear = 1;
        matrix(i, i + 1).m_bLinear = 1;
    }
}
