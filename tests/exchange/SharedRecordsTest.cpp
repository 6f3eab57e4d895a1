#include "exchange/CCollimatorItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CDeviceStatusItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CInterfaceColorItem.h"
#include "exchange/CMeasureConditionsItem.h"
#include "exchange/CMethodItem.h"
#include "exchange/COptCondCalcParamItem.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/CTaskItem.h"
#include "exchange/CTubeItem.h"
#include "exchange/CValuationItem.h"
#include "exchange/SharedFileNames.h"

#include "DataFolderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using Range = std::pair<std::size_t, std::size_t>;  // [first, last) byte offsets

template <typename T>
std::vector<unsigned char> BytesOf(const T& record)
{
    std::vector<unsigned char> bytes(sizeof(T));
    std::memcpy(bytes.data(), static_cast<const void*>(&record), sizeof(T));
    return bytes;
}

// A record whose every byte is non-zero and differs from its neighbours'.
template <typename T>
T Patterned(unsigned char seed)
{
    T record;
    auto* p = reinterpret_cast<unsigned char*>(&record);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<unsigned char>(1 + (seed + i * 7) % 250);
    return record;
}

bool Inside(std::size_t offset, const std::vector<Range>& ranges)
{
    for (const auto& [first, last] : ranges)
        if (offset >= first && offset < last)
            return true;
    return false;
}

// The assignment carries exactly the bytes of the given ranges from the source and leaves every other
// byte of the target (reserved areas, gaps, tails) as it was. The source's texts must be terminated.
template <typename T>
void ExpectAssignmentCarries(const T& source, const std::vector<Range>& copied)
{
    T target = Patterned<T>(99);
    const auto before = BytesOf(target);
    target = source;
    const auto after = BytesOf(target);
    const auto from = BytesOf(source);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        if (Inside(i, copied))
            ASSERT_EQ(after[i], from[i]) << "byte " << i << " not carried";
        else
            ASSERT_EQ(after[i], before[i]) << "byte " << i << " carried but should not be";
    }
}

}  // namespace

TEST(SharedRecordAssignment, CarriesTheFieldsAndNothingElse)
{
    {
        SCOPED_TRACE("CTubeItem");
        auto r = Patterned<CTubeItem>(1);
        r.SetAnode("W");
        ExpectAssignmentCarries(r, {{0, 20}, {24, 144}});
    }
    {
        SCOPED_TRACE("CDetectorItem");
        auto r = Patterned<CDetectorItem>(2);
        r.SetElement("Ge");
        ExpectAssignmentCarries(r, {{0, 4}, {8, 20}, {24, 120}});
    }
    {
        SCOPED_TRACE("CFiltersAndTargetsItem");
        auto r = Patterned<CFiltersAndTargetsItem>(3);
        r.SetMaterial("Cu");
        ExpectAssignmentCarries(r, {{0, 12}, {16, 24}});
    }
    {
        SCOPED_TRACE("CCollimatorItem");
        ExpectAssignmentCarries(Patterned<CCollimatorItem>(4), {{0, 4}, {8, 1688}});
    }
    {
        SCOPED_TRACE("CDeviceStatusItem");
        auto r = Patterned<CDeviceStatusItem>(5);
        r.SetStatusText("Готов к работе");
        ExpectAssignmentCarries(r, {{0, 28}, {32, 85}, {88, 92}, {96, 105}, {108, 116}, {120, 480},
                                    {488, 497}, {504, 520}});
    }
    {
        SCOPED_TRACE("COptCondCalcParamItem");
        ExpectAssignmentCarries(Patterned<COptCondCalcParamItem>(9), {{0, 9}});
    }
    {
        SCOPED_TRACE("CMeasureConditionsItem");
        ExpectAssignmentCarries(Patterned<CMeasureConditionsItem>(6), {{0, 52}});
    }
    {
        SCOPED_TRACE("CMethodItem");
        std::vector<Range> copied = {{0, 28}};
        for (std::size_t i = 0; i < 10; ++i)
            copied.push_back({28 + 164 * i, 28 + 164 * i + 52});
        ExpectAssignmentCarries(Patterned<CMethodItem>(7), copied);
    }
    {
        SCOPED_TRACE("CElementItem");
        auto r = Patterned<CElementItem>(8);
        r.SetSymbol("Fe");
        r.SetName("Fe2O3");
        r.m_dConcentration = 12.5;
        ExpectAssignmentCarries(r, {{0, 61}, {64, 85}, {88, 124}, {128, 136}});  // byte 60: unresolved mark
    }
    {
        SCOPED_TRACE("CTaskItem");
        auto r = Patterned<CTaskItem>(9);
        r.SetMethodName("Сталь");
        r.SetSampleName("Позиция_1_2");
        ExpectAssignmentCarries(r, {{0, 523}, {524, 560}});
    }
    {
        SCOPED_TRACE("CValuationItem");
        ExpectAssignmentCarries(Patterned<CValuationItem>(10), {{0, 16}});
    }
    {
        SCOPED_TRACE("CInterfaceColorItem");
        ExpectAssignmentCarries(Patterned<CInterfaceColorItem>(11), {{0, 8}});
    }
    {
        SCOPED_TRACE("CStandardMatrixItem");
        ExpectAssignmentCarries(Patterned<CStandardMatrixItem>(12), {{0, 48}});
    }
    {
        SCOPED_TRACE("CRegrCoeffItem");
        ExpectAssignmentCarries(Patterned<CRegrCoeffItem>(13), {{0, 1}, {8, 17}, {24, 32}});
    }
    {
        SCOPED_TRACE("CRegrGraphItem");
        ExpectAssignmentCarries(Patterned<CRegrGraphItem>(14), {{0, 80}});
    }
}

