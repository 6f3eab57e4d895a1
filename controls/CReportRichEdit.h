#pragma once

#include <QTextEdit>

// The rich-text box of the archive browser that shows an entry's description, with a context menu
// whose one command copies the selected text to the clipboard.
class CReportRichEdit : public QTextEdit {
    Q_OBJECT

public:
    static constexpr int kCopyCommand = 32861;

    explicit CReportRichEdit(QWidget* parent = nullptr);

    void RunCommand(int id);
    // Where the menu opens: at the mouse, or 5 pixels into the client area when asked from the
    // keyboard.
    QPoint MenuPosition(const QContextMenuEvent& event) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
