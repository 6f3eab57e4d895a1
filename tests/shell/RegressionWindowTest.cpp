#include "ShellFixture.h"

#include "shell/CommandIds.h"
#include "windows/CRegressionCoeffView.h"
#include "windows/CRegressionSplitterFrame.h"

#include <QSplitter>

namespace {

class RegressionWindowTest : public ShellFixture {};

// The standing Regression window is the splitter of the coefficient and graphic views; the menu's and
// the toolbar's "Вычислить" reach the coefficient view through it and ask tqMath after the question.
TEST_F(RegressionWindowTest, ToolbarAndMenuCalculateThroughTheRegressionWindow)
{
    int requests = 0;
    server.Handle("tqCalcRegressionCoeffMsg", [&requests](std::int32_t, std::int32_t) { return ++requests, 0; });
    Start();
    frame()->runCommand(ShellCmd::ViewRegression);
    auto* regression = qobject_cast<CRegressionSplitterFrame*>(frame()->ActiveChild());
    ASSERT_NE(regression, nullptr);
    ASSERT_NE(qobject_cast<CRegressionCoeffView*>(regression->Splitter()->widget(0)), nullptr);

    prompt.Answer(true);
    prompt.Answer(false);
    EXPECT_TRUE(frame()->runCommand(CRegressionCoeffView::kAskCoefficients));
    EXPECT_TRUE(frame()->runCommand(CRegressionCoeffView::kAskCoefficientsToolbar));
    server.DeliverPosted();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(prompt.Questions(), (std::vector<std::string>{"Вычислить коеффициенты?", "Вычислить коеффициенты?"}));

    regression->close();
    EXPECT_TRUE(regression->isVisible());
}

} // namespace
