// The windows' menu bars in the real Tellarix: items chosen from the menu bar on show, as the operator
// chooses them, on a temporary data folder.
#include "exchange/CFileArray.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "shell/CommandIds.h"
#include "support/ShellRun.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

class MenuProcessTest : public ShellRun {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(CopyPrograms({"Tellarix"})); }

    void Run(const QString& script)
    {
        ASSERT_NO_FATAL_FAILURE(StartShell(ShellEnvironment(script)));
        ASSERT_TRUE(WaitForScript(60000)) << output.toStdString();
    }

    // Two measured modes with a falling background and one peak each.
    static void WriteSpectra()
    {
        CFileArray<CSpectrumItem> spectra;
        spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
        spectra.SetTitle("Brass");
        spectra.SetSize(2);
        for (int mode = 0; mode < 2; ++mode) {
            CSpectrumItem& r = spectra[mode];
            r.Init();
            r.m_dVoltage = mode == 0 ? 15.0 : 40.0;
            r.m_dCurrent = 200.0;
            r.m_dLiveTime = r.m_dRealTime = 10.0;
            r.m_dGain = 0.01;
            const double peak = mode == 0 ? 8.04 : 8.63;
            for (int c = 0; c < CSpectrumItem::kChannels; ++c) {
                const double e = 0.01 * c;
                r.m_fCounts[c] = static_cast<float>(300.0 * std::exp(-e / 9.0) +
                                                    5000.0 * std::exp(-0.5 * std::pow((e - peak) / 0.07, 2)));
            }
        }
        ASSERT_EQ(spectra.Save(), IoStatus::Ok);
    }

    // The lines "menu: ..." the script printed, the prefix taken off.
    QStringList MenuLines() const
    {
        QStringList lines;
        for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("menu: ")))
                lines << line.mid(6);
        return lines;
    }
};

}  // namespace

TEST_F(MenuProcessTest, TheAnalysisMenuTreeIsPrintedWithItsStates)
{
    // The question about the instrument at start-up is answered No by the empty script.
    ASSERT_NO_FATAL_FAILURE(Run(QStringLiteral("menus")));
    EXPECT_EQ(Printed(QStringLiteral("menus")), QStringLiteral("Анализ1"));
    const QStringList lines = MenuLines();
    std::printf("%s\n", qPrintable(lines.join(QLatin1Char('\n'))));
    const qsizetype analysis = lines.indexOf(QStringLiteral("Анализ"));
    ASSERT_GE(analysis, 0) << output.toStdString();
    for (const char* item : {"  Начать измерение | 32889 | enabled | unchecked",
                             "  Остановить измерение | 32891 | enabled | unchecked",
                             "  Вычислить",
                             "    Моделировать первичный спектр | 32867 | enabled | unchecked",
                             "  Автоматическое вычисление концентрации | 32856 | enabled | unchecked",
                             "  Арифметика со спектрами | 32832 | enabled | unchecked"})
        EXPECT_GT(lines.indexOf(QString::fromUtf8(item), analysis), analysis) << item;
    // Checked as the configuration says the shell works with the instrument.
    EXPECT_EQ(lines.filter(QStringLiteral("  Подключиться к прибору | 32862 | enabled | ")).size(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("  Таблица элементов | 32871 | enabled | checked")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  Содержание | 57667 | disabled | unchecked")));
}

TEST_F(MenuProcessTest, HtmlReportFromTheFileMenuWritesThePageWithItsPictures)
{
    // The report has a row and a picture per mode of the current method: two, as the spectra.
    WriteMethod({15, 40}, 200, 10);
    WriteSpectra();
    const QString page = QDir(data).filePath(QStringLiteral("Report.html"));
    ASSERT_NO_FATAL_FAILURE(Run(QStringLiteral("yes;menu Файл/HTML отчет;opened")));
    EXPECT_EQ(Printed(QStringLiteral("menu Файл/HTML отчет")), QString());
    EXPECT_TRUE(output.contains("script: question Создать HTML отчет?")) << output.toStdString();
    ASSERT_TRUE(QFile::exists(page)) << output.toStdString();
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    for (const char* picture : {"Spectrum01.jpg", "Spectrum02.jpg"}) {
        EXPECT_TRUE(html.contains(picture)) << picture;
        const QImage image(QDir(data).filePath(QLatin1String(picture)));
        EXPECT_FALSE(image.isNull()) << picture;
    }
    // The page is handed to the viewer (the script prints what it would open).
    EXPECT_EQ(Printed(QStringLiteral("open")), page);
}

TEST_F(MenuProcessTest, SpectrumArithmeticFromTheAnalysisMenuOpensItsDialog)
{
    ASSERT_NO_FATAL_FAILURE(Run(QStringLiteral("menu Анализ/Арифметика со спектрами;modal")));
    EXPECT_EQ(Printed(QStringLiteral("modal")), QStringLiteral("Арифметические операции со спектрами"));
}

TEST_F(MenuProcessTest, SelectStandardsFromTheRegressionMenuOpensTheArchiveBrowser)
{
    ASSERT_NO_FATAL_FAILURE(Run(QStringLiteral("cmd %1;menu Регрессия/Выбрать стандарты;modal;menus")
                                    .arg(ShellCmd::ViewRegression)));
    EXPECT_EQ(Printed(QStringLiteral("modal")), QStringLiteral("Открыть стандарты"));
    EXPECT_EQ(Printed(QStringLiteral("menus")), QStringLiteral("Регрессия1"));
    // The item is not on the other windows' menu bars.
    EXPECT_TRUE(MenuLines().contains(QStringLiteral("  Выбрать стандарты | 32820 | enabled | unchecked")));
}

TEST_F(MenuProcessTest, AnItemOfAnotherWindowCannotBeChosen)
{
    ASSERT_NO_FATAL_FAILURE(Run(QStringLiteral("menu Регрессия/Выбрать стандарты;menu Справка/Содержание")));
    EXPECT_EQ(Printed(QStringLiteral("menu Регрессия/Выбрать стандарты")), QStringLiteral("missing"));
    EXPECT_EQ(Printed(QStringLiteral("menu Справка/Содержание")), QStringLiteral("disabled"));
}
