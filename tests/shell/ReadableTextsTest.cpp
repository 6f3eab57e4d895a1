// What a new user reads first: Qt's standard buttons and dialogs in Russian, and the measurement bar's
// captions and readouts and the Result window's texts sized by the font in use. CTest runs these at
// the offscreen screen's 96 dpi and once more at 120 dpi without scaling (larger fonts in the same
// pixels); each run saves its pictures with the other artefacts, named after the dpi.
#include "ShellFixture.h"
#include "support/MenuText.h"

#include "support/EnglishWords.h"

#include "controls/CIndicatorButton.h"
#include "controls/CPeriodicTableDlg.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "platform/Cp1251.h"
#include "platform/bus/CQtTranslation.h"
#include "shell/CMeasureBar.h"
#include "shell/CMeasureConditionsGrid.h"
#include "shell/CShellPrompt.h"
#include "shell/CRussianFileModel.h"
#include "shell/CSaveLoadDlg.h"
#include "shell/CSpectrumArithmeticDlg.h"
#include "shell/CTextExport.h"
#include "shell/CommandIds.h"
#include "windows/CResultDataView.h"
#include "windows/CSpectrumColorDlg.h"
#include "platform/ScriptedPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QString PicturePath(const char* name)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("TX_BUILD_DIR")) + QStringLiteral("/artefacts/shell");
    QDir().mkpath(folder);
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    return folder + QStringLiteral("/%1-%2dpi.png").arg(QLatin1String(name)).arg(dpi);
}

bool IsRussian(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0410 && c.unicode() <= 0x044F; });
}

// The columns that hold dark (text) pixels inside area; an empty range when none do.
std::pair<int, int> InkColumns(const QImage& image, const QRect& area)
{
    int first = area.right() + 1;
    int last = area.left() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 80) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

} // namespace

// The shell's own dialogs speak Russian: spectrum arithmetic once showed "Spectrum" and "Cancel".
TEST(ReadableTexts, OwnDialogsShowNoEnglishWords)
{
    QTemporaryDir data;
    ::setenv("TELLARIX_FILES", qPrintable(data.path()), 1);
    ScriptedPrompt prompt;  // No to the colour dialog's defaults question
    {
        CSpectrumArithmeticDlg arithmetic;
        CSpectrumColorDlg colours;
        CPeriodicTableDlg table;
        for (const QWidget* dialog : std::initializer_list<const QWidget*>{&arithmetic, &colours, &table})
            EXPECT_EQ(EnglishWords(*dialog), QStringList()) << dialog->metaObject()->className();
    }
    ::unsetenv("TELLARIX_FILES");
}