TEST(SharedRecordAssignment, StandardNameCopiesUpToItsZeroAndStaysBounded)
{
    CStandardItem target;
    target.SetName("a much longer name of an older standard");
    CStandardItem source;
    source.SetName("ГСО 1");
    const auto before = BytesOf(target);
    target = source;
    EXPECT_EQ(target.GetName(), "ГСО 1");
    const std::size_t end = std::strlen("ГСО 1") + 1;
    for (std::size_t i = end; i < 64; ++i)
        ASSERT_EQ(BytesOf(target)[i], before[i]) << "byte " << i;

    // A name read from a file may have no zero in its 64 bytes: 63 are kept and terminated.
    CStandardItem unterminated;
    std::memset(unterminated.m_szName, 'x', 64);
    CStandardItem copy;
    copy = unterminated;
    EXPECT_EQ(copy.GetName(), std::string(63, 'x'));
    EXPECT_EQ(copy.m_szName[63], '\0');

    CStandardItem named;
    named.SetName(std::string(63, 'n'));
    EXPECT_EQ(named.GetName(), std::string(63, 'n'));
    named.SetName(std::string(70, 'n'));
    EXPECT_EQ(named.GetName(), std::string(63, 'n'));
    EXPECT_EQ(named.m_szName[63], '\0');
}

TEST(SharedRecordText, SettersCutAndZeroFill)
{
    CTubeItem tube;
    tube.SetAnode("Rhodium");
    EXPECT_EQ(tube.GetAnode(), "Rho");
    EXPECT_EQ(tube.m_szAnode[3], '\0');

    CDetectorItem detector;
    detector.SetElement("");
    EXPECT_EQ(std::memcmp(detector.m_szElement, "\0\0\0\0", 4), 0);

    CElementItem element;
    element.SetName("ABCDEFGHIJKLMNOPQRSTUVWXY");  // 25 characters
    EXPECT_EQ(element.GetName(), "ABCDEFGHIJKLMNOPQRS");
    element.SetName("Fe");
    EXPECT_EQ(std::memcmp(element.m_szFormula, "Fe\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20), 0);

    // An unterminated symbol from a file is read within its own field, not into the next one.
    CElementItem loaded;
    std::memcpy(loaded.m_szSymbol, "ABCD", 4);
    EXPECT_LE(loaded.GetSymbol().size(), 4u);
    CElementItem copied;
    copied = loaded;
    EXPECT_EQ(copied.GetSymbol(), "ABC");
    EXPECT_EQ(copied.m_nZ, loaded.m_nZ);
}

TEST(SharedRecordValues, FilterMaterialGivesItsAtomicNumber)
{
    const std::pair<const char*, int> cases[] = {{"Al", 13}, {"fe", 26}, {"CU", 29}, {"Es", 99},
                                                 {"H", 1},   {"Xx", 1},  {"", 1}};
    for (const auto& [symbol, z] : cases) {
        CFiltersAndTargetsItem item;
        item.SetMaterial(symbol);
        EXPECT_EQ(item.ElementNumber(), z) << symbol;
    }
}

TEST(SharedRecordValues, EveryNanConcentrationCopiesAsZero)
{
    const double cases[] = {
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::signaling_NaN(),
        std::bit_cast<double>(0xFFF8000012345678ull),  // the default NaN of a failed operation
        std::bit_cast<double>(0x7FF0000000000001ull),
    };
    for (double nan : cases) {
        CElementItem source;
        source.m_dConcentration = nan;
        CElementItem target;
        target.m_dConcentration = 7.0;
        target = source;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(target.m_dConcentration), 0u)
            << std::hex << std::bit_cast<std::uint64_t>(nan);
        EXPECT_EQ(CElementItem(source).m_dConcentration, 0.0);
    }
    for (double value : {12.5, -0.0, std::numeric_limits<double>::infinity()}) {
        CElementItem source;
        source.m_dConcentration = value;
        CElementItem target;
        target = source;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(target.m_dConcentration), std::bit_cast<std::uint64_t>(value));
    }
}

