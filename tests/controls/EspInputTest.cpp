#include "EspFixture.h"

#include "controls/CEsp.h"
#include "controls/CEspOwner.h"
#include "platform/InMemoryMessageBus.h"
#include "platform/ScriptedPrompt.h"
#include "platform/bus/BusReceivers.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct RecordingOwner : CEspOwner {
    std::vector<std::string> calls;
    double factor = 0.0;
    bool modesEqual = true;
    void ScaleOverlay(double f) override
    {
        calls.push_back("ScaleOverlay");
        factor = f;
    }
    bool CheckOverlayModes() override
    {
        calls.push_back("CheckOverlayModes");
        return modesEqual;
    }
    void SubtractOverlay() override { calls.push_back("SubtractOverlay"); }
    void AddOverlay() override { calls.push_back("AddOverlay"); }
    void AttachOverlay() override { calls.push_back("AttachOverlay"); }
    void DeleteMode(int mode) override { calls.push_back("DeleteMode " + std::to_string(mode)); }
};

// The display on screen (offscreen platform) with the synthetic spectrum, and a peer program that
// records what the display broadcasts.
class EspInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBus::Install(&shell);
        for (const char* name : {"tqEnergyCursorChangedMsg", "tqSelectedRoiChangedMsg", "tqSetCurrentKLMElementMsg",
                                 "tqEspRoiDeleteMsg", "tqEspRoiListChangedMsg", "tqCopySpectrumOverlayMsg",
                                 "tqSwapSpectrumOverlayMsg", "tqCopySpectrumConditionMsg"}) {
            const std::string n = name;
            server.Handle(n, [this, n](std::int32_t w, std::int32_t) {
                got.emplace_back(n, w);
                return 0;
            });
            shellSeen.Handle(n, [this, n](std::int32_t w, std::int32_t) {
                toShell.emplace_back(n, w);
                return 0;
            });
        }
        esp.resize(1100, 520);
        esp.SetOwner(&owner);
        LoadSynthetic(esp);
        esp.show();
        esp.grab();  // first paint lays out and autoscales
        esp.grab();
        plot = esp.PlotRect();
    }
    void TearDown() override { MessageBus::Install(nullptr); }

    std::vector<std::pair<std::string, int>> Delivered()
    {
        server.DeliverPosted();
        auto out = std::move(got);
        got.clear();
        return out;
    }
    int XOf(double keV) const { return esp.ChannelToPixel(esp.EnergyToChannel(keV)); }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, esp.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&esp, &event);
    }
    void Drag(QPoint from, QPoint to, int steps = 8)
    {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i)
            Send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void Hover(QPoint at) { Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void DoubleClick(QPoint at)
    {
        Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void Wheel(QPoint at, int delta)
    {
        QWheelEvent event(at, esp.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&esp, &event);
    }
    int AxisY() const { return esp.AxisStrip().top + esp.AxisStrip().Height() / 2; }

    InMemoryMessageBus shell{"Tellarix", 10};
    InMemoryMessageBus server{shell, "tqMath", 11};
    InMemoryMessageBus shellSeen{shell, "Tellarix", 12};  // another shell window's program: mask 1
    std::vector<std::pair<std::string, int>> got;
    std::vector<std::pair<std::string, int>> toShell;
    RecordingOwner owner;
    CEsp esp;
    EspRect plot;
};

TEST_F(EspInput, DoubleClickInTheAxisStripMovesTheCursorAndBroadcastsItsEnergy)
{
    const int x = XOf(6.40);
    DoubleClick(QPoint(x, AxisY()));
    EXPECT_EQ(esp.EnergyCursorX(), x);
    const int ch = esp.PixelToChannel(x);
    const int eV = static_cast<int>(std::trunc(esp.ChannelToEnergy(ch) * 1000.0));
    EXPECT_NEAR(eV, 6400, 15);
    const auto messages = Delivered();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::make_pair(std::string("tqSelectedRoiChangedMsg"), -1));
    EXPECT_EQ(messages[1], std::make_pair(std::string("tqEnergyCursorChangedMsg"), eV));

    // Elsewhere: the energy at the click, the cursor stays.
    DoubleClick(QPoint(XOf(8.05), plot.top + 30));
    EXPECT_EQ(esp.EnergyCursorX(), x);
    const auto second = Delivered();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NEAR(second[1].second, 8050, 15);
}

