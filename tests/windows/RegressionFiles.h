/*
 * Writes the element, standard and standard-matrix files a regression test starts from, and reads
 * files back for checks, all through CFileArray and CFileMatrix under their shared names. The
 * writers use ASSERT_EQ, so a failed save ends only the helper, not the calling test. The readers
 * use EXPECT checks and return what they loaded even when loading failed.
 */
#pragma once

#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/CValuationItem.h"
#include "exchange/SharedFileNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The calibration files of a regression method, written and read back by the window tests.
namespace RegressionFiles {

// Writes one element row per symbol, in the given order; that index is the element row used by the
// matrices.
inline void WriteElements(const std::vector<std::string>& symbols)
{
    CFileArray<CElementItem> elements;
    elements.SetName(SharedFileNames::kElementArray);
    elements.SetSize(static_cast<int>(symbols.size()));
    for (std::size_t i = 0; i < symbols.size(); ++i)
        elements[static_cast<int>(i)].SetSymbol(symbols[i]);
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
}

// Standard k, element e: concentration 10k + e + 1, intensity 1000 (k + 1) + e, weight 1 + k,
// calculated concentration, difference and error derived from the same numbers.
inline CStandardMatrixItem SampleCell(int e, int k)
{
    CStandardMatrixItem cell;
    // For example, e = 1 and k = 2 give concentration 22, intensity 2001, weight 3, calculated
    // concentration 22.25 and error 1.5.
    cell.m_dConcentration = 10.0 * k + e + 1;
    cell.m_dIntensity = 1000.0 * (k + 1) + e;
    cell.m_dWeight = 1.0 + k;
    cell.m_dCalcConcentration = cell.m_dConcentration + 0.25;
    cell.m_dDifference = -0.25;
    cell.m_dError = 0.5 + e;
    return cell;
}

// Writes names.size() standards, then an elements-by-standards matrix indexed (element, standard)
// whose every cell comes from SampleCell.
inline void WriteStandards(const std::vector<std::string>& names, int elements)
{
    CFileArray<CStandardItem> standards;
    standards.SetName(SharedFileNames::kStandardArray);
    standards.SetSize(static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i)
        standards[static_cast<int>(i)].SetName(names[i]);
    ASSERT_EQ(standards.Save(), IoStatus::Ok);
    CFileMatrix<CStandardMatrixItem> matrix;
    matrix.SetName(SharedFileNames::kStandardMatrix);
    matrix.SetSize(elements, static_cast<int>(names.size()));
    for (int e = 0; e < elements; ++e)
        for (int k = 0; k < static_cast<int>(names.size()); ++k)
            matrix(e, k) = SampleCell(e, k);
    ASSERT_EQ(matrix.Save(), IoStatus::Ok);
}

inline std::vector<std::string> StoredStandardNames()
{
    CFileArray<CStandardItem> standards;
    standards.SetName(SharedFileNames::kStandardArray);
    // The load only has to count as loaded for IsLoaded, not be exactly IoStatus::Ok.
    EXPECT_TRUE(IsLoaded(standards.Load()));
    std::vector<std::string> names;
    for (int i = 0; i < standards.GetSize(); ++i)
        names.push_back(standards[i].GetName());
    return names;
}

template <typename TypeC>
CFileMatrix<TypeC> StoredMatrix(std::string_view name)
{
    // Builds a fresh matrix on each call, so it returns what is on disk now, not a copy the test
    // already holds.
    CFileMatrix<TypeC> matrix;
    matrix.SetName(name);
    EXPECT_EQ(matrix.Load(), IoStatus::Ok);
    return matrix;
}

} // namespace RegressionFiles
