// Texts whole at the desktop's dpi: every text measured in the font it is written in against the room
// its widget gives it. CTest runs these at 96 dpi and once more at 120 dpi (larger fonts in the same
// pixels), so sizes that do not follow the font metrics show at one of them.
#include "shell/ShellFixture.h"

#include "controls/CEsp.h"
#include "controls/CElementTableCtrl.h"
#include "controls/CPeriodicTableDlg.h"
#include "controls/EspFixture.h"
#include "platform/bus/CQtTranslation.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CElementGrid.h"
#include "shell/CTaskGrid.h"
#include "shell/CRussianFileModel.h"
#include "shell/CSpectrumArithmeticDlg.h"
#include "shell/CommandIds.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>

namespace {

// The dpi this run was started for: the font dpi CTest gives, else the desktop's 96.
int ExpectedDpi()
{
    const QByteArray forced = qgetenv("QT_FONT_DPI");
    return forced.isEmpty() ? 96 : forced.toInt();
}

int ScreenDpi()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
}

// Where a picture of this run goes: artefacts/shell/<name>-<dpi>dpi.png.
QString PicturePath(const char* name)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("TX_BUILD_DIR")) + QStringLiteral("/artefacts/shell");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/%1-%2dpi.png").arg(QLatin1String(name)).arg(ScreenDpi());
}

// Every symbol of a periodic table whole in its cell: as wide and as high (descenders included) as the
// cell font writes it.
void ExpectSymbolsWhole(const CElementTableCtrl& table)
{
    const QFontMetrics fm(table.CellFont(), &table);
    CPeriodicTableLayout layout;
    for (int y = 0; y < CPeriodicTableLayout::kRows; ++y)
        for (int x = 0; x < CPeriodicTableLayout::kColumns; ++x) {
            const QString symbol = layout.GetSymbol(y, x);
            if (symbol.isEmpty())
                continue;
            const QRect room = table.SymbolRect(QPoint(x, y));
            EXPECT_LE(fm.horizontalAdvance(symbol), room.width()) << symbol.toStdString();
            EXPECT_LE(fm.height(), room.height()) << symbol.toStdString();
            EXPECT_TRUE(table.rect().contains(room)) << symbol.toStdString();
        }
    const QRect mg = table.SymbolRect(layout.FindCell(QStringLiteral("Mg")));
    std::printf("%d dpi: \"Mg\" %dx%d px in a %dx%d px room\n", ScreenDpi(),
                fm.horizontalAdvance(QStringLiteral("Mg")), fm.height(), mg.width(), mg.height());
}

// The axis titles and the caption a spectrum display last drew: whole, each inside the display; the Y
// title stands turned.
void ExpectTitlesWhole(const CEsp& esp)
{
    int titles = 0;
    for (const CEsp::DrawnText& drawn : esp.LastTexts()) {
        const bool yTitle = drawn.text.startsWith(QStringLiteral("Интенсивность"));
        if (!yTitle && drawn.text != QStringLiteral("Энергия (кэВ)") && drawn.text != esp.Caption())
            continue;
        ++titles;
        const QFontMetrics fm(drawn.font, &esp);
        const int along = yTitle ? drawn.box.height() : drawn.box.width();
        const int across = yTitle ? drawn.box.width() : drawn.box.height();
        EXPECT_LE(fm.horizontalAdvance(drawn.text), along) << drawn.text.toStdString();
        EXPECT_LE(fm.height(), across) << drawn.text.toStdString();
        EXPECT_TRUE(esp.rect().contains(drawn.box)) << drawn.text.toStdString() << " in " << drawn.box.top() << ".."
                                                    << drawn.box.bottom() << " of " << esp.height() << " px";
        std::printf("%d dpi: \"%s\" %d px along %d px, display %dx%d\n", ScreenDpi(), drawn.text.toUtf8().constData(),
                    fm.horizontalAdvance(drawn.text), along, esp.width(), esp.height());
    }
    EXPECT_EQ(titles, 3);
}

// Every heading of a grid whole in its column, clear of the cell's etched edges (two pixels a side).
void ExpectHeadingsWhole(const CGrid& grid)
{
    const QFontMetrics fm(grid.font(), &grid);
    int headings = 0;
    for (int r = 0; r < grid.GetRowCount(); ++r)
        for (int c = 0; c < grid.GetColCount(); ++c) {
            const QString text = grid.GetTextRC(r, c);
            if ((r >= grid.GetNFixRow() && c >= grid.GetNFixCol()) || text.isEmpty())
                continue;
            ++headings;
            EXPECT_LE(fm.horizontalAdvance(text) + 4, grid.GetColWidth(c)) << text.toStdString();
        }
    EXPECT_GT(headings, 0) << grid.metaObject()->className();
    EXPECT_LE(fm.height() + 2, grid.GetRowHeight()) << grid.metaObject()->className();
}

} // namespace

TEST(TextRoom, RunsAtTheDpiItWasStartedFor)
{
    EXPECT_EQ(ScreenDpi(), ExpectedDpi());
}