TEST_F(EspInput, WheelZoomsAboutThePointer)
{
    const QPoint at(XOf(7.0), plot.top + 100);
    const int chBefore = esp.PixelToChannel(at.x());
    const double p = esp.PixelsPerChannel();
    Wheel(at, -120);  // towards the user: stretch
    EXPECT_EQ(esp.EnergyCursorX(), at.x());
    EXPECT_NEAR(esp.PixelsPerChannel(), p * 1.25, 1e-9);
    EXPECT_NEAR(esp.PixelToChannel(at.x()), chBefore, 1);
    Wheel(at, -120);
    Wheel(at, -120);
    EXPECT_NEAR(esp.PixelToChannel(at.x()), chBefore, 1);
    // The energy broadcast after the zoom is still the energy under the pointer.
    DoubleClick(at);
    const auto messages = Delivered();
    ASSERT_FALSE(messages.empty());
    EXPECT_NEAR(messages.back().second, 7000, 15);
    Wheel(at, 120);
    EXPECT_NEAR(esp.PixelsPerChannel(), p * 1.25 * 1.25, 1e-9);
    const double before = esp.PixelsPerChannel();
    Wheel(at, 0);
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), before);
}

TEST_F(EspInput, DragInTheAxisStripZoomsAwayFromTheCursor)
{
    const int cursor = XOf(5.0);
    DoubleClick(QPoint(cursor, AxisY()));
    const int chAtCursor = esp.PixelToChannel(cursor);
    const double p = esp.PixelsPerChannel();
    Drag(QPoint(cursor + 100, AxisY()), QPoint(cursor + 200, AxisY()), 4);
    EXPECT_GT(esp.PixelsPerChannel(), 1.7 * p);
    EXPECT_NEAR(esp.PixelToChannel(cursor), chAtCursor, 2);
    const double stretched = esp.PixelsPerChannel();
    Drag(QPoint(cursor + 200, AxisY()), QPoint(cursor + 100, AxisY()), 4);
    EXPECT_LT(esp.PixelsPerChannel(), stretched);
}

TEST_F(EspInput, DragOnThePlotPansAndZoomsY)
{
    esp.SetXScale(4.0);
    esp.SetFirstChannel(600);
    const double s = esp.YScale();
    const QPoint from(plot.left + 400, plot.top + 200);
    Drag(from, from + QPoint(-200, 0));
    EXPECT_NEAR(esp.FirstChannel(), 650, 2);
    EXPECT_DOUBLE_EQ(esp.YScale(), s);
    Drag(from, from + QPoint(0, -40));  // upwards: stretch Y
    EXPECT_GT(esp.YScale(), s);
}

TEST_F(EspInput, RegionPickingBoundsAndDeletion)
{
    esp.AddRoi(QStringLiteral("Fe"), 6.2, 6.6);
    esp.AddRoi(QStringLiteral("Cu"), 7.85, 8.25);
    esp.UpdatePositions();
    const int feX = XOf(6.3);
    // Above the bar by more than a tenth: nothing selected.
    DoubleClick(QPoint(feX, plot.top + 5));
    EXPECT_EQ(esp.SelectedRoi(), -1);
    EXPECT_EQ(Delivered().front(), std::make_pair(std::string("tqSelectedRoiChangedMsg"), -1));
    // On the bar: the region under the click.
    DoubleClick(QPoint(feX, plot.bottom - 3));
    EXPECT_EQ(esp.SelectedRoi(), 0);
    EXPECT_EQ(Delivered().front(), std::make_pair(std::string("tqSelectedRoiChangedMsg"), 0));

    // The lower bound of the selected region, within 5 pixels from inside.
    const int lower = esp.Rois()[0].lowerPixel;
    Hover(QPoint(lower + 2, plot.bottom - 3));
    EXPECT_EQ(esp.HoverLabel(), QStringLiteral("LBound of Fe"));
    const int lowerBefore = esp.Rois()[0].lowerChannel;
    Drag(QPoint(lower + 2, plot.bottom - 3), QPoint(lower - 28, plot.bottom - 3), 3);
    EXPECT_LT(esp.Rois()[0].lowerChannel, lowerBefore - 20);
    EXPECT_EQ(Delivered().back(), std::make_pair(std::string("tqEspRoiListChangedMsg"), 0));
    // The other region's bound is no handle: it is not selected.
    Hover(QPoint(esp.Rois()[1].lowerPixel + 1, plot.bottom - 3));
    EXPECT_TRUE(esp.HoverLabel().isEmpty());

    // The body of the selected region shows its label and is deleted with Delete.
    Hover(QPoint(XOf(6.4), plot.bottom - 3));
    EXPECT_TRUE(esp.HoverLabel().startsWith(QStringLiteral("Fe "))) << esp.HoverLabel().toStdString();
    QTest::keyClick(&esp, Qt::Key_Delete);
    ASSERT_EQ(esp.Rois().size(), 1u);
    EXPECT_EQ(esp.Rois()[0].name, QStringLiteral("Cu"));
    EXPECT_EQ(esp.SelectedRoi(), -1);
    const auto messages = Delivered();
    EXPECT_NE(std::find(messages.begin(), messages.end(), std::make_pair(std::string("tqEspRoiDeleteMsg"), 0)),
              messages.end());
    // Nothing stale is dragged afterwards.
    Drag(QPoint(XOf(6.4), plot.bottom - 3), QPoint(XOf(6.0), plot.bottom - 3), 3);
    EXPECT_EQ(esp.Rois().size(), 1u);
}