TEST(SharedRecordValues, MethodModeCountIsClampedWhereItIndexesTheSlots)
{
    const std::pair<int, int> counts[] = {{-5, 1}, {0, 1}, {1, 1}, {3, 3}, {10, 10}, {11, 10}, {1 << 30, 10}};
    for (const auto& [stored, used] : counts) {
        CMethodItem method;
        method.m_nModeCount = stored;
        EXPECT_EQ(method.ModeCount(), used) << stored;
    }
    CMethodItem method;
    for (int i = 0; i < 10; ++i)
        method.m_Modes[i].m_nVoltage = 10 + i;
    EXPECT_EQ(method.Mode(9).m_nVoltage, 19);
    EXPECT_EQ(&method.Mode(-1), &method.m_Modes[0]);
    EXPECT_EQ(&method.Mode(10), &method.m_Modes[0]);
}

TEST(SharedRecordValues, DeviceStatusEnvironmentOutsideTheListShowsNothing)
{
    const std::pair<int, std::optional<int>> cases[] = {
        {0, std::nullopt}, {1, 0}, {2, 1}, {3, 2}, {4, std::nullopt}, {-1, std::nullopt}};
    for (const auto& [stored, index] : cases) {
        CDeviceStatusItem status;
        status.m_nEnvironment = stored;
        EXPECT_EQ(status.EnvironmentIndex(), index) << stored;
    }
}

TEST(SharedRecordValues, DefaultsOfTheRecordsWithoutFiles)
{
    const CStandardMatrixItem cell;
    EXPECT_EQ((std::vector<double>{cell.m_dConcentration, cell.m_dIntensity, cell.m_dWeight,
                                   cell.m_dCalcConcentration, cell.m_dDifference, cell.m_dError}),
              (std::vector<double>{0, 0, 1.0, 0, 0, 0}));
    CStandardMatrixItem edited;
    edited.m_dWeight = 3;
    edited.m_dError = 4;
    edited.Init();
    EXPECT_EQ(BytesOf(edited), BytesOf(cell));

    const CMeasureConditionsItem mode;
    const std::int32_t words[13] = {1, 1, 0, 0, 1, 10, 10, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&mode, words, sizeof words), 0);

    const COptCondCalcParamItem param;
    const std::int32_t paramWords[2] = {0, 100};
    EXPECT_EQ(std::memcmp(&param, paramWords, sizeof paramWords), 0);
    EXPECT_EQ(param.m_bFixedTime, 1);
    EXPECT_TRUE(std::all_of(std::begin(param.m_reserved), std::end(param.m_reserved), [](auto b) { return b == 0; }));

    const CMethodItem method;
    const std::int32_t head[7] = {0, 10, 10, 10, 0, 0, 1};
    EXPECT_EQ(std::memcmp(&method, head, sizeof head), 0);

    const auto colours = CInterfaceColorItem::DefaultSet();
    const std::uint32_t expected[6] = {0x00C0DC, 0xFFFFFF, 0xFFFFFF, 0xC8C8C8, 0xC00000, 0xC0C0C0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(colours[i].m_nKind, i);
        EXPECT_EQ(colours[i].m_crColor, expected[i]);
    }
}
