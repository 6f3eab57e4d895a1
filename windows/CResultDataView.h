#pragma once

#include "exchange/CArchiveKey.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "shell/CView.h"

#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QFontMetrics;
class QPainter;
class QPrinter;
class QTabBar;
class QTextEdit;

// The lower pane of the Result window: the working selection of results ("CSelectResultArchive") as a
// list and as a table, switched by two tabs. It opens results from the store ("CResultArchive") into the
// selection, deletes results by their archive key and prints the selection on the default printer; a
// printed result leaves the selection.
class CResultDataView : public CView {
    Q_OBJECT
public:
    static constexpr int kReplaceCode = 101;  // the browser's "replace the selection" ending
    static constexpr int kAutoPrintLines = 1000000;

    // What the archive browser returned in open mode for results: its ending code and the chosen keys.
    struct OpenChoice {
        int nCode = 0;
        std::vector<CArchiveKey> keys;
    };
    using OpenChooser = std::function<std::optional<OpenChoice>(QWidget* parent)>;
    // The default printer (none: nullptr); tests hand in a PDF printer.
    using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;

    explicit CResultDataView(QWidget* parent = nullptr);
    ~CResultDataView() override;

    void OnInitialUpdate() override;

    // Lists the selection again; false (and nothing changed) when the archive could not be read.
    bool Reload();
    void FillTexts();
    void PrintResults(bool bAll);
    void DeleteSelected();
    int LinesPerPageThreshold() const;
    // Draws the results from the first on pages of the painter's device; the index of the first result
    // not printed, or nothing when a further page could not be started.
    std::optional<std::size_t> DrawPages(QPainter& painter, QPrinter& printer, bool bAll) const;
    // The lines of the results on show (m + 5 for a result of m elements).
    long long LinesOnShow() const;
    // The printed element table: its headings and one element's fields under them.
    static QStringList PrintHeadings();
    static QStringList PrintedRow(const CElementItem& item);
    // Where the printed table's columns start, from x, the same for every result printed.
    std::vector<int> PrintColumns(const QFontMetrics& metrics, int x) const;

    void SetOpenChooser(OpenChooser chooser) { m_openChooser = std::move(chooser); }
    void SetPrinterFactory(PrinterFactory factory) { m_printerFactory = std::move(factory); }

    const std::vector<CArchiveKey>& Keys() const { return m_keys; }
    // Character ranges [first, end) of each result in the list text.
    const std::vector<std::pair<int, int>>& Ranges() const { return m_ranges; }
    QTextEdit* ListControl() const { return m_list; }
    QTextEdit* TableControl() const { return m_table; }
    QTabBar* Tabs() const { return m_tabs; }
    int Threshold() const { return m_nThreshold; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenResults();
    void EmptySelection();
    void CopySelection();
    void OnTabChanged(int index);
    void RegisterMessages();
    void SaySelection(const std::string& said);
    void RegisterCommands();
    std::unique_ptr<QPrinter> MakePrinter() const;
    // The result whose list range holds the character, or -1.
    int ResultAt(int position) const;

    CFileArchive<CElementItem> m_resultArchive;
    CFileArchive<CElementItem> m_selectArchive;
    // What the last reload said of the selection's file: each reload of a series is not said again.
    std::string m_sSelectionSaid;
    std::vector<CArchiveKey> m_keys;
    std::vector<CFileArray<CElementItem>> m_lists;
    std::vector<std::pair<int, int>> m_ranges;
    QTabBar* m_tabs = nullptr;
    QTextEdit* m_list = nullptr;
    QTextEdit* m_table = nullptr;
    int m_nThreshold = 0;
    OpenChooser m_openChooser;
    PrinterFactory m_printerFactory;
};
