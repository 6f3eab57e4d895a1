#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

// The English words among the texts a window shows the operator: its title, labels, buttons, group
// titles and list items. Words of one or two letters (element symbols, "OK") and units count as none.
inline QStringList EnglishWords(const QWidget& window)
{
    QStringList texts{window.windowTitle()};
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QGroupBox* group : window.findChildren<QGroupBox*>())
        texts << group->title();
    for (const QComboBox* box : window.findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    static const QStringList kUnits{QStringLiteral("cps"), QStringLiteral("keV")};
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    QStringList found;
    for (const QString& text : texts)
        for (auto it = word.globalMatch(text); it.hasNext();)
            if (const QString w = it.next().captured(); !kUnits.contains(w))
                found << w;
    return found;
}
