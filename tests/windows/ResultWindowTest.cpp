/*
 * Exercises the result window: CResultDataView's list and table text, deleting, printing to PDF,
 * opening and importing results, and the notices given when an archive is held, torn or out of
 * room, and then CResultSplitterFrame's panes and command routing. Each test seeds results into
 * two archives, the selection (m_select) and the store (m_store), through Result and Seed, and
 * builds a view with MakeView, whose printer writes to m_pdf. Checks read the selection back
 * through Selection and Titles, and read printouts through pdftotext in PdfText and PdfWords.
 * m_prompt records the questions and notices the view gives and supplies the scripted answers.
 * ResultFrameTest opens the frame through a document template inside an MDI area.
 */
#include "WindowsFixture.h"

#include "exchange/CFileArchive.h"
#include "exchange/FileFailure.h"
#include "platform/Cp1251.h"
#include "platform/LockedFile.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CDocTemplate.h"
#include "shell/CDragTreeCtrl.h"
#include "shell/CSaveLoadDlg.h"
#include "shell/CTellarixDoc.h"
#include "shell/CTextExport.h"
#include "shell/CTextFileCommands.h"
#include "shell/CommandIds.h"
#include "windows/CResultBatchView.h"
#include "windows/CResultDataView.h"
#include "windows/CResultSplitterFrame.h"

#include "support/SmallDisk.h"

#include <QApplication>
#include <QMdiArea>
#include <QPrinter>
#include <QListWidget>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

namespace {

// One element row of a seeded result; Result uses the symbol both as the element's symbol and as
// its name.
struct Line {
    const char* symbol;
    double intensity;
    double concentration;
};

// Builds an in-memory result: title and group are converted from UTF-8 to Cp1251, the header time
// is set, and each Line becomes one item in order. For example, Result("A", "M", 1000, {{"Fe",
// 1.0, 1.25}}) gives one item Fe/Fe with intensity 1.0 and concentration 1.25.
CFileArray<CElementItem> Result(const char* title, const char* group, std::int32_t time, const std::vector<Line>& lines)
{
    CFileArray<CElementItem> list;
    list.SetTitle(Cp1251::FromUtf8(title));
    list.SetGroup(Cp1251::FromUtf8(group));
    list.Header().m_time = time;
    list.SetSize(static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        list[static_cast<int>(i)].SetSymbol(lines[i].symbol);
        list[static_cast<int>(i)].SetName(lines[i].symbol);
        list[static_cast<int>(i)].m_dIntensity = lines[i].intensity;
        list[static_cast<int>(i)].m_dConcentration = lines[i].concentration;
    }
    return list;
}

// Turns archive keys into "title/group" strings in key order, e.g. {"A", "M2", 1000} gives "A/M2".
// Tests compare whole vectors of these, so both order and count matter.
std::vector<std::string> Titles(const std::vector<CArchiveKey>& keys)
{
    std::vector<std::string> titles;
    for (const CArchiveKey& key : keys)
        titles.push_back(Cp1251::ToUtf8(key.m_strTitle) + "/" + Cp1251::ToUtf8(key.m_strGroup));
    return titles;
}

// Runs pdftotext in layout mode to standard output. The result is empty when the tool is missing,
// takes over 60 s or fails, which the tests report as "no printout". Layout mode keeps columns
// apart with runs of spaces, so the regexes below join fields with \s+, and it separates pages
// with form feeds, which are counted later.
QString PdfText(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of a PDF with their left edges and baselines' tops (points), in reading order.
struct PdfWord {
    QString text;
    double x = 0;
    double y = 0;
};
// Runs pdftotext with -bbox and collects every word element it prints. Any failure yields an empty
// vector, which lookups below treat as "not found".
std::vector<PdfWord> PdfWords(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                 pdf, QStringLiteral("-")});
    std::vector<PdfWord> words;
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return words;
    // Capture 1 is xMin, capture 2 is yMin, and capture 3 is the word text; any attributes after
    // yMin are skipped by [^>]*.
    const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (auto it = word.globalMatch(QString::fromUtf8(process.readAllStandardOutput())); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return words;
}

// Where a text control shows the start and the end of each tab-separated field of each line.
struct FieldSpan {
    int start = 0;
    int end = 0;
};
// Maps each tab-separated field of each displayed line to the x pixel of the caret at its first
// and past-its-last character. Blocks without a tab, such as the "Проба:" and "Метод:" headings,
// are skipped. For example, "Fe\tFe2O3" gives field 0 over positions 0..2 and field 1 over 3..8,
// both offset by the block's start in the document.
std::vector<std::vector<FieldSpan>> FieldSpans(QTextEdit* edit)
{
    std::vector<std::vector<FieldSpan>> lines;
    // The x of a caret placed at an absolute document position, in the control's viewport
    // coordinates.
    const auto xAt = [edit](int position) {
        QTextCursor cursor(edit->document());
        cursor.setPosition(position);
        return edit->cursorRect(cursor).left();
    };
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!text.contains(QLatin1Char('\t')))
            continue;
        std::vector<FieldSpan> fields;
        int from = 0;
        for (const QString& field : text.split(QLatin1Char('\t'))) {
            fields.push_back({xAt(block.position() + from), xAt(block.position() + from + static_cast<int>(field.size()))});
            // The +1 steps over the tab that split() removed, so the next field starts right after
            // it.
            from += static_cast<int>(field.size()) + 1;
        }
        lines.push_back(fields);
    }
    return lines;
}

