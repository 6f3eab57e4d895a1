#include "windows/CResultDataView.h"

#include "controls/CTabColumns.h"
#include "exchange/FileFailure.h"
#include "exchange/MessageTable.h"
#include "platform/Cp1251.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CCmdUI.h"
#include "shell/CDefaultPrinter.h"
#include "shell/CMainFrame.h"
#include "shell/CSaveLoadDlg.h"
#include "shell/CShellPrompt.h"
#include "shell/CTextExport.h"
#include "shell/CommandIds.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QTabBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextOption>

#include <algorithm>
#include <vector>

namespace {

constexpr int kTabStrip = 30;
// The results are what the window is read for: never below the size of a text-box default of the
// desktop the system came from, whatever smaller user-interface font is in use. In points, so the
// pixels follow the screen's dpi.
constexpr double kMinResultPoints = 10.0;

// A CP1251 text with "\r\n" line ends as the controls show it: each byte is one character, and the
// carriage returns go. byteRanges map to character ranges of the shown text.
QString ShownText(const std::string& cp1251, const std::vector<std::pair<int, int>>& byteRanges,
                  std::vector<std::pair<int, int>>& ranges)
{
    std::vector<int> shownAt(cp1251.size() + 1, 0);
    int shown = 0;
    for (std::size_t i = 0; i < cp1251.size(); ++i) {
        shownAt[i] = shown;
        if (cp1251[i] != '\r')
            ++shown;
    }
    shownAt[cp1251.size()] = shown;
    ranges.clear();
    for (const auto& [first, end] : byteRanges)
        ranges.emplace_back(shownAt[static_cast<std::size_t>(first)], shownAt[static_cast<std::size_t>(end)]);
    std::string text = cp1251;
    std::erase(text, '\r');
    return QString::fromStdString(Cp1251::ToUtf8(text));
}

QString FromCp(const std::string& cp1251)
{
    return QString::fromStdString(Cp1251::ToUtf8(cp1251));
}

void Message(const char* text)
{
    CShellPrompt::ShowInstalled(text, CShellPrompt::Icon::None);
}

// The results of the keys, in key order; an entry no longer stored stays a default image.
ArchiveStatus ReadResults(const CFileArchive<CElementItem>& archive, const std::vector<CArchiveKey>& keys,
                          std::vector<CFileArray<CElementItem>>& lists)
{
    ArchiveStatus status = archive.FindAll(keys, lists);
    if (status != ArchiveStatus::Ok)
        return status;
    // FindAll tells entries apart by title and time only; one sample stored under two methods in the
    // same second is read again by its whole key.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const bool shared = std::any_of(keys.begin(), keys.end(), [&](const CArchiveKey& other) {
            return &other != &keys[k] && other.m_nTime == keys[k].m_nTime
                && CFileArchive<CElementItem>::IsSameName(other.m_strTitle, keys[k].m_strTitle);
        });
        if (!shared)
            continue;
        CFileArray<CElementItem> image;
        status = archive.Find(keys[k], image, true, true);
        if (status != ArchiveStatus::Ok && status != ArchiveStatus::NotFound)
            return status;
        lists[k] = status == ArchiveStatus::Ok ? image : CFileArray<CElementItem>();
    }
    return ArchiveStatus::Ok;
}

// The archive browser in open mode for results.
std::optional<CResultDataView::OpenChoice> ChooseInBrowser(QWidget* parent)
{
    CSaveLoadDlg dialog(parent);
    dialog.SetMode(CSaveLoadDlg::OpenMode);
    dialog.SetKind(CSaveLoadDlg::ResultKind);
    const int code = dialog.exec();
    if (code != CSaveLoadDlg::kOpenResult && code != CSaveLoadDlg::kSecondResult)
        return std::nullopt;
    return CResultDataView::OpenChoice{code, dialog.SelectedKeys()};
}

} // namespace

