#pragma once

#include "controls/CGrid.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/CValuationItem.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The calibration table of a regression method: the standards with one value per element (table
// concentration, intensity, weight, calculated concentration, difference or error), or the linear or
// quadratic coefficients of each element's equation with its fit error and background. It owns the
// calibration's shared files: edits go back into them, and Save writes them for tqMath.
class CRegressionGrid : public CGrid {
    Q_OBJECT
public:
    enum Kind : int { kStandards = 0, kLinear = 1, kQuadratic = 2 };
    static constexpr int kFieldCount = 6;
    static constexpr int kMaxStandardName = 63;  // characters of CStandardItem's name

    explicit CRegressionGrid(QWidget* parent = nullptr);

    void Load();
    // Reloads the element list; the standards values, errors and coefficients follow it by element.
    void ReloadElements();
    void Save();
    void SetKind(int kind);
    void SetStandardsField(int field);
    void Refill();
    void StoreCells();
    void ClearAll();
    void ClearStandards();
    void ClearCoefficients();
    // Chooses standards in the archive browser; true when the list was changed.
    bool SelectStandards();
    // What the browser's answer does: 101 replaces the list (after asking), 102 appends; names are
    // the archive's titles (CP1251). True when the list was changed.
    bool TakeStandards(int result, const std::vector<std::string>& names);
    // Under the archive lock, as the whole table's save; a failure is said with the file and the cause.
    bool SaveStandardList();

    int GetKind() const { return m_nKind; }
    int GetStandardsField() const { return m_nField; }
    static QString FieldName(int field);

    const CFileArray<CElementItem>& Elements() const { return m_elements; }
    const CFileArray<CStandardItem>& Standards() const { return m_standards; }
    const CFileMatrix<CStandardMatrixItem>& StandardMatrix() const { return m_standardMatrix; }
    const CFileArray<CValuationItem>& Valuation() const { return m_valuation; }
    const CFileMatrix<CRegrCoeffItem>& Coefficients() const { return m_coefficients; }

protected:
    void OnCellChanged(int row, int col, QString& text) override;
    void OnCellTextEntered(int row, int col, QString& text) override;
    void OnCellDblClk(int row, int col) override;
    void OnSelectedChanged(int selectedRow, int selectedCol) override;

private:
    void FillStandardsTable();
    void FillCoefficientTable();
    void StoreStandardsTable();
    void StoreCoefficientTable();
    void FollowElements(const CFileArray<CElementItem>& before);
    void ResetStandards();
    void ResetCoefficients();
    void SelectGraph(int row);
    int ElementCount() const { return m_elements.GetSize(); }
    int StandardCount() const { return m_standards.GetSize(); }
    static double& Field(CStandardMatrixItem& cell, int field);
    // The value of a cell as stored back: the data's own value while the cell still shows it.
    double Stored(int row, int col, double current, int digits, bool blankZero = false) const;

    CFileArray<CElementItem> m_elements;
    CFileArray<CStandardItem> m_standards;
    CFileMatrix<CStandardMatrixItem> m_standardMatrix;
    CFileArray<CValuationItem> m_valuation;
    CFileMatrix<CRegrCoeffItem> m_coefficients;
    int m_nKind = kStandards;
    int m_nField = 0;
};