// The fixture for CResultDataView tests. m_select and m_store are the archives the view reads and
// writes; m_prompt scripts the answers and records what the view says.
class ResultViewTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        // The held-archive notices below name these archives' files as CSelectResultArchive.sav
        // and CResultArchive.sav.
        m_select.SetName("CSelectResultArchive");
        m_store.SetName("CResultArchive");
        m_pdf = m_dir.filePath(QStringLiteral("result.pdf"));
    }

    // Saves one result into an archive. ASSERT_EQ inside a void helper returns only from the
    // helper, so a failed save is recorded but the calling test goes on.
    void Seed(CFileArchive<CElementItem>& archive, const CFileArray<CElementItem>& list)
    {
        ASSERT_EQ(archive.Save(list, false, false, false), ArchiveStatus::Ok);
    }

    // Reads every entry of the selection archive, in archive order, as "title/group". A failed
    // read is recorded by EXPECT_EQ, and whatever keys were gathered are still returned.
    std::vector<std::string> Selection() const
    {
        std::vector<CArchiveKey> keys;
        EXPECT_EQ(m_select.GetEntries(keys, 0, 0, {}, {}), ArchiveStatus::Ok);
        return Titles(keys);
    }

    // A view on the data folder printing into m_pdf; pageHeightMm 0 keeps A4.
    std::unique_ptr<CResultDataView> MakeView(bool printer = true, double pageHeightMm = 0)
    {
        // Without a printer the factory returns a null printer; with one, output is a PDF at m_pdf
        // with no margins, and a positive pageHeightMm gives a 150 mm wide page of that height.
        // OnInitialUpdate loads the selection, so Keys, Ranges and the controls are filled only
        // after it runs.
        auto view = std::make_unique<CResultDataView>();
        const QString pdf = m_pdf;
        if (printer)
            view->SetPrinterFactory([pdf, pageHeightMm] {
                auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
                p->setOutputFormat(QPrinter::PdfFormat);
                p->setOutputFileName(pdf);
                if (pageHeightMm > 0)
                    p->setPageSize(QPageSize(QSizeF(150, pageHeightMm), QPageSize::Millimeter));
                p->setPageMargins(QMarginsF(0, 0, 0, 0));
                return p;
            });
        else
            view->SetPrinterFactory([] { return std::unique_ptr<QPrinter>(); });
        view->resize(700, 500);
        view->OnInitialUpdate();
        return view;
    }

    // Puts the anchor at from and the caret at to; equal values place the caret without a
    // selection.
    void Select(QTextEdit* edit, int from, int to)
    {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }

    ScriptedPrompt m_prompt;
    CFileArchive<CElementItem> m_select;
    CFileArchive<CElementItem> m_store;
    QString m_pdf;
};

} // namespace

TEST_F(ResultViewTest, ListShowsEachResultWithItsRange)
{
    Seed(m_select, Result("Проба 1", "Сталь", 1000, {{"Fe", 1520.25, 97.5}, {"Cr", 80.5, 2.5}}));
    Seed(m_select, Result("Проба 2", "Латунь", 2000, {{"Cu", 900.0, 61.25}}));
    auto view = MakeView();
    // Ranges holds each result's [start, end) character offsets in the list text, in key order.
    ASSERT_EQ(view->Keys().size(), 2u);
    const QString list = view->ListControl()->toPlainText();
    ASSERT_EQ(view->Ranges().size(), 2u);
    // mid takes a length, so the first range's end minus its start gives the text of that result
    // alone.
    const QString first = list.mid(view->Ranges()[0].first, view->Ranges()[0].second - view->Ranges()[0].first);
    const QString second = list.mid(view->Ranges()[1].first);
    EXPECT_TRUE(first.contains(QStringLiteral("Проба 1")) && first.contains(QStringLiteral("Cr")));
    EXPECT_TRUE(second.startsWith(QStringLiteral("Проба: Проба 2")));
    // The last range ends at the end of the text, so nothing follows the final result.
    EXPECT_EQ(view->Ranges()[1].second, list.size());
    const QString table = view->TableControl()->toPlainText();
    EXPECT_TRUE(table.contains(QStringLiteral("Концентрация, %")) && table.contains(QStringLiteral("Интенсивность, cps")));
    EXPECT_TRUE(view->ListControl()->isVisibleTo(view.get()));
    // Tab 1 is the table; switching to it hides the list, as checked next.
    view->Tabs()->setCurrentIndex(1);
    EXPECT_TRUE(view->TableControl()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->ListControl()->isVisibleTo(view.get()));
}

// A result measured without a method keeps the archive's "none" as its group, and the list reads it as
// the printout does.
TEST_F(ResultViewTest, AResultWithoutAMethodReadsNotSetInTheList)
{
    Seed(m_select, Result("Проба 3", "", 1000, {{"Fe", 10.0, 70.0}}));
    auto view = MakeView();
    ASSERT_EQ(view->Keys().size(), 1u);
    // An empty group is stored under the key group "none", yet the list shows "не задан" instead.
    EXPECT_EQ(view->Keys()[0].m_strGroup, "none");
    const QString list = view->ListControl()->toPlainText();
    EXPECT_TRUE(list.contains(QStringLiteral("Проба: Проба 3\nМетод: не задан\n"))) << list.toStdString();
    EXPECT_FALSE(list.contains(QStringLiteral("none"))) << list.toStdString();
}