CResultDataView::CResultDataView(QWidget* parent) : CView(parent)
{
    m_resultArchive.SetName("CResultArchive");
    m_selectArchive.SetName("CSelectResultArchive");
    m_tabs = new QTabBar(this);
    m_list = new QTextEdit(this);
    m_table = new QTextEdit(this);
    QFont reading = font();
    if (reading.pointSizeF() > 0.0 && reading.pointSizeF() < kMinResultPoints)
        reading.setPointSizeF(kMinResultPoints);
    for (QTextEdit* edit : {m_list, m_table}) {
        edit->setFont(reading);
        edit->setReadOnly(true);
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        edit->setLineWrapMode(QTextEdit::NoWrap);
        edit->setContextMenuPolicy(Qt::NoContextMenu);  // the view's own menu
    }
    m_list->installEventFilter(this);
    m_table->installEventFilter(this);
    m_openChooser = ChooseInBrowser;
    m_printerFactory = CDefaultPrinter::Make;
    RegisterMessages();
    RegisterCommands();
}

CResultDataView::~CResultDataView() = default;

void CResultDataView::RegisterMessages()
{
    BusReceivers::Handle(this, tqLoadDataMsg, [this](std::int32_t, std::int32_t) {
        Reload();
        return 0;
    });
    BusReceivers::Handle(this, tqSaveDataMsg, [](std::int32_t, std::int32_t) { return 0; });
    BusReceivers::Handle(this, tqShellResultTableChangedMsg, [this](std::int32_t, std::int32_t) {
        if (m_nThreshold >= 1 && LinesOnShow() > m_nThreshold)
            PrintResults(false);
        return 0;
    });
}

void CResultDataView::OnInitialUpdate()
{
    QFont tabFont(QStringLiteral("Arial"));
    tabFont.setPointSizeF(8.5);
    m_tabs->setFont(tabFont);
    m_tabs->addTab(QStringLiteral("Список"));
    m_tabs->addTab(QStringLiteral("Таблица"));
    m_tabs->setCurrentIndex(0);
    connect(m_tabs, &QTabBar::currentChanged, this, &CResultDataView::OnTabChanged);
    m_tabs->show();
    m_table->hide();
    Reload();
    m_list->show();
    m_nThreshold = LinesPerPageThreshold();
    resizeEvent(nullptr);
}

void CResultDataView::resizeEvent(QResizeEvent*)
{
    m_tabs->setGeometry(0, 0, width(), kTabStrip);
    m_list->setGeometry(0, kTabStrip, width(), std::max(0, height() - kTabStrip));
    m_table->setGeometry(0, kTabStrip, width(), std::max(0, height() - kTabStrip));
}

void CResultDataView::OnTabChanged(int index)
{
    m_list->setVisible(index == 0);
    m_table->setVisible(index == 1);
}

bool CResultDataView::Reload()
{
    std::vector<CArchiveKey> keys;
    std::vector<CFileArray<CElementItem>> lists;
    // A busy or unreadable selection leaves what is on show: the view never acts on a list it
    // could not read. Either, and a selection read only up to its damage, is said with the file.
    ArchiveStatus status = m_selectArchive.GetEntries(keys, 0, 0, {}, {});
    if (status == ArchiveStatus::Ok)
        status = ReadResults(m_selectArchive, keys, lists);
    if (status != ArchiveStatus::Ok) {
        SaySelection("Выборка не прочитана. " + FileFailure::Of(m_selectArchive, status) + ".");
        return false;
    }
    SaySelection(m_selectArchive.Damaged()
                     ? "Выборка прочитана не вся. " + FileFailure::Damaged(m_selectArchive.GetName()) + "."
                     : std::string());
    m_keys = std::move(keys);
    m_lists = std::move(lists);
    FillTexts();
    return true;
}

void CResultDataView::SaySelection(const std::string& said)
{
    if (said == m_sSelectionSaid)
        return;
    m_sSelectionSaid = said;
    if (!said.empty())
        Message(said.c_str());
}

