#include "physics/CMatrix.h"

#include "platform/Trace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr std::int64_t kMaxElements = 1000000;
constexpr int kMaxRows = 10000;
constexpr int kMaxColumns = 10000;

// Gauss-Jordan on an n x 2n buffer, row-major; an exact zero (or an undefined value) is no pivot.
bool Eliminate(std::vector<double>& m, std::size_t n) {
  const std::size_t w = 2 * n;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    while (p < n && (m[p * w + c] == 0.0 || std::isnan(m[p * w + c])))
      ++p;
    if (p == n)
      return false;
    if (p != c) {
      for (std::size_t k = 0; k < w; ++k)
        std::swap(m[c * w + k], m[p * w + k]);
    }
    const double scale = 1.0 / m[c * w + c];
    for (std::size_t k = 0; k < w; ++k)
      m[c * w + k] *= scale;
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c)
        continue;
      const double f = m[r * w + c];
      for (std::size_t k = 0; k < w; ++k)
        m[r * w + k] -= f * m[c * w + k];
    }
  }
  return true;
}

}  // namespace

CMatrix::CMatrix() : m_aData(1, 0.0) {}

CMatrix::CMatrix(int nRows, int nColumns, double dValue) {
  CheckSize(nRows, nColumns);
  m_nRows = nRows;
  m_nColumns = nColumns;
  m_aData.assign(static_cast<std::size_t>(nRows) * static_cast<std::size_t>(nColumns), dValue);
}

CMatrix::CMatrix(const CMatrix& other)
    : m_nRows(other.m_nRows), m_nColumns(other.m_nColumns), m_aData(other.m_aData), m_bSolved(true) {}

CMatrix& CMatrix::operator=(const CMatrix& other) {
  if (this != &other) {
    m_nRows = other.m_nRows;
    m_nColumns = other.m_nColumns;
    m_aData = other.m_aData;
  }
  return *this;
}

bool CMatrix::CheckSize(int& nRows, int& nColumns) {
  bool unchanged = true;
  if (static_cast<std::int64_t>(nRows) * static_cast<std::int64_t>(nColumns) > kMaxElements) {
    nRows = 1000;
    nColumns = 1000;
    unchanged = false;
  }
  if (nRows < 1) {
    nRows = 1;
    unchanged = false;
  }
  if (nRows > kMaxRows) {
    nRows = kMaxRows;
    unchanged = false;
  }
  if (nColumns < 1) {
    nColumns = 1;
    unchanged = false;
  }
  if (nColumns > kMaxColumns) {
    nColumns = 100;
    unchanged = false;
  }
  return unchanged;
}

double& CMatrix::operator()(int nRow, int nColumn) {
  return Contains(nRow, nColumn) ? m_aData[Offset(nRow, nColumn)] : m_aData[0];
}

double CMatrix::operator()(int nRow, int nColumn) const {
  return Contains(nRow, nColumn) ? m_aData[Offset(nRow, nColumn)] : m_aData[0];
}

void CMatrix::SetSize(int nRows, int nColumns) {
  CheckSize(nRows, nColumns);
  std::vector<double> data(static_cast<std::size_t>(nRows) * static_cast<std::size_t>(nColumns), 0.0);
  const int rows = std::min(nRows, m_nRows);
  const int columns = std::min(nColumns, m_nColumns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c)
      data[static_cast<std::size_t>(r) * static_cast<std::size_t>(nColumns) + static_cast<std::size_t>(c)] = m_aData[Offset(r, c)];
  }
  m_nRows = nRows;
  m_nColumns = nColumns;
  m_aData = std::move(data);
}

void CMatrix::SetAll(double dValue) { std::fill(m_aData.begin(), m_aData.end(), dValue); }

template <class F>
CMatrix CMatrix::Map(F f) const {
  CMatrix result(*this);
  for (double& v : result.m_aData)
    v = f(v);
  return result;
}

CMatrix CMatrix::operator+(double f) const { return Map([f](double v) { return v + f; }); }
CMatrix CMatrix::operator-(double f) const { return Map([f](double v) { return v - f; }); }
CMatrix CMatrix::operator*(double f) const { return Map([f](double v) { return v * f; }); }
CMatrix CMatrix::operator/(double f) const { return Map([f](double v) { return v / f; }); }
CMatrix CMatrix::operator-() const { return Map([](double v) { return -v; }); }