TEST_F(ResultViewTest, DeleteRemovesTheChosenResultsByKey)
{
    // The same title under two methods in the same second: each is shown, and only the chosen one goes.
    Seed(m_select, Result("A", "M1", 1000, {{"Fe", 1.0, 1.25}}));
    Seed(m_select, Result("A", "M2", 1000, {{"Fe", 2.0, 2.75}}));
    Seed(m_select, Result("B", "M1", 3000, {{"Cu", 3.0, 3.0}}));
    auto view = MakeView();
    const auto ranges = view->Ranges();
    ASSERT_EQ(ranges.size(), 3u);
    const QString list = view->ListControl()->toPlainText();
    // The two results that share title and second both appear, told apart by their concentrations
    // 1.250 and 2.750.
    EXPECT_TRUE(list.contains(QStringLiteral("1.250")) && list.contains(QStringLiteral("2.750"))) << list.toStdString();

    // The caret in the first result and the Delete key.
    Select(view->ListControl(), ranges[0].first + 3, ranges[0].first + 3);
    // Delete removes only the result holding the caret. "A/M2" survives although it shares the
    // title and time of "A/M1", so removal goes by the whole key.
    QTest::keyClick(view->ListControl(), Qt::Key_Delete);
    EXPECT_EQ(Selection(), (std::vector<std::string>{"A/M2", "B/M1"}));
    // The view's keys are reloaded to match the archive after the delete.
    EXPECT_EQ(Titles(view->Keys()), Selection());

    // A selection past every result deletes nothing; one over both deletes both.
    const int end = static_cast<int>(view->ListControl()->toPlainText().size());
    Select(view->ListControl(), end, end);
    view->OnCommand(ShellCmd::DeleteResults);
    EXPECT_EQ(Selection().size(), 2u);
    // Offsets +1 inside the first and the second result make a selection that touches both.
    Select(view->ListControl(), view->Ranges()[0].first + 1, view->Ranges()[1].first + 1);
    view->OnCommand(ShellCmd::DeleteResults);
    EXPECT_TRUE(Selection().empty());
    EXPECT_TRUE(view->ListControl()->toPlainText().isEmpty());
}

TEST_F(ResultViewTest, PrintoutHoldsHeadingAndEveryElementLineAndEmptiesTheSelection)
{
    Seed(m_select, Result("Проба 1", "Сталь", 1000, {{"Fe", 1520.25, 97.5}, {"Cr", 80.5, 2.5}}));
    Seed(m_select, Result("Проба 2", "Латунь", 2000, {{"Cu", 900.0, 61.25}, {"Zn", 400.75, 38.75}}));
    auto view = MakeView();
    // The print command asks first; a Yes answer lets it go on to print.
    m_prompt.Answer(true);
    view->OnCommand(ShellCmd::Print);
    EXPECT_EQ(m_prompt.Questions(), std::vector<std::string>{"Вывести результаты на печать?"});

    const QString text = PdfText(m_pdf);
    ASSERT_FALSE(text.isEmpty()) << "no printout";
    for (const char* heading : {"Проба: Проба 1", "Метод: Сталь", "Проба: Проба 2", "Метод: Латунь", "Дата анализа:"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading;
    // One table heading per result, so two results give exactly two matches.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Элемент\\s+Формула\\s+Интенсивность\\s+Концентрация\\s+Погрешность"))), 2);
    // Intensity prints with two decimals and concentration with three (1520.25, 97.500), and the
    // error defaults to 0.000.
    for (const char* line : {"Fe\\s+Fe\\s+1520\\.25\\s+97\\.500\\s+0\\.000", "Cr\\s+Cr\\s+80\\.50\\s+2\\.500",
                             "Cu\\s+Cu\\s+900\\.00\\s+61\\.250", "Zn\\s+Zn\\s+400\\.75\\s+38\\.750"})
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromLatin1(line)))) << line;
    // Printed results leave the selection archive and the view's keys alike.
    EXPECT_TRUE(Selection().empty()) << "printed results leave the selection";
    EXPECT_TRUE(view->Keys().empty());
}

// The printout holds each element's line as the list shows it, an undetermined concentration
// included, with the list's decimal separator whatever locale the process runs in.
TEST_F(ResultViewTest, PrintoutShowsTheNumbersAsTheListDoes)
{
    // setDefault changes the locale of the whole process, so the locale in force beforehand is
    // kept and restored after the loop; later tests would otherwise inherit the German comma.
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        CFileArray<CElementItem> steel = Result("Проба 1", "Сталь", 1000, {{"Fe", 1520.25, 97.5}, {"Ni", 80.5, 0.0}});
        steel[0].m_dError = 1.25;
        // Marks Ni as undetermined; the printout then shows "не определена", as checked after the
        // loop.
        steel[1].m_bUnresolved = 1;
        // PrintResults(true) below empties the selection, so each locale round starts from this
        // one result only.
        Seed(m_select, steel);
        auto view = MakeView();
        const QStringList shown = view->ListControl()->toPlainText().split(QStringLiteral("\n"));
        view->PrintResults(true);
        const QString printed = PdfText(m_pdf);
        ASSERT_FALSE(printed.isEmpty()) << "no printout";
        int elementLines = 0;
        for (const QString& line : shown) {
            // An element line of the list has five tab-separated fields; the headings and the
            // other lines are skipped.
            const QStringList fields = line.trimmed().split(QLatin1Char('\t'));
            if (fields.size() != 5 || (fields[0] != QStringLiteral("Fe") && fields[0] != QStringLiteral("Ni")))
                continue;
            ++elementLines;
            QStringList escaped;
            for (const QString& field : fields)
                escaped << QRegularExpression::escape(field);
            // Each field is escaped and then joined by \s+, so a line matches however many spaces
            // pdftotext uses between its columns.
            EXPECT_TRUE(printed.contains(QRegularExpression(escaped.join(QStringLiteral("\\s+")))))
                << locale.name().toStdString() << ": \"" << line.toStdString() << "\" not printed as shown in\n"
                << printed.toStdString();
        }
        // Exactly the Fe and Ni lines must have been found in the list; zero would make the loop
        // above check nothing.
        EXPECT_EQ(elementLines, 2) << locale.name().toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("не определена"))) << locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