TEST_F(EspInput, RemovingAllRegionsClearsHoverAndAnnounces)
{
    esp.AddRoi(QStringLiteral("Fe"), 6.2, 6.6);
    esp.UpdatePositions();
    DoubleClick(QPoint(XOf(6.3), plot.bottom - 3));
    Hover(QPoint(esp.Rois()[0].upperPixel - 1, plot.bottom - 3));
    EXPECT_EQ(esp.HoverLabel(), QStringLiteral("RBound of Fe"));
    Delivered();
    esp.RunCommand(CEsp::IdRemoveAllRois);
    EXPECT_TRUE(esp.Rois().empty());
    EXPECT_TRUE(esp.HoverLabel().isEmpty());
    const auto messages = Delivered();
    EXPECT_EQ(messages, (std::vector<std::pair<std::string, int>>{{"tqEspRoiListChangedMsg", 0}, {"tqEspRoiDeleteMsg", 0}}));
    Drag(QPoint(XOf(6.6), plot.bottom - 3), QPoint(XOf(6.0), plot.bottom - 3), 3);  // no stale bound
    EXPECT_TRUE(esp.Rois().empty());
}

TEST_F(EspInput, KlmMarkersAddDragToggleAndDelete)
{
    // "Добавить K-series" at Fe Ka.
    Send(QEvent::MouseButtonPress, QPoint(XOf(6.40), plot.top + 50), Qt::RightButton, Qt::RightButton);
    esp.RunCommand(CEsp::IdKlmAddK);
    ASSERT_EQ(esp.KlmMarkers().size(), 1u);
    EXPECT_EQ(esp.KlmMarkers()[0].m_nZ, 26);
    EXPECT_EQ(Delivered(), (std::vector<std::pair<std::string, int>>{{"tqSetCurrentKLMElementMsg", 26}}));
    // "Добавить auto" at Cu Kb (8.90 keV) finds copper by its Kb1.
    Send(QEvent::MouseButtonPress, QPoint(XOf(8.905), plot.top + 50), Qt::RightButton, Qt::RightButton);
    esp.RunCommand(CEsp::IdKlmAddAuto);
    ASSERT_EQ(esp.KlmMarkers().size(), 2u);
    EXPECT_EQ(esp.KlmMarkers()[1].m_nZ, 29);
    // A right click in the margin names no energy and adds nothing.
    Send(QEvent::MouseButtonPress, QPoint(2, plot.top + 50), Qt::RightButton, Qt::RightButton);
    esp.RunCommand(CEsp::IdKlmAddK);
    EXPECT_EQ(esp.KlmMarkers().size(), 2u);

    // Hover the Fe Ka1 line and drag it to Cu Ka: the marker becomes copper.
    const int feKa = esp.KlmMarkers()[0].m_nLineX[0];
    Hover(QPoint(feKa, esp.Baseline() - 5));
    EXPECT_EQ(esp.HoverLabel(), QStringLiteral("Fe:Ka1"));
    Delivered();
    Drag(QPoint(feKa, esp.Baseline() - 5), QPoint(XOf(8.05), esp.Baseline() - 5), 6);
    EXPECT_EQ(esp.KlmMarkers()[0].m_nZ, 29);
    const auto drags = Delivered();
    ASSERT_FALSE(drags.empty());
    EXPECT_EQ(drags.back(), std::make_pair(std::string("tqSetCurrentKLMElementMsg"), 29));

    // Toggling an element of another marker removes it; of the current marker adds a second.
    esp.ToggleKlmElement(QStringLiteral("Cu"));
    EXPECT_EQ(esp.KlmMarkers().size(), 1u);

    // The registered message sets the current marker's element.
    const auto entries = BusReceivers::Snapshot("tqSetCurrentKLMMsg");
    ASSERT_EQ(entries.size(), 1u);
    BusReceivers::Run(entries, 74, 0);
    EXPECT_EQ(esp.KlmMarkers()[esp.CurrentKlm()].m_strSymbol, "W");

    // Delete removes the hovered line's marker.
    esp.grab();
    Hover(QPoint(esp.KlmMarkers()[0].m_nLineX[5], esp.Baseline() - 3));
    ASSERT_FALSE(esp.HoverLabel().isEmpty());
    QTest::keyClick(&esp, Qt::Key_Delete);
    EXPECT_TRUE(esp.KlmMarkers().empty());
}

