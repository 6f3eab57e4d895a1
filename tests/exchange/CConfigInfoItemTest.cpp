#include "exchange/CConfigInfoItem.h"
#include "exchange/CKlmItem.h"
#include "exchange/CFileArray.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"

#include "DataFolderFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class CConfigInfoItemTest : public DataFolderFixture {
protected:
    CFileArray<CConfigInfoItem> Config()
    {
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        return config;
    }
};

template <typename T>
void Put(std::vector<unsigned char>& bytes, std::size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void PutText(std::vector<unsigned char>& bytes, std::size_t offset, const char* text)
{
    std::memcpy(bytes.data() + offset, text, std::strlen(text));
}

// The default record, written at the listed offsets by hand.
std::vector<unsigned char> DefaultRecordBytes()
{
    std::vector<unsigned char> r(1728, 0);
    Put(r, 8, 0.02);
    Put(r, 136, 43.0);
    Put<std::int32_t>(r, 660, 2048);
    r[667] = 1;
    Put<std::int32_t>(r, 688, 1);
    Put<std::int32_t>(r, 712, 4);
    Put<std::int32_t>(r, 716, 3);
    Put<std::int32_t>(r, 720, 12);
    Put<std::int32_t>(r, 724, -220000);
    Put<std::int32_t>(r, 728, -320000);
    Put<std::int32_t>(r, 732, 96000);
    const std::int32_t ints736[] = {-250000, -350000, 2, 1500, 500, 9, -10, -111, 1, 2, 3, 30000, 16000, -500, 0};
    for (int i = 0; i < 15; ++i)
        Put(r, 736 + 4 * static_cast<std::size_t>(i), ints736[i]);
    Put<std::int32_t>(r, 796, 96000);
    const double doubles808[] = {10.0, 10.0, 0.1, 10.0, 32.0, 42.0, 5.0, 35.0, 45.0, 50.0, 0.95, 0.05};
    for (int i = 0; i < 12; ++i)
        Put(r, 808 + 8 * static_cast<std::size_t>(i), doubles808[i]);
    Put<std::int32_t>(r, 908, 750);
    Put(r, 920, 0.11);
    return r;
}

TEST_F(CConfigInfoItemTest, MissingFileGivesTheDefaults)
{
    auto config = Config();
    ASSERT_EQ(config.Load(), IoStatus::Missing);
    const CConfigInfoItem& item = config[0];
    EXPECT_EQ(item.m_energyZero, 0.0);
    EXPECT_EQ(item.m_energyLinear, 0.02);
    EXPECT_EQ(item.m_energyQuadratic, 0.0);
    EXPECT_EQ(item.m_channelLow, 0);
    EXPECT_EQ(item.m_channelHigh, 2048);
    EXPECT_EQ(item.m_workOnline, 1);
    EXPECT_EQ(item.m_positionCount, 12);
    EXPECT_EQ(item.m_positionsPerRow, 3);
    EXPECT_EQ(item.MethodName(), "");
    EXPECT_EQ(item.DeviceProgramPath(), "");
    EXPECT_EQ(std::memcmp(&item, DefaultRecordBytes().data(), sizeof item), 0);
}

// A saved file compared byte for byte with an image built by hand at the listed offsets.
TEST_F(CConfigInfoItemTest, SavedFileMatchesTheGoldenImage)
{
    auto config = Config();
    CConfigInfoItem& item = config[0];
    item.m_energyZero = -0.125;
    item.m_energyQuadratic = 1e-7;
    item.m_lastHours = 24;
    item.m_selectLastHours = 1;
    item.SetMethodName(Cp1251::FromUtf8("Сталь"));  // stored texts are CP1251
    item.SetSampleMask("S*");
    item.SetMathProgramPath("/opt/tq/tqMath");
    item.m_channelLow = 10;
    item.m_autoConcentration = 1;
    item.m_deviceModel = 2;
    item.m_methodByName = 1;
    ASSERT_EQ(config.Save(), IoStatus::Ok);

    auto record = DefaultRecordBytes();
    Put(record, 0, -0.125);
    Put(record, 704, 1e-7);
    Put<std::int32_t>(record, 28, 24);
    record[24] = 1;
    PutText(record, 32, "\xD1\xF2\xE0\xEB\xFC");
    Put<std::int32_t>(record, 656, 10);
    record[665] = 1;
    record[905] = 2;
    record[928] = 1;
    PutText(record, 64, "S*");
    PutText(record, 400, "/opt/tq/tqMath");

    ImageBuilder expected;
    char header[68] = {};
    std::strcpy(header, "untitled");
    std::strcpy(header + 32, "none");
    expected.Int(68).Bytes(header, sizeof header).Int(1004003).Int(1728).Int(1).Bytes(record.data(), record.size());
    EXPECT_EQ(ReadBytes(File("CConfigInfoArray")), expected.Get());
}

TEST_F(CConfigInfoItemTest, ReservedTailAndGapsComeBackZero)
{
    auto record = DefaultRecordBytes();
    std::memset(record.data() + 936, 0xAB, 792);
    record[25] = 0x11;   // gap
    record[930] = 0x22;  // gap
    PutText(record, 32, "M1");
    record[40] = 'x';    // junk after the method name's terminator
    Put<std::int32_t>(record, 720, 20);
    WriteBytes(File("CConfigInfoArray"),
               ImageBuilder().Prefix(1728, 1).Bytes(record.data(), record.size()).Get());

    auto config = Config();
    ASSERT_EQ(config.Load(), IoStatus::Ok);
    EXPECT_EQ(config[0].m_positionCount, 20);
    EXPECT_EQ(config[0].MethodName(), "M1");
    ASSERT_EQ(config.Save(), IoStatus::Ok);
    const auto saved = ReadBytes(File("CConfigInfoArray"));
    ASSERT_EQ(saved.size(), 84u + 1728);
    auto expected = DefaultRecordBytes();
    PutText(expected, 32, "M1");
    Put<std::int32_t>(expected, 720, 20);
    EXPECT_EQ(std::vector<unsigned char>(saved.begin() + 84, saved.end()), expected);
}

TEST_F(CConfigInfoItemTest, TextsKeepTheirWidthMinusOne)
{
    CConfigInfoItem item;
    item.SetMethodName(std::string(40, 'm'));
    item.SetDeviceProgramPath(std::string(300, 'p'));
    item.SetMethodMask("abc");
    EXPECT_EQ(item.MethodName(), std::string(31, 'm'));
    EXPECT_EQ(item.DeviceProgramPath(), std::string(255, 'p'));
    EXPECT_EQ(item.GetTextC(), "abc");
    EXPECT_EQ(item.m_methodName[31], 0);
    EXPECT_EQ(item.m_deviceProgramPath[255], 0);
}

TEST_F(CConfigInfoItemTest, SamplePositionArithmetic)
{
    CConfigInfoItem item;
    struct Case {
        int perRow;
        int position;
        std::int64_t x;
        std::int64_t y;
    } cases[] = {
        {3, 1, 11000, 16000},                   // origin
        {3, 5, 6200, 11200},                    // column 1, row 1
        {3, 3, 1400, 16000},                    // column 2, row 0
        {0, 2, 11000, 11200},                   // 0 per row counts as 1: row 1
        {-4, 3, 11000, 6400},
    };
    for (const Case& c : cases) {
        item.m_positionsPerRow = c.perRow;
        const auto p = item.SamplePosition(c.position);
        EXPECT_EQ(p.x, c.x) << c.perRow << " " << c.position;
        EXPECT_EQ(p.y, c.y) << c.perRow << " " << c.position;
    }
    // Far positions and steps would overflow 32-bit arithmetic.
    item.m_positionsPerRow = 1;
    item.m_stepY = 2000000000;
    EXPECT_EQ(item.SamplePosition(3).y, -(std::int64_t{-320000} + 2 * std::int64_t{2000000000}) / 20);
}

TEST(SharedFileNames, RecordSizesMatchTheRecordTypes)
{
    for (const SharedFile& f : SharedFileNames::kRecordArrays) {
        if (f.recordType == "CConfigInfoItem") {
            EXPECT_EQ(f.recordSize, static_cast<int>(sizeof(CConfigInfoItem)));
        }
        if (f.recordType == "CKlmItem") {
            EXPECT_EQ(f.recordSize, static_cast<int>(sizeof(CKlmItem)));
        }
        EXPECT_TRUE(DataFolder::IsValidName(f.name)) << f.name;
    }
}

} // namespace