TEST_F(ResultViewTest, PrintedValuesStandUnderTheirOwnHeadings)
{
    // Oxide names and non-zero errors make the formula and error columns differ from the defaults.
    CFileArray<CElementItem> steel = Result("Проба 1", "Сталь", 1000, {{"Fe", 1520.25, 97.5}, {"Cr", 80.5, 12.125}});
    steel[0].SetName("Fe2O3");
    steel[0].m_dError = 1.25;
    steel[1].SetName("Cr2O3");
    steel[1].m_dError = 0.5;
    Seed(m_select, steel);
    // A second result whose concentration is undetermined: its wide text moves no column of either table.
    CFileArray<CElementItem> nickel = Result("Проба 2", "Сталь", 2000, {{"Ni", 10.0, 0.0}});
    nickel[0].m_dError = 0.25;
    nickel[0].m_bUnresolved = 1;
    Seed(m_select, nickel);
    auto view = MakeView();
    view->PrintResults(true);
    const std::vector<PdfWord> words = PdfWords(m_pdf);
    // Each heading appears once per table; its two x positions must agree within half a point.
    for (const QString& text : {QStringLiteral("Погрешность"), QStringLiteral("Концентрация")}) {
        std::vector<double> x;
        for (const PdfWord& w : words)
            if (w.text == text)
                x.push_back(w.x);
        ASSERT_EQ(x.size(), 2u) << text.toStdString();
        EXPECT_NEAR(x[0], x[1], 0.5) << text.toStdString() << " stands elsewhere in the second table";
    }
    // Returns -1 when the word is missing, so a missing value fails the EXPECT_NEAR instead of
    // matching.
    const auto xOf = [&](const QString& text) {
        const auto it = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == text; });
        return it == words.end() ? -1.0 : it->x;
    };
    // 0.250 is the second table's error and 1.250 the first's; they must start at the same x.
    EXPECT_NEAR(xOf(QStringLiteral("0.250")), xOf(QStringLiteral("1.250")), 0.5) << "errors of the two tables";
    ASSERT_FALSE(words.empty()) << "no printout";
    // Returns the first match, so headings and the Fe and Cr values are taken from the first
    // table; a missing word gets x and y of -1, which the ASSERT_GE checks stop on.
    const auto find = [&](const QString& text) {
        const auto it = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == text; });
        return it == words.end() ? PdfWord{text, -1, -1} : *it;
    };
    const QStringList headings{QStringLiteral("Элемент"), QStringLiteral("Формула"), QStringLiteral("Интенсивность"),
                               QStringLiteral("Концентрация"), QStringLiteral("Погрешность")};
    const std::vector<QStringList> rows{
        {QStringLiteral("Fe"), QStringLiteral("Fe2O3"), QStringLiteral("1520.25"), QStringLiteral("97.500"), QStringLiteral("1.250")},
        {QStringLiteral("Cr"), QStringLiteral("Cr2O3"), QStringLiteral("80.50"), QStringLiteral("12.125"), QStringLiteral("0.500")}};
    for (const QStringList& row : rows) {
        // Each row's y comes from its element symbol, so every value on the row must sit on the
        // same baseline.
        const double y = find(row[0]).y;
        for (qsizetype c = 0; c < headings.size(); ++c) {
            const PdfWord heading = find(headings[c]);
            const PdfWord value = find(row[c]);
            ASSERT_GE(heading.x, 0) << headings[c].toStdString();
            ASSERT_GE(value.x, 0) << row[c].toStdString();
            // The value starts where its heading starts (a point of glyph bearing aside), on its row.
            EXPECT_NEAR(value.x, heading.x, 1.0) << row[c].toStdString() << " under " << headings[c].toStdString();
            EXPECT_NEAR(value.y, y, 0.5) << row[c].toStdString();
        }
    }
}

TEST_F(ResultViewTest, ListAndTableColumnsLineUpUnderTheirHeadingsInTheControlsFont)
{
    // Long Cyrillic headings and a long sample name: wider than ten average characters in any font.
    CFileArray<CElementItem> steel = Result("Проба с длинным названием 12Х18Н10Т", "Сталь", 1000,
                                           {{"Fe", 1520.25, 97.5}, {"Cr", 80.5, 2.5}});
    steel[0].SetName("Fe2O3");
    Seed(m_select, steel);
    Seed(m_select, Result("Б", "Сталь", 2000, {{"Ni", 10.0, 9.75}}));
    auto view = MakeView();
    // Showing the view and processing events lays the controls out, so caret rectangles have real
    // positions.
    view->show();
    QApplication::processEvents();
    // The text stays the tab-separated text the clipboard gets.
    EXPECT_TRUE(view->ListControl()->toPlainText().contains(QStringLiteral("Fe\tFe2O3\t1520.25\t97.500\t0.000\n")));
    for (QTextEdit* edit : {view->ListControl(), view->TableControl()}) {
        // Round 0 measures the font as it is; round 1 measures after the font grows by 1.6 times,
        // checking that tab stops are worked out again for the new font.
        for (int round = 0; round < 2; ++round) {
            const auto lines = FieldSpans(edit);
            // At least three tab-separated lines are needed for the column comparisons to mean
            // anything.
            ASSERT_GE(lines.size(), 3u);
            for (const auto& line : lines) {
                for (std::size_t f = 0; f < line.size(); ++f) {
                    // Every field starts where the same field of the other lines starts ...
                    const auto same = std::find_if(lines.begin(), lines.end(), [&](const auto& other) { return other.size() > f; });
                    EXPECT_EQ(line[f].start, (*same)[f].start) << "field " << f;
                    // ... and ends before the next field begins.
                    if (f + 1 < line.size()) {
                        // A field's end strictly before the next field's start means the columns
                        // never overlap.
                        EXPECT_LT(line[f].end, line[f + 1].start) << "field " << f;
                    }
                }
            }
            // A larger font measures the stops again.
            QFont font = edit->font();
            font.setPointSizeF(font.pointSizeF() * 1.6);
            edit->setFont(font);
            QApplication::processEvents();
        }
    }
}

