#include "physics/CMatrix.h"

#include <gtest/gtest.h>

namespace {

CMatrix From(int rows, int columns, std::initializer_list<double> values) {
  CMatrix m(rows, columns, 0.0);
  int i = 0;
  for (double v : values) {
    m(i / columns, i % columns) = v;
    ++i;
  }
  return m;
}

TEST(CMatrix, SizeRule) {
  struct Case { int rows, columns, wantRows, wantColumns; bool unchanged; };
  for (const Case& c : {Case{2000, 1000, 1000, 1000, false}, Case{20000, 1, 10000, 1, false},
                        Case{0, 0, 1, 1, false}, Case{1, 20000, 1, 100, false}, Case{3, 500, 3, 500, true},
                        Case{10000, 100, 10000, 100, true}, Case{100000, 100000, 1000, 1000, false},
                        Case{-5, 3, 1, 3, false}}) {
    int rows = c.rows, columns = c.columns;
    EXPECT_EQ(CMatrix::CheckSize(rows, columns), c.unchanged) << c.rows << "x" << c.columns;
    EXPECT_EQ(rows, c.wantRows);
    EXPECT_EQ(columns, c.wantColumns);
    const CMatrix m(c.rows, c.columns, 1.5);
    EXPECT_EQ(m.GetRowCount(), c.wantRows);
    EXPECT_EQ(m.GetColumnCount(), c.wantColumns);
  }
}

TEST(CMatrix, BadIndexReachesFirstElement) {
  CMatrix m(2, 3, 0.0);
  m(-1, 0) = 7.0;
  EXPECT_EQ(m(0, 0), 7.0);
  m(0, 3) = 8.0;
  EXPECT_EQ(m(0, 0), 8.0);
  EXPECT_EQ(m(2, 0), 8.0);
  EXPECT_EQ(m(1, 2), 0.0);
}

TEST(CMatrix, SetSizeKeepsOverlap) {
  CMatrix m = From(2, 2, {1, 2, 3, 4});
  m.SetSize(3, 1);
  EXPECT_EQ(m(0, 0), 1.0);
  EXPECT_EQ(m(1, 0), 3.0);
  EXPECT_EQ(m(2, 0), 0.0);
}

TEST(CMatrix, InverseOfPermutationAndSingular) {
  CMatrix swap = From(2, 2, {0, 1, 1, 0});
  const CMatrix inv = swap.Inverse();
  EXPECT_TRUE(swap.IsSolved());
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(inv(r, c), swap(r, c));
  CMatrix singular = From(2, 2, {1, 2, 2, 4});
  singular.Inverse();
  EXPECT_FALSE(singular.IsSolved());
}

TEST(CMatrix, InverseOfNonSquareClearsFlag) {
  CMatrix m(2, 3, 1.0);
  const CMatrix inv = m.Inverse();
  EXPECT_FALSE(m.IsSolved());
  EXPECT_EQ(inv.GetRowCount(), 2);
  EXPECT_EQ(inv.GetColumnCount(), 3);
  EXPECT_EQ(inv(1, 2), 0.0);
}

TEST(CMatrix, InverseOfLargeMatrixIsNotCut) {
  // The smallest size whose n x 2n working matrix exceeds the size rule.
  const int n = 708;
  CMatrix m(n, n, 0.0);
  for (int i = 0; i < n; ++i)
    m(i, i) = 2.0;
  m(n - 1, 0) = 1.0;
  const CMatrix inv = m.Inverse();
  ASSERT_TRUE(m.IsSolved());
  const CMatrix product = m * inv;
  for (int i : {0, 1, n / 2, n - 1}) {
    for (int j : {0, 1, n / 2, n - 1})
      EXPECT_NEAR(product(i, j), i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
  }
}

TEST(CMatrix, MismatchedSizesGiveZeroMatrices) {
  const CMatrix a(3, 2, 1.0), b(3, 2, 2.0);
  const CMatrix p = a * b;
  EXPECT_EQ(p.GetRowCount(), 3);
  EXPECT_EQ(p.GetColumnCount(), 2);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(p(r, c), 0.0);
  const CMatrix d = a - CMatrix(2, 2, 1.0);
  EXPECT_EQ(d.GetRowCount(), 3);
  EXPECT_EQ(d(2, 1), 0.0);
  EXPECT_EQ((a + b)(2, 1), 3.0);
}

TEST(CMatrix, ScalarOperationsAndTranspose) {
  const CMatrix m = From(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ((m + 1.0)(1, 2), 7.0);
  EXPECT_EQ((m - 1.0)(0, 0), 0.0);
  EXPECT_EQ((m * 2.0)(1, 0), 8.0);
  EXPECT_EQ((m / 2.0)(0, 1), 1.0);
  EXPECT_EQ((-m)(1, 1), -5.0);
  const CMatrix t = m.Transpose();
  EXPECT_EQ(t.GetRowCount(), 3);
  EXPECT_EQ(t(2, 1), 6.0);
  EXPECT_EQ(t(0, 1), 4.0);
}

TEST(CMatrix, LeastSquaresOfOverdeterminedSystem) {
  // y = b0 + b1 x + b2 x^2 over x = 0..5, y = 1, 2, 5, 10, 18, 25. Normal equations by hand:
  // X'X = [[6,15,55],[15,55,225],[55,225,979]], X'y = [61,239,1025];
  // solution b = (11/14, 67/140, 25/28).
  const double ys[] = {1, 2, 5, 10, 18, 25};
  CMatrix x(6, 3, 0.0), y(6, 1, 0.0);
  for (int i = 0; i < 6; ++i) {
    x(i, 0) = 1.0;
    x(i, 1) = i;
    x(i, 2) = i * i;
    y(i, 0) = ys[i];
  }
  const CMatrix xt = x.Transpose();
  CMatrix normal = xt * x;
  const CMatrix b = normal.Inverse() * (xt * y);
  EXPECT_TRUE(normal.IsSolved());
  EXPECT_NEAR(b(0, 0), 11.0 / 14.0, 1e-10);
  EXPECT_NEAR(b(1, 0), 67.0 / 140.0, 1e-10);
  EXPECT_NEAR(b(2, 0), 25.0 / 28.0, 1e-10);
}

TEST(CMatrix, RowOperations) {
  CMatrix m = From(2, 2, {2, 4, 3, 5});
  m.RowDevide(0);
  EXPECT_EQ(m(0, 1), 2.0);
  m.RowSubtract(0, 1);
  EXPECT_EQ(m(1, 0), 0.0);
  EXPECT_EQ(m(1, 1), -1.0);
  CMatrix zero(2, 2, 0.0);
  zero.RowDevide(1);
  EXPECT_FALSE(zero.IsSolved());
  m.SwapRows(0, 1);
  EXPECT_EQ(m(0, 1), -1.0);
}

TEST(CMatrix, DeleteRow) {
  CMatrix one(1, 2, 3.0);
  EXPECT_EQ(one.DeleteRow(0).GetRowCount(), 1);
  CMatrix m = From(3, 1, {1, 2, 3});
  EXPECT_EQ(m.DeleteRow(3).GetRowCount(), 3);
  EXPECT_EQ(m.DeleteRow(-1).GetRowCount(), 3);
  const CMatrix r = m.DeleteRow(1);
  EXPECT_EQ(r.GetRowCount(), 2);
  EXPECT_EQ(m(1, 0), 3.0);
}

}  // namespace
