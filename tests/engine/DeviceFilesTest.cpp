#include "engine/CDevice.h"
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CMethodItem.h"
#include "exchange/CTubeItem.h"
#include "exchange/DataFolderFixture.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

class DeviceFiles : public DataFolderFixture {
protected:
    template <typename T>
    static void Store(const char* name, const std::vector<T>& records)
    {
        CFileArray<T> file;
        file.SetName(name);
        file.SetSize(static_cast<int>(records.size()));
        for (size_t i = 0; i < records.size(); ++i)
            file[static_cast<int>(i)] = records[i];
        ASSERT_EQ(file.Save(), IoStatus::Ok);
    }
};

}  // namespace

TEST_F(DeviceFiles, DescriptionComesFromTheSharedFiles)
{
    CTubeItem tube;
    tube.SetAnode("W");
    tube.m_nAnodeType = 0;
    tube.m_dMaxVoltage = 45.0;
    tube.m_dMinCurrent = 25.0;
    Store("CTubeArray", std::vector<CTubeItem>{tube});
    CFiltersAndTargetsItem al, cu, zr, other;
    al.SetMaterial("Al");
    al.m_dThickness = 0.2;
    cu.SetMaterial("Cu");
    zr.m_nKind = 1;
    zr.SetMaterial("Zr");
    other.m_nKind = 7;
    Store("CFiltersAndTargetsArray", std::vector<CFiltersAndTargetsItem>{al, zr, cu, other});

    CDevice device;
    EXPECT_EQ(device.m_tube1.GetAnode().Number(), 74);
    EXPECT_EQ(device.m_tube1.m_nTargetKind, 1);  // the record's reflection anode is the solid kind
    EXPECT_EQ(device.m_tube1.GetCurrent(), 25.0);
    EXPECT_EQ(device.m_nMaxVoltage, 45);
    ASSERT_EQ(device.m_filterList.size(), 3u);  // "no filter", Al, Cu
    EXPECT_EQ(device.m_filterList[1].material, "Al");
    EXPECT_EQ(device.m_tube1.Filter(2).Number(), 29);
    ASSERT_EQ(device.m_targetList.size(), 1u);
    EXPECT_EQ(device.m_targetSample.Molecula(0).Element(0)->Number(), 40);
    EXPECT_EQ(device.m_sample.GetSourceElement().Number(), 74);
}

TEST_F(DeviceFiles, ConditionsFromAndToTheMethod)
{
    CMethodItem method;
    method.m_nModeCount = 2;
    method.m_Modes[0] = {};
    method.m_Modes[0].m_nPosition = 1;   // word 0: tube
    method.m_Modes[0].m_nTube = 1;       // word 1: source kind
    method.m_Modes[0].m_nVoltage = 40;
    method.m_Modes[0].m_nCurrent = 300;
    method.m_Modes[0].m_nFilter = 3;
    method.m_Modes[0].m_nLiveTime = 120;
    method.m_Modes[0].m_nEnvironment = 2;
    method.m_Modes[1].m_nVoltage = 15;
    Store("CMethodFileArray", std::vector<CMethodItem>{method});

    CDevice device{CDeviceParams{}};
    ASSERT_EQ(device.SetConditionsFromMethod(""), IoStatus::Ok);
    ASSERT_EQ(device.m_conditionList.size(), 2u);
    const CMeasureCondition& c = device.m_conditionList[0];
    EXPECT_EQ(c.m_nNumber, 1);
    EXPECT_EQ(c.m_dVoltage, 40.0);
    EXPECT_EQ(c.m_dCurrent, 300.0);
    EXPECT_EQ(c.m_nFilter, 2);
    EXPECT_EQ(c.m_dTime, 120.0);
    EXPECT_EQ(c.m_nAtmosphere, 1);
    EXPECT_EQ(c.m_dGain, 0.02);
    EXPECT_EQ(device.m_conditionList[1].m_dVoltage, 15.0);

    // Twelve conditions store the ten the record holds.
    device.m_conditionList.assign(12, CMeasureCondition(1, 25.7, 99.9, 4, 50.0));
    ASSERT_EQ(device.SaveConditionsToMethod("").status, IoStatus::Ok);
    CFileArray<CMethodItem> file;
    file.SetName("CMethodFileArray");
    file.Load();
    EXPECT_EQ(file[0].m_nModeCount, 10);
    EXPECT_EQ(file[0].m_Modes[9].m_nVoltage, 25);
    EXPECT_EQ(file[0].m_Modes[9].m_nCurrent, 99);
    EXPECT_EQ(file[0].m_Modes[9].m_nFilter, 5);

    // Times are whole seconds to the nearest: a shared-out fixed time stays the time asked for.
    for (const auto& [time, stored] : {std::pair{99.99999999, 100}, std::pair{100.4, 100}, std::pair{12.6, 13}}) {
        device.m_conditionList.assign(1, CMeasureCondition(1, 25.0, 100.0, 1, time));
        ASSERT_EQ(device.SaveConditionsToMethod("").status, IoStatus::Ok);
        file.Load();
        EXPECT_EQ(file[0].m_Modes[0].m_nLiveTime, stored) << time;
    }
}