void CResultDataView::FillTexts()
{
    const char separator = CTextExport::DecimalSeparator();
    std::vector<std::pair<int, int>> byteRanges;
    const std::string report = CTextExport::FormatResultReport(m_lists, m_keys, byteRanges, separator);
    m_list->setPlainText(ShownText(report, byteRanges, m_ranges));
    std::vector<std::pair<int, int>> unused;
    const std::string table = CTextExport::FormatResultTable(m_lists, m_keys, 1, separator)
        + CTextExport::FormatResultTable(m_lists, m_keys, 2, separator);
    m_table->setPlainText(ShownText(table, {}, unused));
    CTabColumns::Apply(m_list);
    CTabColumns::Apply(m_table);
}

long long CResultDataView::LinesOnShow() const
{
    long long lines = 0;
    for (const auto& list : m_lists)
        lines += list.GetSize() + 5;
    return lines;
}

std::unique_ptr<QPrinter> CResultDataView::MakePrinter() const
{
    return m_printerFactory ? m_printerFactory() : nullptr;
}

int CResultDataView::LinesPerPageThreshold() const
{
    return MakePrinter() ? kAutoPrintLines : 0;
}

std::optional<std::size_t> CResultDataView::DrawPages(QPainter& painter, QPrinter& printer, bool bAll) const
{
    const QFont previous = painter.font();
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(12);
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    const int h = std::max(1, metrics.height() + metrics.leading());
    const long long linesPerPage = printer.height() / h;
    constexpr int x = 10;
    int y = h;
    long long used = 0;
    const auto line = [&](const QString& text) {
        painter.drawText(x, y + metrics.ascent(), text);
        y += h;
    };
    const std::vector<int> columnX = PrintColumns(metrics, x);
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        const CFileArray<CElementItem>& list = m_lists[i];
        const long long lines = list.GetSize() + 5;
        // A result that does not fit starts the next page; one longer than a page overruns it (a page
        // that holds nothing yet is not left blank).
        if (used > 0 && used + lines > linesPerPage) {
            if (!bAll) {
                painter.setFont(previous);
                return i;
            }
            used = 0;
            y = h;
            if (!printer.newPage()) {
                painter.setFont(previous);
                return std::nullopt;
            }
        }
        used += lines;
        line(QStringLiteral("Проба: %1").arg(FromCp(m_keys[i].m_strTitle)));
        const std::string& method = m_keys[i].m_strGroup;
        line(QStringLiteral("Метод: %1").arg(CSaveLoadDlg::IsNoGroup(method) ? QStringLiteral("не задан") : FromCp(method)));
        line(QStringLiteral("Дата анализа: %1").arg(QString::fromLatin1(CTextExport::FormatDate(list.GetTime()))));
        std::vector<QStringList> rows{PrintHeadings()};
        for (int e = 0; e < list.GetSize(); ++e)
            rows.push_back(PrintedRow(list[e]));
        for (const QStringList& row : rows) {
            for (std::size_t c = 0; c < columnX.size(); ++c)
                painter.drawText(columnX[c], y + metrics.ascent(), row[static_cast<qsizetype>(c)]);
            y += h;
        }
        y += h;
    }
    painter.setFont(previous);
    return m_lists.size();
}

std::vector<int> CResultDataView::PrintColumns(const QFontMetrics& metrics, int x) const
{
    // Each column starts where its heading starts and is as wide as its widest field in any result
    // printed, so no value stands under another column's heading whatever the printer's font, and the
    // tables of one printout share their columns: a wide "не определена" moves none of them.
    std::vector<QStringList> rows{PrintHeadings()};
    for (const CFileArray<CElementItem>& list : m_lists)
        for (int e = 0; e < list.GetSize(); ++e)
            rows.push_back(PrintedRow(list[e]));
    std::vector<int> columnX(rows.front().size(), x);
    for (std::size_t c = 1; c < columnX.size(); ++c) {
        int widest = 0;
        for (const QStringList& row : rows)
            widest = std::max(widest, metrics.horizontalAdvance(row[static_cast<qsizetype>(c - 1)]));
        columnX[c] = columnX[c - 1] + widest + 2 * metrics.averageCharWidth();
    }
    return columnX;
}

