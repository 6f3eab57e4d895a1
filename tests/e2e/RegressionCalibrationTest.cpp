// A regression method calibrated end to end: the real Tellarix with the real tqMath and the simulated
// device measures five brass standards of known copper and zinc content into the spectrum archive;
// the Regression window asks tqMath for the standards' intensities and the regression coefficients;
// then a check sample is measured and its concentrations come from the fitted regression.
#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CFileMatrixArchive.h"
#include "exchange/CMethodItem.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/CTaskItem.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "shell/CommandIds.h"
#include "support/ShellRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Sample {
    std::string name;
    double cu;  // mass percent
    double zn;
};

const std::vector<Sample> kStandards = {
    {"BRASS55", 55.0, 45.0}, {"BRASS60", 60.0, 40.0}, {"BRASS65", 65.0, 35.0},
    {"BRASS70", 70.0, 30.0}, {"BRASS75", 75.0, 25.0},
};
const Sample kCheck{"CHECK", 67.5, 32.5};
constexpr const char* kMethod = "BRASS";

class RegressionCalibrationTest : public ShellRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CopyPrograms({"Tellarix", "tqMath", "tqDevice"}));
        WriteConfig();
        // One mode that excites both K lines; the method is the current, unnamed one.
        WriteMethod({40}, 200, 100, 2);
        WriteElements();
    }

    // The device program starts with the shell.
    static void WriteConfig()
    {
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        config.SetSize(1);
        config[0].m_workOnline = 1;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
    }

    static void WriteElements()
    {
        CFileArray<CElementItem> elements;
        elements.SetName(SharedFileNames::kElementArray);
        elements.SetSize(2);
        // Peak regions around Cu Ka (8.05 keV) and Zn Ka (8.64 keV), as the element grid sets them.
        elements[0].SetSymbol("Cu");
        elements[0].m_dLeftEdge = 7.85, elements[0].m_dRightEdge = 8.25;
        elements[1].SetSymbol("Zn");
        elements[1].m_dLeftEdge = 8.45, elements[1].m_dRightEdge = 8.85;
        ASSERT_EQ(elements.Save(), IoStatus::Ok);
    }

    static void WriteTask(const Sample& sample, bool storeSpectrum)
    {
        CFileArray<CTaskItem> tasks;
        tasks.SetName(SharedFileNames::kTaskFileArray);
        tasks.SetSize(1);
        tasks[0].SetSampleName(sample.name);
        tasks[0].m_nPosition = 1;
        tasks[0].m_nRepeat = 1;
        tasks[0].m_bStoreSpectrum = storeSpectrum ? 1 : 0;
        tasks[0].m_bStoreResult = storeSpectrum ? 0 : 1;
        ASSERT_EQ(tasks.Save(), IoStatus::Ok);
    }

    // The standards as the operator types them into the standards table: names and table
    // concentrations (intensities follow from tqMath).
    static void WriteStandards()
    {
        CFileArray<CStandardItem> names;
        names.SetName(SharedFileNames::kStandardArray);
        names.SetSize(static_cast<int>(kStandards.size()));
        CFileMatrix<CStandardMatrixItem> matrix;
        matrix.SetName(SharedFileNames::kStandardMatrix);
        matrix.SetSize(2, static_cast<int>(kStandards.size()));
        for (int k = 0; k < static_cast<int>(kStandards.size()); ++k) {
            names[k].SetName(kStandards[k].name);
            matrix(0, k).m_dConcentration = kStandards[k].cu;
            matrix(1, k).m_dConcentration = kStandards[k].zn;
        }
        ASSERT_EQ(names.Save(), IoStatus::Ok);
        ASSERT_EQ(matrix.Save(), IoStatus::Ok);
        // A new coefficient set: a free and an own linear term per element.
        CFileMatrix<CRegrCoeffItem> coeff;
        coeff.SetName(SharedFileNames::kRegrCoeffMatrix);
        CRegrCoeffItem::NewSet(coeff, 2);
        ASSERT_EQ(coeff.Save(), IoStatus::Ok);
    }

    // The calibrated method stored under its name, as the method's Save command keeps it: the method
    // record, its element list, standards and coefficients; the shell then works with it by name.
    template <typename Image, typename Archive>
    static void Store(std::string_view current, const char* archiveName)
    {
        Image image;
        image.SetName(current);
        ASSERT_EQ(image.Load(), IoStatus::Ok) << current;
        image.SetTitle(kMethod);
        Archive archive;
        archive.SetName(archiveName);
        ASSERT_EQ(archive.Save(image, false, true, true), ArchiveStatus::Ok) << archiveName;
    }

    static void SaveNamedMethod()
    {
        CFileArray<CMethodItem> method;
        method.SetName(SharedFileNames::kMethodFileArray);
        ASSERT_EQ(method.Load(), IoStatus::Ok);
        method.SetTitle(kMethod);
        method[0].m_nKind = 2;  // the bar shows an unnamed method as fundamental parameters
        ASSERT_EQ(method.Save(), IoStatus::Ok);
        Store<CFileArray<CMethodItem>, CFileArchive<CMethodItem>>(SharedFileNames::kMethodFileArray, "CMethodArchive");
        Store<CFileArray<CElementItem>, CFileArchive<CElementItem>>(SharedFileNames::kElementArray, "CElementArchive");
        Store<CFileArray<CStandardItem>, CFileArchive<CStandardItem>>(SharedFileNames::kStandardArray, "CStandardArchive");
        Store<CFileMatrix<CStandardMatrixItem>, CFileMatrixArchive<CStandardMatrixItem>>(SharedFileNames::kStandardMatrix,
                                                                                      "CStandardMatrixArchive");
        Store<CFileMatrix<CRegrCoeffItem>, CFileMatrixArchive<CRegrCoeffItem>>(SharedFileNames::kRegrCoeffMatrix,
                                                                             "CRegrCoeffArchive");
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        ASSERT_EQ(config.Load(), IoStatus::Ok);
        config[0].m_methodByName = 1;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
    }

    // Runs the shell (with tqMath and a device holding the sample) through the script, then ends it.
    void RunShell(const Sample& sample, const QString& script, int timeoutMs)
    {
        QProcessEnvironment env = ShellEnvironment(script);
        env.insert("TQDEVICE_SAMPLE", QString::fromStdString("Cu=" + std::to_string(sample.cu) + ";Zn=" +
                                                             std::to_string(sample.zn)));
        env.insert("TQDEVICE_SPEED", "1000");
        env.insert("TQDEVICE_LOG", dir.filePath(QString::fromStdString("device-" + sample.name + ".log")));
        env.insert("TQDEVICE_SEED", QString::number(11 + static_cast<int>(sample.cu)));
        ASSERT_NO_FATAL_FAILURE(StartShell(env));
        ASSERT_TRUE(ReadUntilDone(timeoutMs)) << output.toStdString();
        EXPECT_FALSE(output.contains("timed out")) << output.toStdString();
        ASSERT_TRUE(shell.waitForFinished(60000));
        // The companions end with the shell's exit broadcast; the next start needs them gone (a second
        // tqMath would end at once while the old one is still leaving).
        ASSERT_TRUE(CompanionsEnded(60000));
    }

    // Our copies of the programs are found by their path in the temporary folder.
    bool CompanionsEnded(int ms) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            bool running = false;
            for (const char* program : {"tqMath", "tqDevice"})
                running = QProcess::execute(QStringLiteral("pgrep"),
                                            {QStringLiteral("-f"), bin + QLatin1Char('/') + QLatin1String(program)}) == 0
                          || running;
            if (!running)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    void Measure(const Sample& sample, bool asStandard)
    {
        WriteTask(sample, asStandard);
        RunShell(sample, QStringLiteral("yes;cmd %1;running;idle").arg(ShellCmd::TaskRun), 90000);
    }

    static bool HasSpectrum(const std::string& name)
    {
        CFileArchive<CSpectrumItem> archive;
        archive.SetName("CSpectrumArchive");
        CFileArray<CSpectrumItem> spectra;
        return archive.Load(name, spectra) == ArchiveStatus::Ok && spectra.GetSize() == 1;
    }
};

