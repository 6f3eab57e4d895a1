/*
 * Checks CReportRichEdit's copy command and where its context menu opens. With nothing selected,
 * copying leaves the clipboard alone; otherwise only the selected characters are copied. A
 * keyboard request opens the menu at viewport point (5, 5) in global coordinates, while a mouse
 * request uses the event's own global position.
 */
#include "controls/CReportRichEdit.h"

#include "controls/TestArtefacts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QTextCursor>

namespace {

TEST(ReportRichEditTest, CopyCommandCopiesTheSelectionOnly)
{
    CReportRichEdit edit;
    edit.setPlainText(QStringLiteral("Образец: сталь 12Х18Н10Т\nГруппа: 2024"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    edit.RunCommand(CReportRichEdit::kCopyCommand); // nothing selected
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    QTextCursor cursor = edit.textCursor();
    // Characters 9 to 14 cover the word after the nine-character label at the start of the first
    // line.
    cursor.setPosition(9);
    cursor.setPosition(14, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    edit.resize(320, 90);
    SaveArtefact(edit.grab().toImage(), "report_rich_edit");
    edit.RunCommand(CReportRichEdit::kCopyCommand);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("сталь"));
}

TEST(ReportRichEditTest, KeyboardMenuOpensInsideTheTopLeftCorner)
{
    CReportRichEdit edit;
    edit.resize(300, 200);
    edit.show();
    // The event position (150, 100) is ignored for keyboard requests; only the viewport corner
    // counts.
    const QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(150, 100), edit.mapToGlobal(QPoint(150, 100)));
    EXPECT_EQ(edit.MenuPosition(keyboard), edit.viewport()->mapToGlobal(QPoint(5, 5)));
    const QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(40, 30), QPoint(1040, 530));
    EXPECT_EQ(edit.MenuPosition(mouse), QPoint(1040, 530));
}

} // namespace