TEST_F(EspInput, MSeriesWhereNoElementHasOneLeavesAnEmptyMarker)
{
    // Far below every M line: the search over Ma only still finds the nearest, so aim above all.
    Send(QEvent::MouseButtonPress, QPoint(XOf(19.5), plot.top + 50), Qt::RightButton, Qt::RightButton);
    esp.RunCommand(CEsp::IdKlmAddM);
    ASSERT_EQ(esp.KlmMarkers().size(), 1u);
    EXPECT_GE(esp.KlmMarkers()[0].m_nZ, 0);
    EXPECT_EQ(esp.FindNearestElement(5.0, 24, 30), 0);
    EXPECT_EQ(esp.FindNearestElement(5.0, -1, 3), 0);
}

TEST_F(EspInput, KeysOfTheDisplay)
{
    QTest::keyClick(&esp, Qt::Key_B);
    EXPECT_TRUE(esp.IsBipolar());
    QTest::keyClick(&esp, Qt::Key_B);
    EXPECT_FALSE(esp.IsBipolar());
    QTest::keyClick(&esp, Qt::Key_L);
    EXPECT_TRUE(esp.IsLogarithmic());
    QTest::keyClick(&esp, Qt::Key_L);
    EXPECT_FALSE(esp.IsLogarithmic());

    const double fit = esp.PixelsPerChannel();
    QTest::keyClick(&esp, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), fit * 2.0);
    QTest::keyClick(&esp, Qt::Key_Asterisk, Qt::KeypadModifier);
    QTest::keyClick(&esp, Qt::Key_Slash, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), fit * 2.0);
    esp.SetFirstChannel(300);
    QTest::keyClick(&esp, Qt::Key_X);
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), fit);
    EXPECT_EQ(esp.FirstChannel(), 0);

    const double s = esp.YScale();
    esp.SetYScale(s * 3.0);
    QTest::keyClick(&esp, Qt::Key_Y);
    EXPECT_DOUBLE_EQ(esp.YScale(), s);

    esp.SetXScale(fit * 4.0);
    esp.SetYScale(s / 4.0);
    QTest::keyClick(&esp, Qt::Key_0);  // the main-row 0 is not the keypad's
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), fit * 4.0);
    QTest::keyClick(&esp, Qt::Key_0, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), fit);
    EXPECT_DOUBLE_EQ(esp.YScale(), s);

    // Ctrl+C in the Latin and in the Cyrillic layout, and Ctrl+Insert.
    for (int key : {int(Qt::Key_C), 0x0421, int(Qt::Key_Insert)}) {
        QApplication::clipboard()->clear();
        ScriptedPrompt prompt({false});
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(&esp, &press);
        EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(1280, 640)) << key;
    }
}

TEST_F(EspInput, KeyLSwitchesTheScaleFittedAsTheMenuDoes)
{
    double m = 0.0;
    for (double v : esp.WorkingValues())
        m = std::max(m, v);
    // A scale switched without a fit leaves a linear peak a few pixels high on the logarithmic one.
    QTest::keyClick(&esp, Qt::Key_L);
    ASSERT_TRUE(esp.IsLogarithmic());
    EXPECT_NEAR(esp.Baseline() - esp.ValueToY(m), 0.9 * plot.Height(), 1.5);
    const double keyScale = esp.YScale();
    QTest::keyClick(&esp, Qt::Key_L);
    ASSERT_FALSE(esp.IsLogarithmic());
    EXPECT_NEAR(esp.Baseline() - esp.ValueToY(m), 0.9 * plot.Height(), 1.5);
    esp.RunCommand(CEsp::IdLogarithmic);
    EXPECT_DOUBLE_EQ(esp.YScale(), keyScale);
}