TEST_F(RegressionCalibrationTest, FiveStandardsCalibrateAndTheCheckSampleComesBackWithinOnePercent)
{
    for (const Sample& standard : kStandards) {
        SCOPED_TRACE(standard.name);
        Measure(standard, true);
        ASSERT_TRUE(HasSpectrum(standard.name));
    }

    WriteStandards();
    const QString picture = dir.filePath(QStringLiteral("RegressionWindowCalibrated.png"));
    RunShell(kCheck,
             QStringLiteral("cmd %1;cmd %2;msg tqCalcStandardIntensDoneMsg;cmd %3;msg tqCalcRegressionCoeffDoneMsg;shot %4")
                 .arg(ShellCmd::ViewRegression)
                 .arg(ShellCmd::CalcIntensities)
                 .arg(ShellCmd::CalcCoefficients)
                 .arg(picture),
             90000);

    // Intensities of the standards rise with their content; the fit reproduces the table values.
    CFileMatrix<CStandardMatrixItem> matrix;
    matrix.SetName(SharedFileNames::kStandardMatrix);
    ASSERT_EQ(matrix.Load(), IoStatus::Ok);
    ASSERT_EQ(matrix.GetRows(), 2);
    ASSERT_EQ(matrix.GetCols(), 5);
    for (int k = 0; k < 5; ++k) {
        std::printf("%s: Cu %.1f%% I=%.1f cps calc %.3f%%, Zn %.1f%% I=%.1f cps calc %.3f%%\n",
                    kStandards[k].name.c_str(), matrix(0, k).m_dConcentration, matrix(0, k).m_dIntensity,
                    matrix(0, k).m_dCalcConcentration, matrix(1, k).m_dConcentration, matrix(1, k).m_dIntensity,
                    matrix(1, k).m_dCalcConcentration);
        EXPECT_GT(matrix(0, k).m_dIntensity, 0.0);
        EXPECT_NEAR(matrix(0, k).m_dCalcConcentration, kStandards[k].cu, 0.01 * kStandards[k].cu);
        EXPECT_NEAR(matrix(1, k).m_dCalcConcentration, kStandards[k].zn, 0.01 * kStandards[k].zn);
        if (k > 0) {
            EXPECT_GT(matrix(0, k).m_dIntensity, matrix(0, k - 1).m_dIntensity);
            EXPECT_LT(matrix(1, k).m_dIntensity, matrix(1, k - 1).m_dIntensity);
        }
    }
    CFileMatrix<CRegrCoeffItem> coeff;
    coeff.SetName(SharedFileNames::kRegrCoeffMatrix);
    ASSERT_EQ(coeff.Load(), IoStatus::Ok);
    for (int e = 0; e < 2; ++e) {
        std::printf("element %d: C = %.6g + %.6g * I\n", e, coeff(e, 0).m_dLinear, coeff(e, e + 1).m_dLinear);
        EXPECT_GT(coeff(e, e + 1).m_dLinear, 0.0);
    }
    CFileMatrix<CRegrGraphItem> graphs;
    graphs.SetName(SharedFileNames::kRegrGraphMatrix);
    ASSERT_EQ(graphs.Load(), IoStatus::Ok);
    ASSERT_GE(graphs.GetRows(), 4);
    EXPECT_DOUBLE_EQ(graphs(1, 2).m_dRegrX, matrix(0, 2).m_dIntensity);
    EXPECT_DOUBLE_EQ(graphs(1, 2).m_dRegrY, kStandards[2].cu);

    // The Regression window was on show with the fitted data.
    QImage shot(picture);
    ASSERT_FALSE(shot.isNull()) << output.toStdString();
    EXPECT_TRUE(KeepArtefact(picture, QStringLiteral("windows/RegressionWindowCalibrated.png")));

    // The check sample, measured with the named regression method: its concentrations come from the
    // coefficients, into the result archive.
    SaveNamedMethod();
    Measure(kCheck, false);
    CFileArchive<CElementItem> results;
    results.SetName("CResultArchive");
    CFileArray<CElementItem> result;
    ASSERT_EQ(results.Load(kCheck.name, result), ArchiveStatus::Ok) << output.toStdString();
    ASSERT_EQ(result.GetSize(), 2);
    const double cu = result[0].m_dConcentration;
    const double zn = result[1].m_dConcentration;
    std::printf("check sample: Cu %.3f%% (true %.1f%%, %+.2f%% rel.), Zn %.3f%% (true %.1f%%, %+.2f%% rel.)\n", cu,
                kCheck.cu, 100.0 * (cu - kCheck.cu) / kCheck.cu, zn, kCheck.zn, 100.0 * (zn - kCheck.zn) / kCheck.zn);
    EXPECT_NEAR(cu, kCheck.cu, 0.01 * kCheck.cu);
    EXPECT_NEAR(zn, kCheck.zn, 0.01 * kCheck.zn);
}

} // namespace
