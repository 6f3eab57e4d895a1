#pragma once

#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CFileMatrixArchive.h"
#include "exchange/CMethodItem.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "physics/CSpectrumItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The method files of a test data folder as the shell leaves them: the current element list,
// standards, standards matrix and coefficient flags, and the method saved under its title into the
// archives that the concentration requests read.
namespace MethodFiles {

struct Element {
    std::string symbol;
    double dLow = 0.0, dHigh = 0.0;  // window, keV
    int nAreaKind = 0;               // 0 total, 1 net
};

inline void StoreElements(const std::vector<Element>& elements)
{
    CFileArray<CElementItem> file;
    file.SetName("CElementArray");
    file.SetSize(static_cast<int>(elements.size()));
    for (size_t i = 0; i < elements.size(); ++i) {
        CElementItem& item = file[static_cast<int>(i)];
        item.SetSymbol(elements[i].symbol);
        item.m_dLeftEdge = elements[i].dLow;
        item.m_dRightEdge = elements[i].dHigh;
        item.m_nAreaKind = elements[i].nAreaKind;
    }
    ASSERT_EQ(file.Save(), IoStatus::Ok);
}

inline void StoreElements(const std::vector<std::string>& symbols)
{
    std::vector<Element> elements;
    for (const std::string& symbol : symbols)
        elements.push_back({symbol});
    StoreElements(elements);
}

inline void StoreStandards(int nStandards)
{
    CFileArray<CStandardItem> standards;
    standards.SetName("CStandardArray");
    standards.SetSize(nStandards);
    for (int s = 0; s < nStandards; ++s)
        standards[s].SetName("Std" + std::to_string(s));
    ASSERT_EQ(standards.Save(), IoStatus::Ok);
}

// Standards matrix E x S from intensities I[s][e] (counts per second) and certified concentrations
// C[s][e] (percent).
inline void StoreStandardMatrix(const std::vector<std::vector<double>>& intens,
                                const std::vector<std::vector<double>>& conc)
{
    CFileMatrix<CStandardMatrixItem> m;
    m.SetName("CStandardMatrix");
    m.SetSize(static_cast<int>(conc[0].size()), static_cast<int>(conc.size()));
    for (size_t s = 0; s < conc.size(); ++s)
        for (size_t e = 0; e < conc[s].size(); ++e) {
            m(static_cast<int>(e), static_cast<int>(s)).m_dIntensity = s < intens.size() ? intens[s][e] : 0.0;
            m(static_cast<int>(e), static_cast<int>(s)).m_dConcentration = conc[s][e];
        }
    ASSERT_EQ(m.Save(), IoStatus::Ok);
}

// Coefficient flags of E element rows: free[b] lists the positions of row b that the fit determines
// (0 the free term, 1..E the intensities, E + 1 + j the product of the element's own intensity with
// that of element j).
inline void StoreFlags(int e, const std::vector<std::vector<int>>& free)
{
    CFileMatrix<CRegrCoeffItem> m;
    m.SetName("CRegrCoeffMatrix");
    m.SetSize(e, e + 1);
    for (int b = 0; b < e; ++b)
        for (int p : free[b]) {
            if (p <= e)
                m(b, p).m_bLinear = 1;
            else
                m(b, p - e).m_bQuadratic = 1;
        }
    ASSERT_EQ(m.Save(), IoStatus::Ok);
}

template <typename Item>
void ArchiveArray(const char* current, const char* archiveName, const std::string& title)
{
    CFileArray<Item> file;
    file.SetName(current);
    ASSERT_EQ(file.Load(), IoStatus::Ok) << current;
    file.SetTitle(title);
    CFileArchive<Item> archive;
    archive.SetName(archiveName);
    ASSERT_EQ(archive.Save(file, false, false, true), ArchiveStatus::Ok) << archiveName;
}

template <typename Item>
void ArchiveMatrix(const char* current, const char* archiveName, const std::string& title)
{
    CFileMatrix<Item> file;
    file.SetName(current);
    ASSERT_EQ(file.Load(), IoStatus::Ok) << current;
    file.SetTitle(title);
    CFileMatrixArchive<Item> archive;
    archive.SetName(archiveName);
    ASSERT_EQ(archive.Save(file, false, false, true), ArchiveStatus::Ok) << archiveName;
}

// The method record of one mode under the title, and the current element list, standards, standards
// matrix and coefficients archived under it (each replacing an older image of the title).
inline void SaveMethodAs(const std::string& title)
{
    CFileArray<CMethodItem> method;
    method.SetName("CMethodFileArray");
    method.SetSize(1);
    method[0].m_nModeCount = 1;
    method.SetTitle(title);
    ASSERT_EQ(method.Save(), IoStatus::Ok);
    ArchiveArray<CElementItem>("CElementArray", "CElementArchive", title);
    ArchiveArray<CStandardItem>("CStandardArray", "CStandardArchive", title);
    ArchiveMatrix<CStandardMatrixItem>("CStandardMatrix", "CStandardMatrixArchive", title);
    ArchiveMatrix<CRegrCoeffItem>("CRegrCoeffMatrix", "CRegrCoeffArchive", title);
}

// A one-mode spectrum (by default 0.02 keV per channel from 0, 100 s) whose total-area windows hold
// exactly the given counts per second: each window's counts sit in its middle channel, every other
// channel is 0 (a middle off the scale has none).
inline void StoreWindowSpectrum(const std::vector<Element>& elements, const std::vector<double>& perSecond,
                                double dZero = 0.0, double dGain = 0.02)
{
    constexpr double kTime = 100.0;
    CFileArray<CSpectrumItem> file;
    file.SetName("CMultiSpectrumFileArray");
    file.SetSize(1);
    CSpectrumItem& mode = file[0];
    mode.m_nChannels = CSpectrumItem::kChannels;
    mode.m_dGain = dGain;
    mode.m_dZero = dZero;
    mode.m_dRealTime = mode.m_dLiveTime = kTime;
    CSpectrumItem::Channels counts{};
    for (size_t i = 0; i < elements.size(); ++i) {
        const long middle = std::lround(((elements[i].dLow + elements[i].dHigh) / 2.0 - dZero) / dGain);
        if (middle >= 0 && middle < CSpectrumItem::kChannels)
            counts[static_cast<size_t>(middle)] += perSecond[i] * kTime;
    }
    mode.WriteCounts(counts);
    ASSERT_EQ(file.Save(), IoStatus::Ok);
}

// A two-element method whose standards follow a known law with influence and square terms:
// C_b = k0 + kFe I_Fe + kCu I_Cu + q I_b^2 (percent from counts per second).
namespace KnownLaw {

struct Law {
    double k0, kFe, kCu, q;
};
inline constexpr Law kLaws[2] = {{0.5, 2.0, -0.3, 0.01}, {-0.2, 0.4, 1.5, 0.02}};
inline const std::vector<Element> kWindows = {{"Fe", 6.25, 6.55}, {"Cu", 7.90, 8.20}};
// Intensities (Fe, Cu) of the seven standards.
inline const std::vector<std::vector<double>> kStandards = {{10, 3}, {20, 7},  {15, 12}, {30, 2},
                                                            {5, 25}, {25, 18}, {12, 9}};

inline double Apply(int b, const std::vector<double>& intens)
{
    const Law& law = kLaws[b];
    const double own = intens[static_cast<size_t>(b)];
    return law.k0 + law.kFe * intens[0] + law.kCu * intens[1] + law.q * own * own;
}

inline std::vector<std::vector<double>> StandardConcentrations()
{
    std::vector<std::vector<double>> conc;
    for (const auto& i : kStandards)
        conc.push_back({Apply(0, i), Apply(1, i)});
    return conc;
}

// The element list with its windows (total area), the standards, their matrix and the flags of
// exactly the law's terms: positions 0 free term, 1 Fe, 2 Cu, 3 + b the own square.
inline void Store()
{
    StoreElements(kWindows);
    StoreStandards(static_cast<int>(kStandards.size()));
    StoreStandardMatrix(kStandards, StandardConcentrations());
    StoreFlags(2, {{0, 1, 2, 3}, {0, 1, 2, 4}});
}

}  // namespace KnownLaw

}  // namespace MethodFiles