CMatrix CMatrix::operator+(const CMatrix& other) const {
  CMatrix result(m_nRows, m_nColumns, 0.0);
  if (other.m_nRows != m_nRows || other.m_nColumns != m_nColumns)
    return result;
  for (std::size_t i = 0; i < m_aData.size(); ++i)
    result.m_aData[i] = m_aData[i] + other.m_aData[i];
  return result;
}

CMatrix CMatrix::operator-(const CMatrix& other) const {
  CMatrix result(m_nRows, m_nColumns, 0.0);
  if (other.m_nRows != m_nRows || other.m_nColumns != m_nColumns) {
    Trace("Matrix not equal.");
    return result;
  }
  for (std::size_t i = 0; i < m_aData.size(); ++i)
    result.m_aData[i] = m_aData[i] - other.m_aData[i];
  return result;
}

CMatrix CMatrix::operator*(const CMatrix& other) const {
  CMatrix result(m_nRows, other.m_nColumns, 0.0);
  if (m_nColumns != other.m_nRows) {
    Trace("Size matrix ERROR.");
    return result;
  }
  for (int i = 0; i < m_nRows; ++i) {
    for (int j = 0; j < other.m_nColumns; ++j) {
      double sum = 0.0;
      for (int k = 0; k < m_nColumns; ++k)
        sum += m_aData[Offset(i, k)] * other.m_aData[other.Offset(k, j)];
      result.m_aData[result.Offset(i, j)] = sum;
    }
  }
  return result;
}

CMatrix CMatrix::Transpose() const {
  CMatrix result(m_nColumns, m_nRows, 0.0);
  for (int r = 0; r < m_nRows; ++r) {
    for (int c = 0; c < m_nColumns; ++c)
      result.m_aData[result.Offset(c, r)] = m_aData[Offset(r, c)];
  }
  return result;
}

CMatrix CMatrix::Inverse() {
  CMatrix result(m_nRows, m_nColumns, 0.0);
  // Not square: no inverse, so the flag must not claim one.
  if (m_nRows != m_nColumns) {
    Trace("Column number not equal row number.");
    m_bSolved = false;
    return result;
  }
  // The n x 2n working matrix lives in a plain buffer: as a CMatrix the size rule would cut it for
  // n >= 708.
  const std::size_t n = static_cast<std::size_t>(m_nRows);
  std::vector<double> work(n * 2 * n, 0.0);
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c)
      work[r * 2 * n + c] = m_aData[r * n + c];
    work[r * 2 * n + n + r] = 1.0;
  }
  m_bSolved = Eliminate(work, n);
  if (!m_bSolved)
    Trace("Not solution.");
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c)
      result.m_aData[r * n + c] = work[r * 2 * n + n + c];
  }
  return result;
}

void CMatrix::SwapRows(int nRowA, int nRowB) {
  if (nRowA < 0 || nRowA >= m_nRows || nRowB < 0 || nRowB >= m_nRows)
    return;
  for (int c = 0; c < m_nColumns; ++c)
    std::swap(m_aData[Offset(nRowA, c)], m_aData[Offset(nRowB, c)]);
}

void CMatrix::RowDevide(int nRow) {
  if (nRow < 0 || nRow >= m_nRows || nRow >= m_nColumns)
    return;
  const double pivot = m_aData[Offset(nRow, nRow)];
  if (pivot == 0.0) {
    m_bSolved = false;
    return;
  }
  m_bSolved = true;
  const double scale = 1.0 / pivot;
  for (int c = 0; c < m_nColumns; ++c)
    m_aData[Offset(nRow, c)] *= scale;
}

void CMatrix::RowSubtract(int nPivotRow, int nRow) {
  if (nPivotRow < 0 || nPivotRow >= m_nRows || nPivotRow >= m_nColumns || nRow < 0 || nRow >= m_nRows)
    return;
  const double f = m_aData[Offset(nRow, nPivotRow)];
  for (int c = 0; c < m_nColumns; ++c)
    m_aData[Offset(nRow, c)] -= f * m_aData[Offset(nPivotRow, c)];
}

CMatrix CMatrix::DeleteRow(int nRow) {
  if (m_nRows >= 2 && nRow >= 0 && nRow < m_nRows) {
    const auto first = m_aData.begin() + static_cast<std::ptrdiff_t>(Offset(nRow, 0));
    m_aData.erase(first, first + m_nColumns);
    --m_nRows;
  }
  return *this;
}
