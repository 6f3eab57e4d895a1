#include "ShellFixture.h"

#include "shell/CAnalyzeSplitterFrame.h"
#include "shell/CCmdUI.h"
#include "shell/CCommandMap.h"
#include "shell/CDocTemplate.h"
#include "shell/CTellarixDoc.h"
#include "shell/CView.h"
#include "shell/CommandIds.h"

#include <QMdiArea>
#include <QSplitter>

namespace {

// A view that records the commands it sees and handles the ids it is given.
class RecordingView : public CView {
public:
    explicit RecordingView(QList<int> handles, QWidget* parent = nullptr) : CView(parent), m_handles(std::move(handles)) {}
    bool OnCommand(int id) override
    {
        seen.append(id);
        return m_handles.contains(id);
    }
    bool OnUpdateCommand(int id, CCmdUI&) override { return m_handles.contains(id); }
    QList<int> seen;

private:
    QList<int> m_handles;
};

class AnalysisFrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        area.resize(800, 600);
        tmpl = new CDocTemplate(
            ShellTemplate::Analysis, QStringLiteral("\nАнализ\nАнализ\n\n\nTellarix.Document\nTellar Document"),
            [this] {
                return new CAnalyzeSplitterFrame(
                    [this](QWidget* p) { return lower = new RecordingView({40000, 32771, 32900, 32970}, p); });
            },
            [this](QWidget* p) { return upper = new RecordingView({}, p); }, &area);
        doc = tmpl->OpenDocumentFile(&area);
        frame = qobject_cast<CAnalyzeSplitterFrame*>(area.subWindowList().value(0));
    }
    QMdiArea area;
    CDocTemplate* tmpl = nullptr;
    CTellarixDoc* doc = nullptr;
    CAnalyzeSplitterFrame* frame = nullptr;
    RecordingView* upper = nullptr;
    RecordingView* lower = nullptr;
};

// One declaration serves every id it is given, its rule decides both the item's state and whether the
// command runs, and an id not declared is left to the next object on the route.
TEST(CommandMap, OneDeclarationRunsAndDescribesEachOfItsIds)
{
    CCommandMap map;
    int runs = 0;
    bool usable = true;
    bool on = false;
    map.Add({100, 200}, [&] { ++runs; }, [&](CCmdUI& ui) {
        ui.Enable(usable);
        ui.SetCheck(on);
    });
    map.Add(300, [&] { runs += 10; });

    struct Case {
        int id;
        bool usable, on;
        bool known, enabled, checked;
        int runsAfter;
    };
    for (const Case& c : {Case{100, true, false, true, true, false, 1}, Case{200, true, true, true, true, true, 2},
                          Case{200, false, true, true, false, true, 2}, Case{300, false, false, true, true, false, 12},
                          Case{400, true, false, false, true, false, 12}}) {
        SCOPED_TRACE(c.id);
        usable = c.usable;
        on = c.on;
        CCmdUI ui;
        EXPECT_EQ(map.Update(c.id, ui), c.known);
        EXPECT_EQ(ui.IsEnabled(), c.enabled);
        EXPECT_EQ(ui.IsChecked(), c.checked);
        EXPECT_EQ(map.Run(c.id), c.known);
        EXPECT_EQ(runs, c.runsAfter);
    }
}

TEST_F(AnalysisFrameFixture, CommandsOfTheRangeReachBothPanesAfterTheCurrentMessage)
{
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(doc->GetTitle(), QStringLiteral("Анализ1"));
    EXPECT_EQ(doc->Views(), (QList<CView*>{upper, lower}));
    EXPECT_EQ(frame->GetActiveView(), lower);
    EXPECT_EQ(frame->Splitter()->orientation(), Qt::Vertical);

    for (int id : {32771, 32900, 32970}) {
        upper->seen.clear();
        lower->seen.clear();
        EXPECT_TRUE(frame->OnCommand(id));
        EXPECT_TRUE(upper->seen.isEmpty()) << "posted, not called";
        QCoreApplication::processEvents();
        EXPECT_EQ(upper->seen, QList<int>{id});
        EXPECT_EQ(lower->seen, QList<int>{id});
    }
}

TEST_F(AnalysisFrameFixture, CommandsOfTheRangeThatNoPaneTakesGoOnToTheMainFrame)
{
    upper->seen.clear();
    lower->seen.clear();
    EXPECT_FALSE(frame->OnCommand(32961));
    QCoreApplication::processEvents();
    EXPECT_TRUE(upper->seen.isEmpty());
    EXPECT_TRUE(lower->seen.isEmpty());
}

TEST_F(AnalysisFrameFixture, CommandsOutsideTheRangeGoTheUsualWayToTheActiveView)
{
    for (int id : {32770, 32971, 40000}) {
        upper->seen.clear();
        lower->seen.clear();
        EXPECT_EQ(frame->OnCommand(id), id == 40000);
        QCoreApplication::processEvents();
        EXPECT_TRUE(upper->seen.isEmpty());
        EXPECT_EQ(lower->seen, QList<int>{id});
    }
}

TEST_F(AnalysisFrameFixture, CloseBoxDoesNothing)
{
    EXPECT_FALSE(frame->close());
    QCoreApplication::processEvents();
    EXPECT_EQ(area.subWindowList().size(), 1);
}

TEST_F(AnalysisFrameFixture, SecondDocumentIsNumberedOnAndItsFrameOwnsIt)
{
    CTellarixDoc* second = tmpl->OpenDocumentFile(&area);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetTitle(), QStringLiteral("Анализ2"));
    EXPECT_EQ(tmpl->GetFirstDoc(), doc);
}

TEST_F(ShellFixture, RunCommandGoesToActiveChildThenFrameThenApplication)
{
    Start();
    // The About box belongs to the application: not handled by the views or the frame.
    EXPECT_FALSE(frame()->OnCommand(ShellCmd::AppAbout));
    EXPECT_TRUE(app->OnCommand(ShellCmd::ViewResult));
    // An id nobody has is reported unhandled.
    EXPECT_FALSE(frame()->runCommand(12345));
    // The frame's own: the spinner flag flips each time.
    EXPECT_TRUE(frame()->IsSpinnerEnabled());
    EXPECT_TRUE(frame()->runCommand(ShellCmd::SpinnerToggle));
    EXPECT_FALSE(frame()->IsSpinnerEnabled());
    EXPECT_TRUE(frame()->runCommand(ShellCmd::SpinnerToggle));
    EXPECT_TRUE(frame()->IsSpinnerEnabled());
    const auto got = Delivered();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], Received("tqSetSpinerEnableMsg", 0, 0));
    EXPECT_EQ(got.back(), Received("tqSetSpinerEnableMsg", 1, 0));
}

TEST_F(ShellFixture, HelpCommandsAreDisabledAndNewOpenAreNotOffered)
{
    Start();
    for (int id : {ShellCmd::HelpFinder, ShellCmd::Help, ShellCmd::HelpIndex, ShellCmd::ContextHelp}) {
        ASSERT_NE(frame()->Action(id), nullptr) << id;
        EXPECT_FALSE(frame()->Action(id)->isEnabled()) << id;
    }
    EXPECT_EQ(frame()->Action(57600), nullptr);
    EXPECT_EQ(frame()->Action(57601), nullptr);
}

} // namespace
