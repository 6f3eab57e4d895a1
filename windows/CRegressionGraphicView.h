#pragma once

#include "controls/CGraphicOwner.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "shell/CView.h"

class CGraphic;
class QTabBar;

// The lower pane of the Regression window: for the element chosen above, the regression (table
// concentration over intensity), correlation (table over calculated concentration) or deviation plot
// that tqMath wrote into "CRegrGraphMatrix": the fitted curve in blue, the standards as red crosses.
class CRegressionGraphicView : public CView, public CGraphicOwner {
    Q_OBJECT
public:
    enum Kind : int { kRegression = 0, kCorrelation = 1, kDeviation = 2 };
    static constexpr int kTabHeight = 30;

    explicit CRegressionGraphicView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    // The graphs tqMath wrote with its coefficients ("CRegrGraphMatrix").
    void Rebuild();
    // The graphs of the method's own standards and coefficients (a method opened keeps no graphs),
    // written for the next start as tqMath would write them.
    void DrawMethod();
    void UpdateCaptions();
    void ResetGraphs();
    void SelectElement(int element);
    void SetKind(int kind);

    CGraphic* Graph() const { return m_graph; }
    QTabBar* Tabs() const { return m_tabs; }
    int GetKind() const { return m_nKind; }
    int GetSelectedElement() const { return m_nSelected; }
    int GetPlottedCount() const { return m_nPlotted; }

    // CGraphicOwner: what the graph's tool tip says of a standard.
    int GraphLabelMode() const override { return m_nKind; }
    int GraphElementIndex() const override { return m_nSelected; }
    QStringList GraphElementNames() const override;
    QStringList GraphStandardNames() const override;
    StandardValues GraphStandardValues(int element, int standard) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RegisterMessages();
    void Plot();
    void ShowSelected();
    // A standard whose spectrum was never measured (no intensity at all) is left off the graphs, as the
    // fit leaves it out; one the matrix does not hold is drawn as tqMath wrote it.
    bool IsMeasured(int standard) const;

    CGraphic* m_graph = nullptr;
    QTabBar* m_tabs = nullptr;
    CFileArray<CElementItem> m_elements;
    CFileArray<CStandardItem> m_standards;
    CFileMatrix<CStandardMatrixItem> m_standardMatrix;
    CFileMatrix<CRegrGraphItem> m_graphMatrix;
    int m_nKind = kRegression;
    int m_nSelected = 0;
    int m_nPlotted = 0;
};