// The detail view of the shell's file dialogs shows Russian sizes, types and dates unshortened.
TEST(TextRoom, FileDialogColumnsHoldTheirRussianTexts)
{
    QTranslator* russian = CQtTranslation::Install(*QCoreApplication::instance());
    const QLocale before;
    CQtTranslation::SetLocales();
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Спектры")));
    QFile file(folder.filePath(QStringLiteral("steel.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1536 * 1024, 'x'));
    file.close();
    {
        QFileDialog dialog(nullptr, QString(), folder.path());
        CRussianFileModel::Apply(dialog);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
        auto* view = dialog.findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        auto* files = qobject_cast<QFileSystemModel*>(dialog.proxyModel()->sourceModel());
        ASSERT_NE(files, nullptr);
        const QModelIndex root = dialog.proxyModel()->mapFromSource(files->index(folder.path()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.proxyModel()->rowCount(root) == 2; }, 60000));
        const QFontMetrics fm(view->font());
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        for (int row = 0; row < 2; ++row)
            for (int column = 1; column <= 3; ++column) {
                const QString text = dialog.proxyModel()->index(row, column, root).data().toString();
                const int room = view->header()->sectionSize(column) - margins;
                EXPECT_LE(fm.horizontalAdvance(text), room) << text.toStdString();
                std::printf("%d dpi: \"%s\" %d px in %d px\n", ScreenDpi(), text.toUtf8().constData(),
                            fm.horizontalAdvance(text), room);
            }
        for (int column = 1; column <= 3; ++column)
            EXPECT_LE(view->header()->sectionSizeHint(column), view->header()->sectionSize(column)) << column;
        dialog.grab().save(PicturePath("file-dialog-details"), "PNG");
    }
    QLocale::setDefault(before);
    QCoreApplication::removeTranslator(russian);
}

TEST(TextRoom, PeriodicTableDialogShowsEverySymbolWhole)
{
    CPeriodicTableDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
    ExpectSymbolsWhole(dialog.Table());
    dialog.grab().save(PicturePath("periodic-table"), "PNG");
}

// The arithmetic dialog's displays, at the size the dialog opens with, show their captions and both
// axis titles whole.
TEST(TextRoom, ArithmeticDisplaysShowTheirAxisTitlesWhole)
{
    QTemporaryDir data;
    ::setenv("TELLARIX_FILES", qPrintable(data.path()), 1);
    {
        CSpectrumArithmeticDlg dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
        const auto displays = dialog.findChildren<CEsp*>();
        ASSERT_EQ(displays.size(), 3);
        for (CEsp* esp : displays) {
            esp->grab();
            ExpectTitlesWhole(*esp);
        }
        dialog.grab().save(PicturePath("spectrum-arithmetic"), "PNG");
    }
    ::unsetenv("TELLARIX_FILES");
}

// Line markers of neighbouring low-energy lines (S K, Mo L and Pb M near 2.3 keV, Cl, Ar and K above)
// get labels that keep clear of each other, each whole and inside the display.
TEST(TextRoom, LineMarkerLabelsKeepClearOfEachOther)
{
    CEsp esp;
    esp.resize(800, 400);
    LoadSynthetic(esp);
    for (const char* symbol : {"S", "Mo", "Pb", "Cl", "Ar", "K"})
        esp.ToggleKlmElement(QString::fromLatin1(symbol));
    LayOut(esp, esp.width(), esp.height()).save(PicturePath("line-marker-labels"), "PNG");
    std::vector<CEsp::DrawnText> labels;
    for (const CEsp::DrawnText& drawn : esp.LastTexts())
        if (drawn.klm)
            labels.push_back(drawn);
    ASSERT_GE(labels.size(), 6u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const QFontMetrics fm(labels[i].font, &esp);
        EXPECT_LE(fm.horizontalAdvance(labels[i].text), labels[i].box.width()) << labels[i].text.toStdString();
        EXPECT_LE(fm.height(), labels[i].box.height()) << labels[i].text.toStdString();
        EXPECT_TRUE(QRect(0, 0, 800, 400).contains(labels[i].box)) << labels[i].text.toStdString();
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(labels[i].box.intersects(labels[j].box))
                << labels[i].text.toStdString() << " over " << labels[j].text.toStdString();
    }
    std::printf("%d dpi: %zu line labels drawn clear of each other\n", ScreenDpi(), labels.size());
    // The mode tabs above the display hold a line of their font inside the tab's top and bottom lines.
    ASSERT_GT(esp.TabStrip()->count(), 0);
    EXPECT_LE(esp.TabStrip()->fontMetrics().height() + 4, esp.TabStrip()->height());
}

class TextRoomShell : public ShellFixture {};

// The Analysis window's periodic table, its panel lines, the headings of its element and task lists
// and its tabs.
TEST_F(TextRoomShell, AnalysisWindowTableAndTabsHoldTheirTexts)
{
    Start();
    frame()->show();
    ASSERT_TRUE(frame()->runCommand(ShellCmd::ViewAnalysis));
    QCoreApplication::processEvents();
    auto* view = frame()->findChild<CAnalyzeElementView*>();
    ASSERT_NE(view, nullptr);
    auto* table = view->findChild<CElementTableCtrl*>();
    ASSERT_NE(table, nullptr);
    ExpectSymbolsWhole(*table);
    // The table's nine rows stand in the view's upper pane.
    const int rows = CPeriodicTableLayout::kRows * table->Layout().GetCellSize().height();
    EXPECT_LE(rows, table->height());
    EXPECT_LE(table->mapTo(view, QPoint(0, rows)).y(), view->height());
    // A panel row, two thirds of a cell and its closing line, holds a line of the panel's font.
    EXPECT_LE(QFontMetrics(table->PanelFont(), table).height(), 2 * table->Layout().GetCellSize().height() / 3 + 1);
    ExpectHeadingsWhole(*view->ElementGrid());
    ExpectHeadingsWhole(*view->TaskList());
    // The tabs above the table as high as the style draws them for their font.
    ASSERT_GT(view->Tabs()->count(), 0);
    EXPECT_LE(view->Tabs()->sizeHint().height(), view->Tabs()->height());
    std::printf("%d dpi: cell %dx%d px, tabs %d px for %d px\n", ScreenDpi(), table->Layout().GetCellSize().width(),
                table->Layout().GetCellSize().height(), view->Tabs()->height(), view->Tabs()->sizeHint().height());
}