TEST_F(ResultViewTest, ShortPrintoutStopsAtTheFirstResultThatDoesNotFit)
{
    // Three results titled A, B and C at times 1000, 1001 and 1002, each holding two elements.
    for (int i = 0; i < 3; ++i)
        Seed(m_select, Result(i == 0 ? "A" : i == 1 ? "B" : "C", "M", 1000 + i, {{"Fe", 1.0, 1.0}, {"Cu", 2.0, 2.0}}));
    // About twelve lines a page: one result of seven lines fits, the second does not.
    auto view = MakeView(true, 60);
    // Printing only what fits removes just the first result, A, from the selection; B and C stay.
    view->PrintResults(false);
    EXPECT_EQ(Selection(), (std::vector<std::string>{"B/M", "C/M"}));
    // Printing all breaks pages between results and prints everything.
    view->PrintResults(true);
    EXPECT_TRUE(Selection().empty());
    const QString text = PdfText(m_pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Проба: B")) && text.contains(QStringLiteral("Проба: C")));
    // pdftotext separates pages with form feeds, so at least two means more than one page.
    EXPECT_GE(text.count(QLatin1Char('\f')), 2) << "more than one page";
}

TEST_F(ResultViewTest, ResultLongerThanAPageOverrunsItsOwnPage)
{
    std::vector<Line> lines;
    // Ten elements, so this result alone runs past a 60 mm page.
    for (const char* symbol : {"Fe", "Cu", "Zn", "Ni", "Cr", "Mn", "Ti", "Co", "Pb", "Sn"})
        lines.push_back({symbol, 1.0, 1.0});
    Seed(m_select, Result("Long", "M", 1000, lines));
    Seed(m_select, Result("Next", "M", 2000, {{"Fe", 1.0, 1.0}}));
    // Fifteen lines on a page of about twelve: the long result is printed (never an empty page that
    // keeps it in the selection), the next one waits.
    auto view = MakeView(true, 60);
    view->PrintResults(false);
    // The long result is printed and removed; "Next" stays in the selection.
    EXPECT_EQ(Selection(), std::vector<std::string>{"Next/M"});
    const QString text = PdfText(m_pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Проба: Long")) && text.contains(QStringLiteral("Fe")));
    EXPECT_FALSE(text.contains(QStringLiteral("Проба: Next")));
}

TEST_F(ResultViewTest, WithoutPrinterNothingIsPrintedOrRemoved)
{
    Seed(m_select, Result("A", "M", 1000, {{"Fe", 1.0, 1.0}}));
    auto view = MakeView(false);
    // Without a printer the automatic printing threshold is zero.
    EXPECT_EQ(view->Threshold(), 0);
    // No automatic printout without a printer.
    BusReceivers::Run(BusReceivers::Snapshot("tqShellResultTableChangedMsg"), 0, 0);
    EXPECT_TRUE(m_prompt.Notices().empty());
    view->PrintResults(true);
    EXPECT_EQ(m_prompt.Notices(), std::vector<std::string>{"Принтер не найден."});
    EXPECT_EQ(Selection(), std::vector<std::string>{"A/M"});

    // With a printer the threshold is kAutoPrintLines, and one short result stays far below it.
    auto printing = MakeView(true);
    EXPECT_EQ(printing->Threshold(), CResultDataView::kAutoPrintLines);
    BusReceivers::Run(BusReceivers::Snapshot("tqShellResultTableChangedMsg"), 0, 0);
    EXPECT_EQ(Selection(), std::vector<std::string>{"A/M"}) << "far below the automatic threshold";
}

TEST_F(ResultViewTest, BusySelectionChangesNothing)
{
    Seed(m_select, Result("A", "M", 1000, {{"Fe", 1.0, 1.0}}));
    // The view loads A before B is saved, so only a reload could show B.
    auto view = MakeView();
    Seed(m_select, Result("B", "M", 2000, {{"Fe", 1.0, 1.0}}));
    LockedFile holder;
    // Holding the selection file makes every read and write of it fail while it is open.
    ASSERT_EQ(holder.Open(m_select.GetPath(), LockedFile::Mode::Existing), LockedFile::Status::Ok);
    // The reload fails and the delete does nothing; the view keeps A only, while the archive holds
    // both A and B.
    EXPECT_FALSE(view->Reload());
    Select(view->ListControl(), 1, 1);
    view->OnCommand(ShellCmd::DeleteResults);
    holder.Close();
    EXPECT_EQ(Titles(view->Keys()), std::vector<std::string>{"A/M"});
    EXPECT_EQ(Selection(), (std::vector<std::string>{"A/M", "B/M"}));
}

// A selection the window cannot read whole is said with its file and cause, as the results archive is;
// what could be read is shown, and a reload that finds it so again says nothing new. Before, a torn or
// held selection was shown in part, or not refreshed, without a word.
TEST_F(ResultViewTest, ASelectionReadOnlyInPartOrNotAtAllIsSaidOnce)
{
    Seed(m_select, Result("A", "M", 1000, {{"Fe", 1.0, 1.0}}));
    Seed(m_select, Result("B", "M", 2000, {{"Fe", 1.0, 1.0}}));
    {
        std::ofstream torn(m_select.GetPath(), std::ios::binary | std::ios::app);
        // Thirteen stray bytes after the last whole record leave the file torn.
        torn << std::string(13, 'x');  // an append that stopped short
    }
    auto view = MakeView();
    // Both whole results are still read and shown in spite of the torn tail.
    EXPECT_EQ(Titles(view->Keys()), (std::vector<std::string>{"A/M", "B/M"}));
    const std::vector<std::string> torn{"Выборка прочитана не вся. "
                                        + FileFailure::Damaged("CSelectResultArchive") + "."};
    EXPECT_EQ(m_prompt.Notices(), torn);
    // A reload that finds the same tear succeeds and adds no second notice.
    EXPECT_TRUE(view->Reload());
    EXPECT_EQ(m_prompt.Notices(), torn);

    LockedFile holder;
    ASSERT_EQ(holder.Open(m_select.GetPath(), LockedFile::Mode::Existing), LockedFile::Status::Ok);
    // Two failing reloads while the file is held give a single "not read" notice between them,
    // making two notices in all.
    EXPECT_FALSE(view->Reload());
    EXPECT_FALSE(view->Reload());
    holder.Close();
    ASSERT_EQ(m_prompt.Notices().size(), 2u);
    EXPECT_EQ(m_prompt.Notices().back(),
              "Выборка не прочитана. CSelectResultArchive.sav: архив занят другой программой.");
    // The keys read before the lock stay shown.
    EXPECT_EQ(Titles(view->Keys()), (std::vector<std::string>{"A/M", "B/M"}));
}

// An archive another program holds is said with its file and cause, and the selection stays as it was.
// Before, the messages named neither ("файл выборки недоступен").
TEST_F(ResultViewTest, AHeldArchiveIsSaidWithTheFileAndChangesNothing)
{
    Seed(m_store, Result("R1", "M", 1000, {{"Fe", 1.0, 11.0}}));
    Seed(m_select, Result("A", "M", 2000, {{"Fe", 1.0, 1.0}}));
    auto view = MakeView();
    struct Case {
        const char* what;
        const CFileArchive<CElementItem>* held;
        int command;
        int code;
        const char* said;
    };
    // Each case holds one archive, runs one command and expects one notice. Code 102 adds from the
    // store and kReplaceCode replaces the selection, as the next test shows; the delete case
    // ignores the code.
    const Case cases[] = {
        {"delete", &m_select, ShellCmd::DeleteResults, 0,
         "Результаты не удалены. CSelectResultArchive.sav: архив занят другой программой."},
        {"add from a held store", &m_store, ShellCmd::OpenResults, 102,
         "Результаты не прочитаны. CResultArchive.sav: архив занят другой программой."},
        {"replace a held selection", &m_select, ShellCmd::OpenResults, CResultDataView::kReplaceCode,
         "Результаты не прочитаны. CSelectResultArchive.sav: архив занят другой программой."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CArchiveKey key{"R1", "M", 1000};
        // The chooser captures c and key by reference; both live until the command returns.
        view->SetOpenChooser([&](QWidget*) { return CResultDataView::OpenChoice{c.code, {key}}; });
        // The caret inside the first result gives the delete case something to remove.
        Select(view->ListControl(), 1, 1);
        LockedFile holder;
        ASSERT_EQ(holder.Open(c.held->GetPath(), LockedFile::Mode::Existing), LockedFile::Status::Ok);
        view->OnCommand(c.command);
        holder.Close();
        ASSERT_FALSE(m_prompt.Notices().empty());
        EXPECT_EQ(m_prompt.Notices().back(), c.said);
        // Whichever archive is held, the selection stays A/M.
        EXPECT_EQ(Selection(), std::vector<std::string>{"A/M"});
    }
}

TEST_F(ResultViewTest, OpenAddsOrReplacesFromTheStore)
{
    Seed(m_store, Result("R1", "M", 1000, {{"Fe", 1.0, 11.0}}));
    Seed(m_store, Result("R2", "M", 2000, {{"Cu", 2.0, 22.0}}));
    Seed(m_select, Result("S", "M", 3000, {{"Zn", 3.0, 33.0}}));
    auto view = MakeView();
    struct Case {
        int code;
        const char* title;
        std::int32_t time;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {102, "R1", 1000, {"S/M", "R1/M"}},
        {CResultDataView::kReplaceCode, "R2", 2000, {"R2/M"}},
    };
    for (const Case& c : cases) {
        const CArchiveKey key{c.title, "M", c.time};
        view->SetOpenChooser([&](QWidget*) { return CResultDataView::OpenChoice{c.code, {key}}; });
        view->OnCommand(ShellCmd::OpenResults);
        EXPECT_EQ(Selection(), c.expected) << c.code;
    }
    // An empty optional is the chooser being cancelled.
    view->SetOpenChooser([](QWidget*) { return std::optional<CResultDataView::OpenChoice>(); });
    view->OnCommand(ShellCmd::Open);
    EXPECT_EQ(Selection(), std::vector<std::string>{"R2/M"}) << "cancel changes nothing";
}

// A disk without room for the chosen results loses nothing from the selection (a replaced one is put
// back: it had room) and tells the operator the file and the cause.
TEST_F(ResultViewTest, OpenOnAFullDiskKeepsTheSelectionAndSaysWhy)
{
    // A one-MiB disk; where mounting is refused the test is skipped and nothing below runs.
    SmallDisk disk(1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    // Points the program's file folder at the small disk before the archives are seeded and the
    // view is built. The fixture's folder is restored at the end.
    qputenv("TELLARIX_FILES", disk.Path().c_str());
    // A hundred lines make the chosen result large; FillLeaving then leaves only 4 KiB free for
    // the selection to grow into.
    std::vector<Line> many(100, Line{"Fe", 1.0, 11.0});
    Seed(m_store, Result("R1", "M", 1000, many));
    Seed(m_select, Result("S", "M", 3000, {{"Zn", 3.0, 33.0}}));
    auto view = MakeView(false);
    disk.FillLeaving(4 << 10);
    for (const int code : {102, CResultDataView::kReplaceCode}) {
        SCOPED_TRACE(code);
        const CArchiveKey key{"R1", "M", 1000};
        view->SetOpenChooser([&](QWidget*) { return CResultDataView::OpenChoice{code, {key}}; });
        view->OnCommand(ShellCmd::OpenResults);
        EXPECT_EQ(Selection(), std::vector<std::string>{"S/M"});
        ASSERT_FALSE(m_prompt.Notices().empty());
        EXPECT_EQ(m_prompt.Notices().back(), "Результаты не добавлены в выборку. CSelectResultArchive.sav: нет места на диске.");
    }
    // One notice per code, so each failing open is reported once.
    EXPECT_EQ(m_prompt.Notices().size(), 2u);
    // The view is destroyed before the file folder is set back to the fixture's directory.
    view.reset();
    qputenv("TELLARIX_FILES", m_dir.path().toLocal8Bit());
}

TEST_F(ResultViewTest, OpenRunsTheArchiveBrowserOnResults)
{
    Seed(m_store, Result("R1", "M", 1000, {{"Fe", 1.0, 11.0}}));
    Seed(m_select, Result("S", "M", 3000, {{"Zn", 3.0, 33.0}}));
    auto view = MakeView();
    int kind = 0;
    // The driver takes the place of the operator. It records the dialog's kind, picks the ".M"
    // group in the tree, selects R1 in the list and clicks the IdSecond button. ASSERT inside the
    // lambda returns only from the lambda.
    CSaveLoadDlg::SetTestDriver([&kind](CSaveLoadDlg& dialog) {
        kind = dialog.GetKind();
        const auto groups = dialog.Tree()->findItems(QStringLiteral(".M"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(groups.size(), 1);
        dialog.Tree()->setCurrentItem(groups.front());
        const auto found = dialog.List()->findItems(QStringLiteral("R1"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        found.front()->setSelected(true);
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdSecond))->click();
    });
    view->OnCommand(ShellCmd::OpenResults);
    // The driver is cleared, so later dialogs are not scripted.
    CSaveLoadDlg::SetTestDriver({});
    EXPECT_EQ(kind, CSaveLoadDlg::ResultKind);
    // R1 is added after S, as with code 102.
    EXPECT_EQ(Selection(), (std::vector<std::string>{"S/M", "R1/M"}));
}

TEST_F(ResultViewTest, NewListAsksBeforeEmptyingTheSelection)
{
    Seed(m_select, Result("A", "M", 1000, {{"Fe", 1.0, 1.0}}));
    auto view = MakeView();
    view->OnCommand(ShellCmd::NewResults);  // the scripted answer is No
    EXPECT_EQ(Selection(), std::vector<std::string>{"A/M"});
    m_prompt.Answer(true);
    // With the answer Yes, the New command empties both the archive and the view.
    view->OnCommand(ShellCmd::New);
    EXPECT_TRUE(Selection().empty());
    EXPECT_TRUE(view->Keys().empty());
}

// A result text in the separator of the process's locale, a point or a comma, is read whole and shown
// as it was written: nothing read as 0 or cut at the comma.
TEST_F(ResultViewTest, ImportedResultsShowTheirConcentrations)
{
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::Russian, QLocale::Russia)}) {
        QLocale::setDefault(locale);
        // The separator the export uses in this locale, which the file below is written with.
        const char separator = CTextExport::DecimalSeparator();
        std::string file = "Sample: X1\r\nMethod: Steel\r\nDate: 01/02/26 10:20:30\r\nFe\t1520.25\t97.125\r\nCr\t80.5\t2.875\r\n";
        // Every point in the file becomes the separator; the date uses slashes, so only the
        // numbers change.
        std::replace(file.begin(), file.end(), '.', separator);
        const auto path = std::filesystem::path(m_dir.path().toStdString()) / "results.txt";
        std::ofstream(path, std::ios::binary) << file;
        // No value from ImportResultFile means the import succeeded.
        ASSERT_FALSE(CTextExport::ImportResultFile(path, separator).has_value()) << locale.name().toStdString();

        auto view = MakeView();
        ASSERT_EQ(view->Keys().size(), 1u) << locale.name().toStdString();
        const QString list = view->ListControl()->toPlainText();
        // 80.5 is shown as 80.50, the two-decimal intensity format, written with the locale's
        // separator.
        for (const char* number : {"1520.25", "97.125", "80.50", "2.875"}) {
            QString shown = QString::fromLatin1(number);
            shown.replace(QLatin1Char('.'), QLatin1Char(separator));
            EXPECT_TRUE(list.contains(shown)) << locale.name().toStdString() << ": " << number << " in\n" << list.toStdString();
        }
        // The selection is emptied so the next round again expects exactly one key.
        ASSERT_EQ(m_select.DeleteAll(), ArchiveStatus::Ok);
    }
    QLocale::setDefault(before);
}

TEST_F(ResultViewTest, ImportingResultsRefreshesTheListOnShow)
{
    Seed(m_select, Result("Старая", "M", 1000, {{"Fe", 1.0, 1.0}}));
    auto view = MakeView();
    // What arrives on the bus reaches the program's windows, as the session bus's dispatcher does it.
    m_bus->Handle("tqLoadDataMsg", [](std::int32_t w, std::int32_t l) {
        return BusReceivers::Run(BusReceivers::Snapshot("tqLoadDataMsg"), w, l).value_or(0);
    });
    ASSERT_EQ(view->Keys().size(), 1u);
    const auto path = std::filesystem::path(m_dir.path().toStdString()) / "imported.txt";
    std::ofstream(path, std::ios::binary) << "Sample: X1\r\nMethod: Steel\r\nDate: 01/02/26 10:20:30\r\nFe\t1520.25\t97.125\r\n";
    // The second chooser picks the results kind and the file to import; the first is left empty.
    CTextFileCommands::SetChoosers({}, [&](CTextFileCommands::ImportKind& kind) {
        kind = CTextFileCommands::ImportKind::Results;
        return path;
    });
    CTextFileCommands::RunImport(nullptr);
    // The choosers are reset so later tests do not reuse this path.
    CTextFileCommands::SetChoosers({}, {});
    EXPECT_TRUE(m_prompt.Notices().empty());
    // The view sees the import only once posted bus messages are delivered; before that its keys
    // still hold the old result alone.
    m_bus->DeliverPosted();
    // The imported result comes after the existing one in the selection.
    EXPECT_EQ(Titles(view->Keys()), (std::vector<std::string>{"Старая/M", "X1/Steel"}));
    EXPECT_TRUE(view->ListControl()->toPlainText().contains(QStringLiteral("Fe\tFe\t")));
}

namespace {

// Adds a document template and a shown MDI area, so Open can create a result frame with the batch
// view above and the data view below.
class ResultFrameTest : public ResultViewTest {
protected:
    void SetUp() override
    {
        ResultViewTest::SetUp();
        // Registers the result template with a frame factory and a factory for the upper view.
        m_template = std::make_unique<CDocTemplate>(
            ShellTemplate::Result, QStringLiteral("\nРезультат\nРезультат\n\n\nTellarix.Document\nTellar Document"),
            [] { return new CResultSplitterFrame; }, [](QWidget* p) -> CView* { return new CResultBatchView(p); });
        m_area.resize(900, 700);
        m_area.show();
    }
    CResultSplitterFrame* Open()
    {
        CTellarixDoc* doc = m_template->OpenDocumentFile(&m_area);
        // Open returns null when the template cannot open a document.
        if (!doc)
            return nullptr;
        // The newest subwindow is the frame just opened.
        auto* frame = qobject_cast<CResultSplitterFrame*>(m_area.subWindowList().last());
        frame->resize(800, 600);
        return frame;
    }
    QMdiArea m_area;
    std::unique_ptr<CDocTemplate> m_template;
};

} // namespace

TEST_F(ResultFrameTest, UpperPaneShowsOnlyForTasksWithoutResults)
{
    CResultSplitterFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    QSplitter* splitter = frame->Splitter();
    ASSERT_EQ(splitter->count(), 2);
    EXPECT_NE(qobject_cast<CResultBatchView*>(splitter->widget(0)), nullptr);
    EXPECT_NE(qobject_cast<CResultDataView*>(splitter->widget(1)), nullptr);
    // The upper, batch view is active, so plain commands go to it first.
    EXPECT_EQ(frame->GetActiveView(), splitter->widget(0));
    // The upper pane starts collapsed to zero height.
    EXPECT_EQ(splitter->sizes()[0], 0) << "tasks hidden at start";

    struct Step {
        int command;
        bool upperShown;
    };
    const Step steps[] = {
        {ShellCmd::Tasks, false},    // both shown: the upper row asks for 1, below its minimum
        {ShellCmd::Results, true},   // tasks without results: the whole height
        {ShellCmd::Tasks, false},
    };
    // Each command must be handled; the upper pane then either fills the splitter's height less
    // its handle, with one pixel to spare, or collapses to zero.
    for (const Step& s : steps) {
        EXPECT_TRUE(frame->OnCommand(s.command));
        const QList<int> sizes = splitter->sizes();
        if (s.upperShown)
            EXPECT_GE(sizes[0], splitter->height() - splitter->handleWidth() - 1) << s.command;
        else
            EXPECT_EQ(sizes[0], 0) << s.command;
    }
    frame->close();
    // The close request is refused, so the frame stays visible.
    EXPECT_TRUE(frame->isVisible()) << "the Result window cannot be closed";
}

TEST_F(ResultFrameTest, CommandsReachBothPanesAndDeviceCommandsGoToEveryProgram)
{
    std::vector<std::tuple<std::string, std::int32_t>> posted;
    for (std::string name : {"tqSetTubePowerMsg", "tqSetHeliumValveMsg"})
        m_bus->Handle(name, [&posted, name](std::int32_t w, std::int32_t) {
            posted.emplace_back(name, w);
            return 0;
        });
    Seed(m_select, Result("A", "M", 1000, {{"Fe", 1.0, 1.0}}));
    CResultSplitterFrame* frame = Open();
    ASSERT_NE(frame, nullptr);

    // The tube commands post their messages without asking anything.
    EXPECT_TRUE(frame->OnCommand(ShellCmd::TubeOn));
    EXPECT_TRUE(frame->OnCommand(ShellCmd::TubeOff));
    m_prompt.Answer(true);
    // The helium commands ask first: the Yes answer lets HeliumOn post, while HeliumOff gets the
    // scripted No and posts nothing, yet still counts as handled.
    EXPECT_TRUE(frame->OnCommand(ShellCmd::HeliumOn));
    EXPECT_TRUE(frame->OnCommand(ShellCmd::HeliumOff));  // answered No
    // Nothing reaches the handlers until the posted messages are delivered.
    m_bus->DeliverPosted();
    EXPECT_EQ(posted, (std::vector<std::tuple<std::string, std::int32_t>>{
                          {"tqSetTubePowerMsg", 1}, {"tqSetTubePowerMsg", 0}, {"tqSetHeliumValveMsg", 1}}));

    // The lower pane's command through the frame.
    m_prompt.Answer(true);
    // NewResults belongs to the lower data view, yet the frame hands it on and the view empties
    // the selection.
    EXPECT_TRUE(frame->OnCommand(ShellCmd::NewResults));
    EXPECT_TRUE(Selection().empty());
    // Outside the forwarded range the ordinary routing (the active, upper view) does not know it.
    EXPECT_FALSE(frame->OnCommand(10850));
}

TEST_F(ResultFrameTest, ScreenshotOfTheResultWindow)
{
    // Two results an hour apart, so the list shows distinct times.
    Seed(m_select, Result("Проба 1", "Сталь", 1700000000, {{"Fe", 1520.25, 97.5}, {"Cr", 80.5, 2.5}}));
    Seed(m_select, Result("Проба 2", "Латунь", 1700003600, {{"Cu", 900.0, 61.25}, {"Zn", 400.75, 38.75}}));
    CResultSplitterFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    QCoreApplication::processEvents();
    // The lower pane's text must be filled before the picture is taken, or the screenshot would
    // show an empty list.
    EXPECT_EQ(frame->Splitter()->widget(1)->findChild<QTextEdit*>()->toPlainText().isEmpty(), false);
    // Saves an image of the whole frame under the name "ResultWindow".
    SaveArtefact(*frame, "ResultWindow");
}