QStringList CResultDataView::PrintHeadings()
{
    return {QStringLiteral("Элемент"), QStringLiteral("Формула"), QStringLiteral("Интенсивность"),
            QStringLiteral("Концентрация"), QStringLiteral("Погрешность")};
}

QStringList CResultDataView::PrintedRow(const CElementItem& item)
{
    // The numbers as the list shows them, with its decimal separator: the paper and the screen agree.
    const auto number = [](double value, int precision) {
        std::string text = CTextExport::FormatFixed(value, 0, precision);
        std::replace(text.begin(), text.end(), '.', CTextExport::DecimalSeparator());
        return QString::fromLatin1(text);
    };
    const QString concentration = item.IsUnresolved() ? QStringLiteral("не определена") : number(item.m_dConcentration, 3);
    return {FromCp(item.GetSymbol()), FromCp(item.GetName()), number(item.m_dIntensity, 2), concentration,
            number(item.m_dError, 3)};
}

void CResultDataView::PrintResults(bool bAll)
{
    std::size_t firstNotPrinted = 0;
    if (std::unique_ptr<QPrinter> printer = MakePrinter(); !printer) {
        Message("Принтер не найден.");
    } else {
        printer->setDocName(QStringLiteral("Tellarix Result"));
        QPainter painter;
        if (!painter.begin(printer.get())) {
            Message("Принтер не удалось подготовить к печати.");
        } else if (const auto drawn = DrawPages(painter, *printer, bAll); !drawn) {
            Message("Не удалось начать страницу печати.");
            printer->abort();
            painter.end();
        } else if (painter.end()) {
            firstNotPrinted = *drawn;
        } else {
            Message("Принтер не удалось подготовить к печати.");
        }
    }
    // Only the printed results leave the selection, by their keys: a result that arrived meanwhile,
    // or one of the same title in another group, stays.
    if (firstNotPrinted > 0) {
        const std::vector<CArchiveKey> printed(m_keys.begin(), m_keys.begin() + static_cast<std::ptrdiff_t>(firstNotPrinted));
        m_selectArchive.DeleteKeys(printed, true);
    }
    Reload();
}

int CResultDataView::ResultAt(int position) const
{
    for (std::size_t i = 0; i < m_ranges.size(); ++i)
        if (position >= m_ranges[i].first && position < m_ranges[i].second)
            return static_cast<int>(i);
    return -1;
}

void CResultDataView::DeleteSelected()
{
    if (m_tabs->currentIndex() != 0)
        return;
    const QTextCursor cursor = m_list->textCursor();
    const int first = cursor.selectionStart();
    const int last = std::max(first, cursor.selectionEnd() - 1);
    const int from = ResultAt(first);
    const int to = ResultAt(last);
    if (from < 0 || to < 0)
        return;
    const auto begin = static_cast<std::ptrdiff_t>(from);
    const auto end = static_cast<std::ptrdiff_t>(to) + 1;
    const std::vector<CArchiveKey> chosen(m_keys.begin() + begin, m_keys.begin() + end);
    // By key, not by title: a same-titled result of another method stays in the selection.
    if (const ArchiveStatus deleted = m_selectArchive.DeleteKeys(chosen, true); deleted != ArchiveStatus::Ok) {
        Message(("Результаты не удалены. " + FileFailure::Of(m_selectArchive, deleted) + ".").c_str());
        return;
    }
    m_keys.erase(m_keys.begin() + begin, m_keys.begin() + end);
    m_lists.erase(m_lists.begin() + begin, m_lists.begin() + end);
    FillTexts();
    const int length = static_cast<int>(m_list->toPlainText().size());
    QTextCursor caret = m_list->textCursor();
    caret.setPosition(std::clamp(first >= length ? first - 1 : first, 0, length));
    m_list->setTextCursor(caret);
}

