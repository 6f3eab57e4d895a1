#include "windows/CAccessCodeDlg.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

struct CodeCase {
    const char* typed;
    QDialog::DialogCode expected;
};

TEST(AccessCodeDlg, OpensOnlyOnTheExactCode)
{
    const CodeCase cases[] = {
        {"vorpiq.zx", QDialog::Accepted},
        {"***", QDialog::Rejected},        // "Да" without typing
        {"VORPIQ.ZX", QDialog::Rejected},  // letter case matters
        {"vorpiq.z", QDialog::Rejected},
        {"vorpiq.zx ", QDialog::Rejected},
        {"", QDialog::Rejected},
    };
    for (const CodeCase& c : cases) {
        CAccessCodeDlg dlg;
        dlg.CodeEdit()->setText(QString::fromLatin1(c.typed));
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), c.expected) << c.typed;
    }
}

TEST(AccessCodeDlg, StartsWithMaskedSelectedPlaceholder)
{
    CAccessCodeDlg dlg;
    EXPECT_EQ(dlg.CodeEdit()->text(), QStringLiteral("***"));
    EXPECT_EQ(dlg.CodeEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.CodeEdit()->selectedText(), QStringLiteral("***"));
}

} // namespace
