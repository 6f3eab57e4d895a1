/*
 * Shows its text centred in a one-label layout with a minimum size of 320 by 200; Text reads the
 * label back.
 */
#include "shell/CTellarixView.h"

#include <QLabel>
#include <QVBoxLayout>

CTellarixView::CTellarixView(const QString& text, QWidget* parent) : CView(parent), m_label(new QLabel(text, this))
{
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    setMinimumSize(320, 200);
}

QString CTellarixView::Text() const
{
    return m_label->text();
}