void CResultDataView::OpenResults()
{
    const std::optional<OpenChoice> choice = m_openChooser(this);
    if (!choice || choice->keys.empty())
        return;
    // The chosen results are read before the selection is touched: a failed read changes nothing.
    std::vector<CFileArray<CElementItem>> lists;
    if (const ArchiveStatus read = ReadResults(m_resultArchive, choice->keys, lists); read != ArchiveStatus::Ok) {
        Message(("Результаты не прочитаны. " + FileFailure::Of(m_resultArchive, read) + ".").c_str());
        return;
    }
    // A selection being replaced is kept in memory until the new one stands: a disk without room for
    // the new one gets the old one back (it had room).
    std::vector<CFileArray<CElementItem>> before;
    if (choice->nCode == kReplaceCode) {
        std::vector<CArchiveKey> keys;
        ArchiveStatus kept = m_selectArchive.GetEntries(keys, 0, 0, {}, {});
        if (kept == ArchiveStatus::Ok)
            kept = ReadResults(m_selectArchive, keys, before);
        if (kept == ArchiveStatus::Ok)
            kept = m_selectArchive.DeleteAll();
        if (kept != ArchiveStatus::Ok) {
            Message(("Результаты не прочитаны. " + FileFailure::Of(m_selectArchive, kept) + ".").c_str());
            return;
        }
    }
    const auto store = [this](const std::vector<CFileArray<CElementItem>>& images) {
        for (const CFileArray<CElementItem>& image : images) {
            if (image.GetTime() == 0 && image.GetSize() == 0)
                continue;  // no longer in the store
            if (const ArchiveStatus saved = m_selectArchive.Save(image, false, false, false); saved != ArchiveStatus::Ok)
                return saved;
        }
        return ArchiveStatus::Ok;
    };
    if (const ArchiveStatus stored = store(lists); stored != ArchiveStatus::Ok) {
        const std::string failure = FileFailure::Of(m_selectArchive, stored);
        if (choice->nCode == kReplaceCode && m_selectArchive.DeleteAll() == ArchiveStatus::Ok)
            store(before);
        Message(("Результаты не добавлены в выборку. " + failure + ".").c_str());
    }
    Reload();
}

void CResultDataView::EmptySelection()
{
    if (!CMainFrame::AskYesNo("Вы хотите удалить все результаты из таблицы?"))
        return;
    m_selectArchive.DeleteAll();
    Reload();
}

void CResultDataView::CopySelection()
{
    (m_tabs->currentIndex() == 0 ? m_list : m_table)->copy();
}

void CResultDataView::RegisterCommands()
{
    using namespace ShellCmd;
    CCommandMap& c = Commands();
    c.Add(Print, [this] {
        if (CShellPrompt::AskInstalled("Вывести результаты на печать?", CShellPrompt::Icon::None, true))
            PrintResults(true);
    });
    c.Add({ShellCmd::OpenResults, Open}, [this] { OpenResults(); });
    c.Add({NewResults, New}, [this] { EmptySelection(); });
    c.Add(CopyResults, [this] { CopySelection(); });
    c.Add(DeleteResults, [this] { DeleteSelected(); });
}

void CResultDataView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Копировать в буфер"), this, [this] { OnCommand(ShellCmd::CopyResults); });
    menu.addAction(QStringLiteral("Удалить"), this, [this] { OnCommand(ShellCmd::DeleteResults); });
    menu.exec(event->globalPos());
}

bool CResultDataView::eventFilter(QObject* watched, QEvent* event)
{
    // The stops are measured in the control's font: a new font measures them again.
    if ((watched == m_list || watched == m_table) && event->type() == QEvent::FontChange)
        CTabColumns::Apply(static_cast<QTextEdit*>(watched));
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteSelected();
        return true;
    }
    return CView::eventFilter(watched, event);
}