TEST_F(EspInput, AModeBroughtForwardIsFittedLikeAnArrivedOne)
{
    // Mode 2 measured at a higher voltage: forty times the counts of mode 1, which was on show when the
    // set arrived.
    std::vector<double> high = SyntheticSpectrum();
    for (double& x : high)
        x *= 40.0;
    esp.SetSpectrumCount(2);
    esp.SetSpectrum(1, 2048, high.data(), 0.0, 0.01, 0.0, QStringLiteral("Образец 2"));
    esp.SelectMode(0);
    esp.FitArrivedSpectrum();
    const double first = esp.YScale();
    auto peakHeight = [&] {
        double m = 0.0;
        for (double x : esp.WorkingValues())
            m = std::max(m, x);
        return esp.Baseline() - esp.ValueToY(m);
    };
    ASSERT_NE(esp.TabStrip(), nullptr);
    esp.TabStrip()->setCurrentIndex(1);
    ASSERT_EQ(esp.GetCurrentMode(), 1);
    EXPECT_NEAR(peakHeight(), 0.45 * plot.Height(), 1.5);
    EXPECT_LT(esp.YScale(), first);
    // Back on mode 1, a peak a fortieth as high is fitted again rather than left a few pixels tall.
    esp.TabStrip()->setCurrentIndex(0);
    EXPECT_NEAR(peakHeight(), 0.45 * plot.Height(), 1.5);

    // The operator's own scale stays whatever mode is on show.
    esp.RunCommand(CEsp::IdCompressY);
    const double own = esp.YScale();
    esp.TabStrip()->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(esp.YScale(), own);
}

TEST_F(EspInput, ArrivingSpectraAreFittedUntilTheOperatorZoomsY)
{
    const std::vector<double> s = SyntheticSpectrum();
    auto arrive = [&](double factor) {
        std::vector<double> v = s;
        for (double& x : v)
            x *= factor;
        esp.SetSpectrum(0, 2048, v.data(), 0.0, 0.01, 0.0, QStringLiteral("Образец 1"));
        esp.FitArrivedSpectrum();
        double m = 0.0;
        for (double x : esp.WorkingValues())
            m = std::max(m, x);
        return esp.Baseline() - esp.ValueToY(m);  // the peak's height in pixels
    };
    // Forty times the counts: the fitted peak stands inside the plot, not cut flat at its top.
    EXPECT_NEAR(arrive(40.0), 0.45 * plot.Height(), 1.5);
    // A peak that still fits keeps the scale, so a growing spectrum does not jump at every update.
    const double s40 = esp.YScale();
    arrive(60.0);
    EXPECT_DOUBLE_EQ(esp.YScale(), s40);

    // Dragged up on the plot: the operator's own Y scale stays over later arrivals.
    Drag(QPoint(XOf(3.0), plot.top + 200), QPoint(XOf(3.0), plot.top + 150));
    const double own = esp.YScale();
    ASSERT_GT(own, s40);
    EXPECT_TRUE(esp.IsOperatorYScale());
    arrive(500.0);
    EXPECT_DOUBLE_EQ(esp.YScale(), own);
    esp.RunCommand(CEsp::IdCompressY);
    EXPECT_TRUE(esp.IsOperatorYScale());
    // Asking for the fit hands the scale back to the arrivals.
    QTest::keyClick(&esp, Qt::Key_Y);
    EXPECT_FALSE(esp.IsOperatorYScale());
    EXPECT_NEAR(arrive(5000.0), 0.45 * plot.Height(), 1.5);
}

