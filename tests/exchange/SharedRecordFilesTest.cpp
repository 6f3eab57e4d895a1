#include "exchange/CCollimatorItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CDeviceStatusItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CInterfaceColorItem.h"
#include "exchange/CMeasureConditionsItem.h"
#include "exchange/CMethodItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CTaskItem.h"
#include "exchange/CTubeItem.h"
#include "exchange/CValuationItem.h"
#include "exchange/SharedFileNames.h"

#include "DataFolderFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPrefix = 84;  // bytes of a record-array image before its records

double DoubleAt(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    double value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::int32_t IntAt(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

bool AllZero(const std::vector<unsigned char>& bytes, std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Edits that give every record type non-default values in fields of several kinds.
void Edit(CTubeItem& r, int i) { r.m_nTubeType = 1; r.SetAnode(i ? "W" : "Mo"); r.m_dMaxPower = 9.5 + i; }
void Edit(CDetectorItem& r, int i) { r.m_nDetectorType = 2; r.SetElement("Ge"); r.m_dDeadLayer = 0.002 * (i + 1); }
void Edit(CFiltersAndTargetsItem& r, int i) { r.m_nKind = 1; r.m_nNumber = i; r.SetMaterial("Cu"); r.m_dThickness = 0.05; }
void Edit(CCollimatorItem& r, int i) { r.m_nType = 2; r.m_dTransmission[99] = 0.5 + i; r.m_dEnergy[0] = 0.75; }
void Edit(CDeviceStatusItem& r, int i) { r.m_dVoltage = 40 + i; r.SetStatusText("Измерение"); r.m_dValues200[15] = 3; }
void Edit(CMeasureConditionsItem& r, int i) { r.m_nVoltage = 35; r.m_nCurrent = 400 + i; r.m_nDiaphragm = 30; }
void Edit(CMethodItem& r, int i) { r.m_nKind = 2; r.m_nModeCount = 3; r.m_Modes[2].m_nFilter = 4 + i; }
void Edit(CElementItem& r, int i) { r.SetSymbol("Fe"); r.m_nZ = 26; r.SetName("Fe2O3"); r.m_dConcentration = 61.5 + i; r.m_bFlags[2] = 1; }
void Edit(CTaskItem& r, int i) { r.SetMethodName("Сталь"); r.SetSampleName("Проба " + std::to_string(i)); r.m_nWords[5] = 6; r.m_bPrint = 1; }
void Edit(CStandardItem& r, int i) { r.SetName("ГСО " + std::to_string(i)); }
void Edit(CValuationItem& r, int i) { r.m_dError = 0.25 * i; r.m_dBackground = 12; }
void Edit(CInterfaceColorItem& r, int i) { r.m_nKind = i; r.m_crColor = 0x102030u + i; }

}  // namespace

class SharedRecordFiles : public DataFolderFixture {
protected:
    template <typename T>
    std::vector<unsigned char> SaveDefault(const char* name, int count = 1)
    {
        CFileArray<T> array;
        array.SetName(name);
        array.SetSize(count);
        EXPECT_EQ(array.Save(), IoStatus::Ok);
        return ReadBytes(File(name));
    }

    // Saved, loaded into a fresh array and saved again: the file comes back byte for byte, and the
    // table of shared files names the type with its own size.
    template <typename T>
    void ExpectRoundTrip(std::string_view name)
    {
        SCOPED_TRACE(std::string(name));
        bool listed = false;
        for (const SharedFile& file : SharedFileNames::kRecordArrays)
            if (file.name == name) {
                EXPECT_EQ(file.recordSize, static_cast<int>(sizeof(T)));
                listed = true;
            }
        EXPECT_TRUE(listed);

        CFileArray<T> array;
        array.SetName(name);
        array.SetTitle("Round trip");
        array.SetSize(3);
        for (int i = 0; i < 3; ++i)
            Edit(array[i], i);
        ASSERT_EQ(array.Save(), IoStatus::Ok);
        const auto saved = ReadBytes(File(std::string(name)));
        ASSERT_EQ(saved.size(), kPrefix + 3 * sizeof(T));

        CFileArray<T> loaded;
        loaded.SetName(name);
        ASSERT_EQ(loaded.Load(), IoStatus::Ok);
        ASSERT_EQ(loaded.GetSize(), 3);
        ASSERT_EQ(loaded.Save(), IoStatus::Ok);
        EXPECT_EQ(ReadBytes(File(std::string(name))), saved);
    }
};

TEST_F(SharedRecordFiles, EveryRecordTypeRoundTripsByteForByte)
{
    ExpectRoundTrip<CTubeItem>(SharedFileNames::kTubeArray);
    ExpectRoundTrip<CDetectorItem>(SharedFileNames::kDetectorArray);
    ExpectRoundTrip<CFiltersAndTargetsItem>(SharedFileNames::kFiltersAndTargetsArray);
    ExpectRoundTrip<CCollimatorItem>(SharedFileNames::kCollimatorArray);
    ExpectRoundTrip<CDeviceStatusItem>(SharedFileNames::kDeviceStatusFileArray);
    ExpectRoundTrip<CMeasureConditionsItem>(SharedFileNames::kMeasureConditionsFileArray);
    ExpectRoundTrip<CMethodItem>(SharedFileNames::kMethodFileArray);
    ExpectRoundTrip<CElementItem>(SharedFileNames::kElementArray);
    ExpectRoundTrip<CTaskItem>(SharedFileNames::kTaskFileArray);
    ExpectRoundTrip<CStandardItem>(SharedFileNames::kStandardArray);
    ExpectRoundTrip<CValuationItem>(SharedFileNames::kValuationArray);
    ExpectRoundTrip<CInterfaceColorItem>(SharedFileNames::kInterfaceColorArray);
}

TEST_F(SharedRecordFiles, DefaultTubeImage)
{
    const auto file = SaveDefault<CTubeItem>("CTubeArray");
    ASSERT_EQ(file.size(), kPrefix + 272);
    EXPECT_EQ(IntAt(file, 76), 272);
    const std::vector<unsigned char> record(file.begin() + kPrefix, file.end());
    EXPECT_EQ(IntAt(record, 0), 0);
    EXPECT_EQ(IntAt(record, 4), 0);
    EXPECT_EQ(std::memcmp(record.data() + 16, "Rh\0\0", 4), 0);
    EXPECT_TRUE(AllZero(record, 20, 24));
    const double doubles[16] = {0.0,  30.0, 10.0, 0.1,  1000.0, 50.0, 20.0, 5.0,
                                50.0, 30.0, 30.0, 10.0, 45.0,   45.0, 10.0, 45.0};
    const std::size_t offsets[16] = {8, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120, 128, 136};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(DoubleAt(record, offsets[i]), doubles[i]) << "offset " << offsets[i];
    EXPECT_TRUE(AllZero(record, 144, 272));
}

TEST_F(SharedRecordFiles, DefaultDeviceDescriptionImages)
{
    const auto detector = SaveDefault<CDetectorItem>("CDetectorArray");
    ASSERT_EQ(detector.size(), kPrefix + 240);
    EXPECT_EQ(std::memcmp(detector.data() + kPrefix + 16, "Si\0\0", 4), 0);
    EXPECT_EQ(DoubleAt(detector, kPrefix + 40), 5.9);
    EXPECT_EQ(DoubleAt(detector, kPrefix + 48), 0.2);
    EXPECT_EQ(DoubleAt(detector, kPrefix + 112), 0.001);
    EXPECT_TRUE(AllZero(detector, kPrefix + 120, kPrefix + 240));

    const auto filter = SaveDefault<CFiltersAndTargetsItem>("CFiltersAndTargetsArray");
    ASSERT_EQ(filter.size(), kPrefix + 152);
    EXPECT_EQ(IntAt(filter, kPrefix + 4), 1);
    EXPECT_EQ(std::memcmp(filter.data() + kPrefix + 8, "Al\0\0", 4), 0);
    EXPECT_TRUE(AllZero(filter, kPrefix + 12, kPrefix + 152));

    const auto collimator = SaveDefault<CCollimatorItem>("CCollimatorArray");
    ASSERT_EQ(collimator.size(), kPrefix + 2712);
    EXPECT_EQ(DoubleAt(collimator, kPrefix + 88), 1.0);
    EXPECT_EQ(DoubleAt(collimator, kPrefix + 88 + 8 * 99), 50.5);
    EXPECT_EQ(DoubleAt(collimator, kPrefix + 72), 1e-7);
    EXPECT_TRUE(AllZero(collimator, kPrefix + 888, kPrefix + 2712));  // transmissions and tail

    const auto status = SaveDefault<CDeviceStatusItem>("CDeviceStatusFileArray");
    ASSERT_EQ(status.size(), kPrefix + 1512);
    EXPECT_EQ(IntAt(status, kPrefix + 0), 1);
    EXPECT_EQ(IntAt(status, kPrefix + 4), 1);
    EXPECT_EQ(IntAt(status, kPrefix + 24), 1);
    EXPECT_TRUE(AllZero(status, kPrefix + 28, kPrefix + 1512));
}

TEST_F(SharedRecordFiles, DefaultColourAndValuationImagesHaveZeroReservedBytes)
{
    const auto colour = SaveDefault<CInterfaceColorItem>("CInterfaceColorArray");
    ASSERT_EQ(colour.size(), kPrefix + 136);
    EXPECT_EQ(IntAt(colour, kPrefix), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(IntAt(colour, kPrefix + 4)), 0xFFFFFFu);
    EXPECT_TRUE(AllZero(colour, kPrefix + 8, kPrefix + 136));

    const auto valuation = SaveDefault<CValuationItem>("CValuationArray");
    ASSERT_EQ(valuation.size(), kPrefix + 48);
    EXPECT_TRUE(AllZero(valuation, kPrefix, kPrefix + 48));
}

TEST_F(SharedRecordFiles, ReservedBytesOfTheFileNeverReachTheRecords)
{
    // A device status file whose every record byte is 0xEE: the word at 480, the gaps and the tail
    // come back as the defaults' zeros; the fields come through.
    ImageBuilder image;
    image.Prefix(1512, 1);
    std::vector<unsigned char> record(1512, 0xEE);
    image.Bytes(record.data(), record.size());
    WriteBytes(File("CDeviceStatusFileArray"), image.Get());
    CFileArray<CDeviceStatusItem> array;
    array.SetName("CDeviceStatusFileArray");
    ASSERT_EQ(array.Load(), IoStatus::Ok);
    EXPECT_EQ(array[0].m_nWord480, 0);
    EXPECT_EQ(array[0].m_tail[991], 0);
    EXPECT_EQ(array[0].m_reserved28[0], 0);
    EXPECT_EQ(array[0].m_nTube, static_cast<std::int32_t>(0xEEEEEEEE));
    EXPECT_EQ(array[0].GetStatusText(), std::string(127, '\xEE'));  // bounded by its width
}

TEST_F(SharedRecordFiles, ShorterStoredRecordsKeepTheConstructorDefaults)
{
    {
        // An older mode record of 8 bytes: position and tube from the file, the other eleven words
        // the defaults.
        ImageBuilder image;
        image.Prefix(8, 1).Int(0).Int(2);
        WriteBytes(File("CMeasureConditionsFileArray"), image.Get());
        CFileArray<CMeasureConditionsItem> modes;
        modes.SetName("CMeasureConditionsFileArray");
        ASSERT_EQ(modes.Load(), IoStatus::Ok);
        const std::int32_t words[13] = {0, 2, 0, 0, 1, 10, 10, 0, 1, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(&modes[0], words, sizeof words), 0);
    }
    {
        // An element record of 4 bytes carries its symbol only.
        ImageBuilder image;
        image.Prefix(4, 1).Bytes("O\0\0\0", 4);
        WriteBytes(File("CElementArray"), image.Get());
        CFileArray<CElementItem> elements;
        elements.SetName("CElementArray");
        ASSERT_EQ(elements.Load(), IoStatus::Ok);
        EXPECT_EQ(elements[0].GetSymbol(), "O");
        EXPECT_EQ(elements[0].m_nZ, 1);
        EXPECT_EQ(elements[0].m_dConcRef, 0.1);
        EXPECT_EQ(elements[0].GetName(), "H");
        EXPECT_EQ(elements[0].m_nAreaKind, 1);
    }
    {
        // A method record that ends inside its second mode: the rest of that mode and the later
        // modes keep their defaults.
        std::vector<unsigned char> bytes(28 + 164 + 8, 0);
        const std::int32_t head[7] = {2, 10, 10, 10, 1, 1, 2};
        std::memcpy(bytes.data(), head, sizeof head);
        const std::int32_t secondMode[2] = {5, 2};
        std::memcpy(bytes.data() + 28 + 164, secondMode, sizeof secondMode);
        ImageBuilder image;
        image.Prefix(static_cast<std::int32_t>(bytes.size()), 1).Bytes(bytes.data(), bytes.size());
        WriteBytes(File("CMethodFileArray"), image.Get());
        CFileArray<CMethodItem> methods;
        methods.SetName("CMethodFileArray");
        ASSERT_EQ(methods.Load(), IoStatus::Ok);
        EXPECT_EQ(methods[0].m_nKind, 2);
        EXPECT_EQ(methods[0].ModeCount(), 2);
        EXPECT_EQ(methods[0].m_Modes[0].m_nTube, 0);  // stored as zeros
        EXPECT_EQ(methods[0].m_Modes[1].m_nPosition, 5);
        EXPECT_EQ(methods[0].m_Modes[1].m_nLiveTime, 10);
        EXPECT_EQ(methods[0].m_Modes[9].m_nFilter, 1);
    }
}