TEST(ReadableTexts, StandardButtonsAndDialogsSpeakRussianWhileTheDialogsOwnCaptionsStay)
{
    QTranslator* russian = CQtTranslation::Install(*QCoreApplication::instance());
    ASSERT_NE(russian, nullptr) << "qtbase_ru.qm of qt6-translations-l10n is not installed";

    // The shell's question box, as the operator meets it before a measurement.
    CShellPrompt prompt;
    QStringList buttons;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        for (QAbstractButton* button : box->buttons())
            buttons << WithoutMnemonic(button->text());
        box->grab().save(PicturePath("question-box"), "PNG");
        box->button(QMessageBox::No)->click();
    });
    answer.start(20);
    EXPECT_FALSE(prompt.AskYesNo("Начать измерение?"));
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));

    QColorDialog colours;
    EXPECT_TRUE(IsRussian(colours.windowTitle())) << colours.windowTitle().toStdString();
    QFileDialog saveAs;
    saveAs.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_TRUE(IsRussian(saveAs.labelText(QFileDialog::Accept))) << saveAs.labelText(QFileDialog::Accept).toStdString();
    QDialogButtonBox standard(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(WithoutMnemonic(standard.button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Отмена"));

    // The arithmetic dialog names its buttons itself.
    QTemporaryDir data;
    ::setenv("TELLARIX_FILES", qPrintable(data.path()), 1);
    {
        CSpectrumArithmeticDlg arithmetic;
        auto* box = arithmetic.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
        EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    }
    ::unsetenv("TELLARIX_FILES");

    // The other tests of this program expect Qt's own English texts.
    QCoreApplication::removeTranslator(russian);
}

// With the programs' locales, what the operator reads is Russian (the archive browser's dates, the
// file dialogs' types and sizes, counts of hours) and numbers the programs print or read keep the point.
TEST(ReadableTexts, OperatorTextsFollowRussianAndNumbersKeepTheirPoint)
{
    QTranslator* russian = CQtTranslation::Install(*QCoreApplication::instance());
    ASSERT_NE(russian, nullptr);
    const QLocale before;
    CQtTranslation::SetLocales();

    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("folder")));
    QFile file(data.filePath(QStringLiteral("spectrum.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();
    ::setenv("TELLARIX_FILES", qPrintable(data.path()), 1);
    {
        CSaveLoadDlg browser;
        browser.Initialise();
        const auto dates = browser.findChildren<QDateEdit*>();
        ASSERT_FALSE(dates.isEmpty());
        dates.front()->setDate(QDate(2026, 12, 12));
        EXPECT_EQ(dates.front()->text(), QStringLiteral("12 декабря 2026"));
    }
    ::unsetenv("TELLARIX_FILES");

    // The shell's file dialogs list a folder and a file in Russian: type, size, date and headings.
    QFileDialog dialog(nullptr, QString(), data.path());
    CRussianFileModel::Apply(dialog);
    auto* files = qobject_cast<QFileSystemModel*>(dialog.proxyModel()->sourceModel());
    ASSERT_NE(files, nullptr);
    const QModelIndex root = dialog.proxyModel()->mapFromSource(files->index(data.path()));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.proxyModel()->rowCount(root), 2, 60000);
    const auto listed = [&](const char* name, int column) {
        const QModelIndex source = files->index(data.filePath(QString::fromUtf8(name)));
        return dialog.proxyModel()->mapFromSource(source).siblingAtColumn(column).data().toString();
    };
    EXPECT_EQ(listed("folder", 2), QStringLiteral("Папка"));
    EXPECT_EQ(listed("spectrum.txt", 2), QStringLiteral("Файл txt"));
    for (const QString& text : {listed("spectrum.txt", 1), dialog.proxyModel()->headerData(3, Qt::Horizontal).toString()})
        EXPECT_TRUE(IsRussian(text)) << text.toStdString();
    const QDateTime modified = QFileInfo(file).lastModified();
    EXPECT_EQ(listed("spectrum.txt", 3), QLocale(QLocale::Russian).toString(modified, QLocale::ShortFormat));

    struct Hours {
        int n;
        const char* word;
    };
    for (const Hours& h : {Hours{1, "час"}, Hours{2, "часа"}, Hours{4, "часа"}, Hours{5, "часов"}, Hours{11, "часов"},
                           Hours{14, "часов"}, Hours{21, "час"}, Hours{23, "часа"}, Hours{111, "часов"}, Hours{999, "часов"}})
        EXPECT_EQ(CSaveLoadDlg::HoursWord(h.n), QString::fromUtf8(h.word)) << h.n;

    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 1.5);
    EXPECT_STREQ(printed, "1.50");
    EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
    EXPECT_EQ(CTextExport::FormatFixed(0.125, 0, 3), "0.125");
    EXPECT_EQ(QString::number(1.5), QStringLiteral("1.5"));

    QLocale::setDefault(before);
    QCoreApplication::removeTranslator(russian);
}

class ReadableShell : public ShellFixture {};

TEST_F(ReadableShell, MeasureBarShowsItsCaptionsAndReadoutsWhole)
{
    Start();
    CMeasureBar* bar = frame()->MeasureBarBody();
    ASSERT_NE(bar, nullptr);
    auto* grid = bar->findChild<CMeasureConditionsGrid*>();
    ASSERT_NE(grid, nullptr);
    CIndicatorButton* rate = bar->RateIndicator();
    CIndicatorButton* time = bar->TimeIndicator();
    rate->SetText(QStringLiteral("123456 cps."));
    time->SetText(QStringLiteral("12345 сек."));
    QCoreApplication::processEvents();

    // Every caption fits its cell with room to spare, in the grid's own font, and the bar's layout
    // gives the grid all its columns and rows.
    const QFontMetrics fm(grid->font());
    EXPECT_GE(grid->GetRowHeight(), fm.height() + 2);
    for (int r = 0; r < 8; ++r)
        EXPECT_LE(fm.horizontalAdvance(grid->GetTextRC(r, 0)) + 4, grid->GetColWidth(0)) << r;
    EXPECT_GE(grid->width(), grid->GetColWidth(0) + grid->GetColWidth(1));
    EXPECT_GE(grid->height(), 8 * grid->GetRowHeight());

    // The ink of "Напряжение (кВ)" stays inside its cell, clear of the etched edges.
    const QImage cells = grid->grab().toImage();
    const QRect voltage(0, grid->GetRowHeight(), grid->GetColWidth(0), grid->GetRowHeight());
    const auto [first, last] = InkColumns(cells, voltage.adjusted(0, 2, 0, -2));
    ASSERT_LE(first, last) << "no caption drawn";
    EXPECT_GT(first, voltage.left() + 2);
    EXPECT_LT(last, voltage.right() - 2);

    // The readouts in their large font: the ink clears the bar's ends and its top and bottom.
    for (CIndicatorButton* indicator : {rate, time}) {
        const QImage image = indicator->grab().toImage();
        const QRect bar = indicator->BarRect();
        const auto [left, right] = InkColumns(image, bar);
        ASSERT_LE(left, right) << indicator->GetText().toStdString();
        EXPECT_GT(left, bar.left()) << indicator->GetText().toStdString();
        EXPECT_LT(right, bar.right()) << indicator->GetText().toStdString();
        EXPECT_GE(indicator->height(), indicator->SizeFor(indicator->GetText()).height());
    }
    std::printf("caption %d px in a %d px column; rows %d px for %d px lines; rate readout %dx%d in %dx%d\n",
                fm.horizontalAdvance(grid->GetTextRC(1, 0)), grid->GetColWidth(0), grid->GetRowHeight(), fm.height(),
                rate->SizeFor(rate->GetText()).width(), rate->SizeFor(rate->GetText()).height(), rate->width(),
                rate->height());
    bar->grab().save(PicturePath("measure-bar"), "PNG");
}

TEST_F(ReadableShell, ResultWindowWritesInTheFontOfTheShell)
{
    // One result in the selection the Result window shows.
    CFileArray<CElementItem> list;
    list.SetTitle(Cp1251::FromUtf8("Сталь 12Х18Н10Т"));
    list.SetGroup(Cp1251::FromUtf8("Сталь"));
    list.Header().m_time = 1700000000;
    const char* symbols[] = {"Fe", "Cr", "Ni", "Mn"};
    const double percent[] = {69.8, 18.1, 10.0, 2.1};
    list.SetSize(4);
    for (int i = 0; i < 4; ++i) {
        list[i].SetSymbol(symbols[i]);
        list[i].SetName(symbols[i]);
        list[i].m_dIntensity = 1000.0 * percent[i];
        list[i].m_dConcentration = percent[i];
    }
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
    CFileArchive<CElementItem> selection;
    selection.SetName("CSelectResultArchive");
    ASSERT_EQ(selection.Save(list, false, false, false), ArchiveStatus::Ok);

    Start();
    frame()->resize(1024, 700);
    ASSERT_TRUE(frame()->runCommand(ShellCmd::ViewResult));
    auto* view = frame()->findChild<CResultDataView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->ListControl()->toPlainText().isEmpty());
    // Ten points at least, so never smaller than the shell's own text, in pixels of this screen.
    const int shell = QFontInfo(QApplication::font()).pixelSize();
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    std::printf("results in %d px, the shell's text in %d px\n",
                QFontInfo(view->ListControl()->document()->defaultFont()).pixelSize(), shell);
    for (QTextEdit* text : {view->ListControl(), view->TableControl()}) {
        const QFontInfo shown(text->document()->defaultFont());
        EXPECT_GE(shown.pixelSize(), shell);
        EXPECT_GE(shown.pixelSize(), qFloor(10.0 * dpi / 72.0));
    }
    // The columns line up in this font: each value under its header, whatever their widths.
    QTextEdit* text = view->ListControl();
    auto left = [text](const QString& word) {
        const int at = text->toPlainText().indexOf(word);
        EXPECT_GE(at, 0) << word.toStdString();
        QTextCursor cursor(text->document());
        cursor.setPosition(std::max(at, 0));
        return text->cursorRect(cursor).left();
    };
    EXPECT_EQ(left(QStringLiteral("69.800")), left(QStringLiteral("Концентрация")));
    EXPECT_EQ(left(QStringLiteral("2.100")), left(QStringLiteral("Концентрация")));
    EXPECT_EQ(left(QStringLiteral("69800.00")), left(QStringLiteral("Интенсивность")));
    QCoreApplication::processEvents();
    frame()->grab().save(PicturePath("result-window"), "PNG");
}
