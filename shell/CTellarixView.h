#pragma once

#include "shell/CView.h"

#include <QString>

// The placeholder form view: one static text, no controls. It also stands in for the views of the
// standing windows whose own views are not part of the program yet.
class CTellarixView : public CView {
    Q_OBJECT
public:
    explicit CTellarixView(const QString& text, QWidget* parent = nullptr);
    QString Text() const;

private:
    class QLabel* m_label;
};
