#pragma once

#include <cstddef>
#include <vector>

// A dense matrix of doubles, row-major, with 1..10000 rows, 1..10000 columns and at most 1000000
// elements. Sizes out of range are clamped, a bad index reaches element (0, 0), mismatched sizes give a
// zero matrix, and a singular or non-square inverse is reported only through the solved flag.
class CMatrix {
public:
  CMatrix();
  CMatrix(int nRows, int nColumns, double dValue);
  CMatrix(const CMatrix& other);
  CMatrix& operator=(const CMatrix& other);
  CMatrix(CMatrix&& other) noexcept = default;
  CMatrix& operator=(CMatrix&& other) noexcept = default;
  virtual ~CMatrix() = default;

  // The size rule, in this order: more than 1000000 elements gives 1000 x 1000; rows to 1..10000;
  // columns below 1 become 1, above 10000 become 100. Returns false when it changed anything.
  static bool CheckSize(int& nRows, int& nColumns);

  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nColumns; }
  bool IsSolved() const { return m_bSolved; }

  double& operator()(int nRow, int nColumn);
  double operator()(int nRow, int nColumn) const;

  // Keeps the overlapping top-left part; new elements are 0.
  void SetSize(int nRows, int nColumns);
  void SetAll(double dValue);

  CMatrix operator+(double f) const;
  CMatrix operator-(double f) const;
  CMatrix operator*(double f) const;
  CMatrix operator/(double f) const;
  CMatrix operator-() const;
  CMatrix operator+(const CMatrix& other) const;  // sizes differ: zero matrix of this size
  CMatrix operator-(const CMatrix& other) const;
  CMatrix operator*(const CMatrix& other) const;  // inner sizes differ: zero matrix rows(A) x columns(B)
  CMatrix Transpose() const;
  // Gauss-Jordan with the first non-zero pivot; sets the solved flag (0 when singular or not square).
  CMatrix Inverse();

  void SwapRows(int nRowA, int nRowB);
  void RowDevide(int nRow);
  void RowSubtract(int nPivotRow, int nRow);
  // Removes a row when there are at least two and the index is valid; returns a copy of the result.
  CMatrix DeleteRow(int nRow);

private:
  std::size_t Offset(int nRow, int nColumn) const {
    return static_cast<std::size_t>(nRow) * static_cast<std::size_t>(m_nColumns) + static_cast<std::size_t>(nColumn);
  }
  bool Contains(int nRow, int nColumn) const {
    return nRow >= 0 && nRow < m_nRows && nColumn >= 0 && nColumn < m_nColumns;
  }
  template <class F>
  CMatrix Map(F f) const;

  int m_nRows = 1;
  int m_nColumns = 1;
  std::vector<double> m_aData;
  bool m_bSolved = true;
};
