// The Analysis window end to end: the real Tellarix and tqMath with the simulated device program beside
// them, on a temporary data folder.
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/SharedFileNames.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CommandIds.h"
#include "support/ShellRun.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class AnalysisProcessTest : public ShellRun {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(CopyPrograms({"Tellarix", "tqMath", "tqDevice"})); }

    void StartShell(const QString& script, const QString& sample)
    {
        QProcessEnvironment env = ShellEnvironment(script);
        env.insert("TQDEVICE_SPEED", "100");
        env.insert("TQDEVICE_SEED", "3");
        env.insert("TQDEVICE_SAMPLE", sample);
        ASSERT_NO_FATAL_FAILURE(ShellRun::StartShell(env));
    }

};

}  // namespace

TEST_F(AnalysisProcessTest, BrassPeakSearchListsCopperZincAndLead)
{
    // One mode at 40 kV: the K lines of copper and zinc and the L lines of lead. 50 uA keeps the
    // detector near 30 % dead time; at 200 uA the device counts at 90 % dead, and the sum-peak
    // correction, scaled by the dead time, takes the lead lines away with the pile-up.
    WriteMethod({40}, 50, 100);
    const QString picture = dir.filePath(QStringLiteral("analysis_brass.png"));
    // The search's answer ends with the regions of the new list.
    StartShell(QStringLiteral("yes;cmd %1;running;idle;cmd %2;yes;cmd %3;msg tqCalcEnergyCalibrChangedRoiMsg;elements;"
                              "resize 1700 900;shot %4")
                   .arg(ShellCmd::Start)
                   .arg(ShellCmd::ViewAnalysis)
                   .arg(ShellCmd::Search)
                   .arg(picture),
               QStringLiteral("Cu=60;Zn=38;Pb=2"));
    ASSERT_TRUE(WaitForScript(120000, 60000)) << output.toStdString();
    EXPECT_FALSE(output.contains("timed out")) << output.toStdString();

    // The list the Analysis window shows after the server's search.
    QStringList shown = Printed(QStringLiteral("elements")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const char* symbol : {"Cu", "Zn", "Pb"})
        EXPECT_TRUE(shown.contains(QLatin1String(symbol))) << symbol << " in " << output.toStdString();
    std::printf("elements found in brass: %s\n", qPrintable(shown.join(QLatin1Char(';'))));
    // The Compton peak of the rhodium anode's Ka lies on Ru Ka: it is scatter, not ruthenium.
    EXPECT_FALSE(shown.contains(QLatin1String("Ru"))) << qPrintable(shown.join(QLatin1Char(';')));

    CFileArray<CElementItem> elements;
    elements.SetName(SharedFileNames::kElementArray);
    ASSERT_EQ(elements.Load(), IoStatus::Ok);
    QStringList stored;
    for (int i = 0; i < elements.GetSize(); ++i)
        stored << QString::fromStdString(elements[i].GetSymbol());
    // The server writes in the order it found them; the window shows them by atomic number.
    stored.sort();
    shown.sort();
    EXPECT_EQ(stored, shown);

    EXPECT_EQ(Printed(QStringLiteral("shot %1").arg(picture)), QString());
    const QImage image(picture);
    EXPECT_GT(image.width(), 400);
    EXPECT_TRUE(KeepArtefact(picture, QStringLiteral("shell/analysis_brass.png")));
}