TEST_F(EspInput, MenuCommandsRunThroughTheirIds)
{
    // Contour commands.
    esp.SetSpectrumName(0, QStringLiteral("Образец 1"));
    esp.RunCommand(CEsp::IdCopySpectrumToOverlay);
    EXPECT_EQ(esp.GetOverlayCount(), 1);
    EXPECT_EQ(esp.Caption(), QStringLiteral("Образец 1 / Образец 1"));
    esp.RunCommand(CEsp::IdHideOverlay);
    EXPECT_EQ(esp.GetOverlayCount(), 0);
    esp.UpdateMenu();
    auto action = [&](int id) {
        for (QAction* a : esp.ContextMenu()->findChildren<QAction*>())
            if (a->data().toInt() == id)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_FALSE(action(CEsp::IdDelete)->isEnabled());
    esp.RunCommand(CEsp::IdShowOverlay);
    EXPECT_EQ(esp.GetOverlayCount(), 1);
    esp.UpdateMenu();
    EXPECT_TRUE(action(CEsp::IdDelete)->isEnabled());
    esp.RunCommand(CEsp::IdSwapSpectrumOverlay);
    EXPECT_EQ(Delivered(), (std::vector<std::pair<std::string, int>>{{"tqCopySpectrumOverlayMsg", 0},
                                                                     {"tqSwapSpectrumOverlayMsg", 0}}));

    // Scale commands, through the menu's own actions.
    const double p = esp.PixelsPerChannel();
    const double s = esp.YScale();
    action(CEsp::IdStretchX)->trigger();
    action(CEsp::IdStretchY)->trigger();
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), 2.0 * p);
    EXPECT_DOUBLE_EQ(esp.YScale(), 2.0 * s);
    esp.RunCommand(CEsp::IdCompressX);
    esp.RunCommand(CEsp::IdCompressY);
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), p);
    EXPECT_DOUBLE_EQ(esp.YScale(), s);
    esp.RunCommand(CEsp::IdStretchX);
    esp.RunCommand(CEsp::IdAutoScaleX);
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), p);

    // Flags and their check marks.
    esp.RunCommand(CEsp::IdLogarithmic);
    esp.RunCommand(CEsp::IdEnergyReadout);
    esp.UpdateMenu();
    EXPECT_TRUE(action(CEsp::IdLogarithmic)->isChecked());
    EXPECT_FALSE(action(CEsp::IdEnergyReadout)->isChecked());
    EXPECT_FALSE(action(CEsp::IdBipolar)->isChecked());

    // The owner's operations and the measurement-mode broadcasts (to the shell only).
    esp.RunCommand(CEsp::IdSubtractOverlay);
    esp.RunCommand(CEsp::IdAddOverlay);
    esp.RunCommand(CEsp::IdAttachOverlay);
    esp.RunCommand(CEsp::IdDeleteMode);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"SubtractOverlay", "AddOverlay", "AttachOverlay", "DeleteMode 0"}));
    shellSeen.DeliverPosted();
    toShell.clear();
    esp.RunCommand(CEsp::IdConditionsFromSpectrum);
    esp.RunCommand(CEsp::IdConditionsToSpectrum);
    shellSeen.DeliverPosted();
    EXPECT_EQ(toShell, (std::vector<std::pair<std::string, int>>{{"tqCopySpectrumConditionMsg", 1},
                                                                {"tqCopySpectrumConditionMsg", 2}}));
    EXPECT_TRUE(Delivered().empty());  // not to tqMath

    ScriptedPrompt prompt;
    esp.RunCommand(CEsp::IdAddRoiHint);
    EXPECT_EQ(prompt.Notices(), std::vector<std::string>{"Для того чтобы добавить ROI, пользуйтесь таблицей элементов."});
}

TEST_F(EspInput, ReadoutFollowsTheMouse)
{
    const QPoint at(XOf(6.40), esp.ValueToY(50.0));
    Hover(at);
    const QStringList energyOn = esp.Readout().trimmed().split(QStringLiteral(", "));
    ASSERT_EQ(energyOn.size(), 2) << esp.Readout().toStdString();
    EXPECT_NEAR(energyOn[0].toDouble(), 6.40, 0.03);
    // The row holding 50 counts reads back within one pixel's worth of counts; how many counts a
    // pixel is worth follows the plot height, which follows the font.
    EXPECT_NEAR(energyOn[1].toDouble(), 50.0, 1.0 / esp.YScale() + 0.05);
    EXPECT_EQ(energyOn[1], QString::asprintf("%4.1f", esp.YToValue(at.y())).trimmed());
    EXPECT_EQ(energyOn[0], QString::asprintf("%4.3f", esp.ChannelToEnergy(esp.PixelToChannel(at.x()))));
    esp.RunCommand(CEsp::IdEnergyReadout);
    Hover(QPoint(at.x(), esp.ValueToY(0.5)));
    EXPECT_TRUE(esp.Readout().startsWith(QString::asprintf("%5d, ", esp.PixelToChannel(at.x()))))
        << esp.Readout().toStdString();
    EXPECT_TRUE(esp.Readout().contains(QLatin1Char('.')));  // a decimal point whatever the locale
}

