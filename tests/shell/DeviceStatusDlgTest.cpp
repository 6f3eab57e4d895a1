/*
 * Tests the device status dialog, which formats each field of the status record into a control and
 * names a filter position from the filters file. SetUp points file storage at a temporary folder
 * and installs the shell bus. It also has the device bus count save-status requests and writes
 * three filter records: Al, Cu and Ti, with thicknesses 0.1, 0.2 and 0.3. The last test runs on
 * the full shell fixture and checks that the status command reuses one dialog with one timer.
 */
#include "exchange/CDeviceStatusItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CDeviceStatusDlg.h"
#include "shell/CommandIds.h"
#include "ShellFixture.h"

#include <QFile>
#include <QTimer>

#include <climits>

namespace {

class DeviceStatusDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("TELLARIX_FILES", qPrintable(dir.path()), 1);
        // The shell bus is the installed one, and the device bus is joined to it, so the device
        // handler below sees the requests the dialog sends.
        MessageBus::Install(&shell);
        device.Handle("tqSaveDeviceStatusMsg", [this](std::int32_t, std::int32_t) {
            ++requests;
            return 0;
        });
        CFileArray<CFiltersAndTargetsItem> filters;
        filters.SetName("CFiltersAndTargetsArray");
        filters.SetSize(3);
        const char* materials[3] = {"Al", "Cu", "Ti"};
        for (int i = 0; i < 3; ++i) {
            filters[i].SetMaterial(materials[i]);
            // Thickness 0.1 × (i + 1) gives Ti 0.3, which is shown as "Ti:0.300".
            filters[i].m_dThickness = 0.1 * (i + 1);
        }
        ASSERT_EQ(filters.Save(), IoStatus::Ok);
    }

    void TearDown() override
    {
        MessageBus::Install(nullptr);
        ::unsetenv("TELLARIX_FILES");
    }

    static void WriteStatus(const CDeviceStatusItem& s)
    {
        CFileArray<CDeviceStatusItem> status;
        status.SetName("CDeviceStatusFileArray");
        status.SetSize(1);
        status[0] = s;
        ASSERT_EQ(status.Save(), IoStatus::Ok);
    }

    QTemporaryDir dir;
    InMemoryMessageBus shell{"Tellarix", 21};
    InMemoryMessageBus device{shell, "tqDevice", 22};
    int requests = 0;
};

TEST_F(DeviceStatusDlgTest, ArrivingStatusIsShownInItsFormats)
{
    CDeviceStatusDlg dlg;
    EXPECT_EQ(dlg.Text(1039), QStringLiteral("0"));
    CDeviceStatusItem s;
    s.m_dVoltage = 30.9;
    s.m_dCurrent = 31.0;  // "%.0f" of 30.5 would round to even and show 30
    s.m_nFilter = 3;
    s.m_dRealTime = 12.34;
    s.m_dLiveTime = 11.96;
    s.m_dInputRate = 15234.4;
    s.m_dOutputRate = 14000.6;
    s.m_dDetectorHV = -180.2;
    s.m_dDeadTime = 7.26;
    s.m_dDetectorTemp = 233.04;
    s.m_bDetectorReady = 1;
    s.m_dTubeOilTemp = 41.7;
    WriteStatus(s);
    // Runs the receivers registered for the load-status message right now, as if the message had
    // arrived.
    BusReceivers::Run(BusReceivers::Snapshot("tqLoadDeviceStatusMsg"), 0, 0);
    // Worked formats: live time 11.96 shows as 12.0 and output rate 14000.6 as 14001. Dead time
    // 7.26 shows as 7.3 and oil temperature 41.7 as 42. Filter position 3 names the third record,
    // Ti.
    const std::pair<int, const char*> expected[] = {
        {1039, "30"},     {1041, "31"},       {1048, "Ti:0.300"}, {1043, "12.3"}, {1054, "12.0"},  {1046, "15234"},
        {1045, "14001"},  {1115, "-180"},     {1056, "7.3"},      {1117, "233.0 Готов"}, {1118, "42"}};
    for (const auto& [control, text] : expected)
        EXPECT_EQ(dlg.Text(control), QString::fromUtf8(text)) << control;

    // An unreadable status file keeps what is shown rather than a default record's "Не готов".
    QFile bad(dir.filePath(QStringLiteral("CDeviceStatusFileArray.sav")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("garbage");
    bad.close();
    // Refresh rereads the now unreadable file, and the controls must keep the previous record's
    // text.
    dlg.Refresh();
    EXPECT_EQ(dlg.Text(1117), QStringLiteral("233.0 Готов"));
}

TEST_F(DeviceStatusDlgTest, FilterPositionsOutsideTheRecordsShowNone)
{
    CDeviceStatusDlg dlg;
    // Three filter records: position k + 2 is record k + 1, so only 2 and 3 name one.
    const std::pair<int, const char*> cases[] = {{INT_MIN, "Нет"}, {0, "Нет"},        {1, "Нет"}, {2, "Cu:0.200"},
                                                 {3, "Ti:0.300"},  {4, "Нет"},       {5, "Нет"}, {INT_MAX, "Нет"}};
    for (const auto& [position, text] : cases)
        EXPECT_EQ(dlg.FilterText(position), QString::fromUtf8(text)) << position;
}

TEST_F(DeviceStatusDlgTest, AsksTheDeviceTwiceASecondEvenWhenHidden)
{
    CDeviceStatusDlg dlg;
    dlg.show();
    // accept only hides the dialog; the loop below waits for its request timer to keep going.
    dlg.accept();
    EXPECT_TRUE(dlg.isHidden());
    QElapsedTimer t;
    t.start();
    // Each pass runs events for up to 20 ms and then delivers posted messages to the device, whose
    // handler counts the requests; the loop gives up after 60 s.
    while (requests < 2 && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        device.DeliverPosted();
    }
    EXPECT_EQ(requests, 2);
    EXPECT_GT(t.elapsed(), CDeviceStatusDlg::kPeriodMs);  // two requests are a period apart at least
}

}  // namespace

TEST_F(ShellFixture, DeviceStatusCommandShowsOneDialogWithOneTimer)
{
    Start();
    EXPECT_EQ(frame()->DeviceStatusDialog(), nullptr);
    ASSERT_TRUE(frame()->runCommand(ShellCmd::DeviceStatus));
    CDeviceStatusDlg* first = frame()->DeviceStatusDialog();
    ASSERT_NE(first, nullptr);
    first->accept();
    // Running the command a second time must show the same hidden dialog again instead of building
    // a new one, still with a single timer and still requesting.
    ASSERT_TRUE(frame()->runCommand(ShellCmd::DeviceStatus));
    EXPECT_EQ(frame()->DeviceStatusDialog(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->findChildren<QTimer*>().size(), 1);
    EXPECT_TRUE(first->IsRequesting());
}