class EspNormalise : public EspInput {
protected:
    void SetUp() override
    {
        EspInput::SetUp();
        esp.SetOverlayCount(1);
        std::vector<double> half = SyntheticSpectrum();
        for (double& v : half)
            v /= 2.0;
        ASSERT_TRUE(esp.SetOverlay(0, 2048, half.data(), 0.0, 0.01, 0.0, QStringLiteral("half")));
        Send(QEvent::MouseButtonPress, QPoint(XOf(6.40), plot.top + 50), Qt::RightButton, Qt::RightButton);
    }
};

TEST_F(EspNormalise, PeakAndPointScaleTheContourToTheSpectrum)
{
    esp.RunCommand(CEsp::IdNormalisePeak);
    EXPECT_NEAR(owner.factor, 2.0, 1e-9);
    owner.factor = 0.0;
    esp.RunCommand(CEsp::IdNormalisePoint);
    EXPECT_NEAR(owner.factor, 2.0, 1e-9);

    // Modes that differ: asked, and stopped on No.
    owner.modesEqual = false;
    owner.factor = 0.0;
    ScriptedPrompt prompt({false, true});
    esp.RunCommand(CEsp::IdNormalisePeak);
    EXPECT_EQ(owner.factor, 0.0);
    esp.RunCommand(CEsp::IdNormalisePeak);
    EXPECT_NEAR(owner.factor, 2.0, 1e-9);
    EXPECT_EQ(prompt.Questions().size(), 2u);
}

TEST_F(EspNormalise, ZeroIntensitiesAndMissingModesAreRefused)
{
    ScriptedPrompt prompt;
    const std::vector<double> zeros(2048, 0.0);
    ASSERT_TRUE(esp.SetOverlay(0, 2048, zeros.data(), 0.0, 0.01, 0.0, QStringLiteral("zero")));
    esp.RunCommand(CEsp::IdNormalisePeak);
    esp.RunCommand(CEsp::IdNormalisePoint);
    esp.SetOverlayCount(0);
    esp.RunCommand(CEsp::IdNormalisePoint);
    EXPECT_EQ(prompt.Notices(), (std::vector<std::string>{"Интенсивность пика контура равна 0.",
                                                          "Интенсивность контура в точке равна 0.",
                                                          "Число режимов контура равно 0."}));
    EXPECT_EQ(owner.factor, 0.0);
}

TEST_F(EspInput, PointMarkerLabelIsEditedOnDoubleClick)
{
    CGraphMarker marker;
    marker.m_dX = 6.405;
    marker.m_dY = 200.0;
    marker.m_sLabel = QStringLiteral("пик");
    esp.PointMarkers().push_back(marker);
    esp.UpdatePositions();
    const QPoint at(esp.PointMarkers()[0].m_nPixelX, esp.PointMarkers()[0].m_nPixelY);
    Hover(at);
    EXPECT_EQ(esp.HoverLabel(), QStringLiteral("пик"));
    DoubleClick(at);
    ASSERT_NE(esp.LabelEditor(), nullptr);
    EXPECT_EQ(esp.LabelEditor()->selectedText(), QStringLiteral("пик"));
    esp.LabelEditor()->setText(QStringLiteral("Fe Ka"));
    Send(QEvent::MouseButtonPress, at + QPoint(100, 0), Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, at + QPoint(100, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(esp.LabelEditor(), nullptr);
    EXPECT_EQ(esp.PointMarkers()[0].m_sLabel, QStringLiteral("Fe Ka"));
}

TEST_F(EspInput, HoverHitTestsDoNotWrapAtHighZoom)
{
    esp.ToggleKlmElement(QStringLiteral("U"));  // lines up to 98 keV: far beyond the plot at 25 px/channel
    esp.SetXScale(25.0);
    esp.SetFirstChannel(0);
    esp.grab();
    Hover(QPoint(plot.left + 300, esp.Baseline() - 3));
    EXPECT_TRUE(esp.HoverLabel().isEmpty()) << esp.HoverLabel().toStdString();
}

} // namespace
