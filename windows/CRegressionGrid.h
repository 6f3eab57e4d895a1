#pragma once

#include "controls/CGrid.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/CValuationItem.h"
#include "exchange/CurrentFiles.h"
#include "exchange/CurrentStamp.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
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

    // Reads the calibration's files (the element list too, at construction) in one hold of the archive
    // lock; the grid's edits not yet saved are let go.
    void Load();
    // Reloads the element list; the standards values, errors and coefficients follow it by element.
    void ReloadElements();
    // Writes the calibration's files only over what the grid read: when another program (the server's
    // regression, another window) changed them meanwhile, they are read again, the operator's edited
    // cells that still have their place are put back, and that is written and said.
    void Save();
    // Reads what a calculation of the server wrote. Cells the operator typed meanwhile are put back
    // into it and saved (they did not take part in that calculation, and he is told so).
    void TakeResults();
    // Cells typed or a table reshaped since the last read or save.
    bool HasEdits() const { return !m_edits.empty() || m_bReshaped; }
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
    // A coefficient file that was read but holds equations for fewer elements than the list (earlier
    // versions wrote a 1x1 file for a method of several elements): tqMath refuses it.
    bool CoefficientsShort() const;
    // Gives every listed element an equation: the stored ones keep their cells (element by row, term by
    // column), the others get a new method's; the table is written at once.
    void CompleteCoefficients();

    int GetKind() const { return m_nKind; }
    int GetStandardsField() const { return m_nField; }
    static QString FieldName(int field);
    // What a cell of the field shows for a value that is no number.
    static QString NotNumberText(int field);

    const CFileArray<CElementItem>& Elements() const { return m_elements; }
    const CFileArray<CStandardItem>& Standards() const { return m_standards; }
    const CFileMatrix<CStandardMatrixItem>& StandardMatrix() const { return m_standardMatrix; }
    const CFileArray<CValuationItem>& Valuation() const { return m_valuation; }
    const CFileMatrix<CRegrCoeffItem>& Coefficients() const { return m_coefficients; }

protected:
    void OnCellChanged(int row, int col, QString& text) override;
    void OnCellTextEntered(int row, int col, QString& text) override;
    bool AcceptNumber(int row, int col, const QString& typed, std::optional<double> value) override;
    void OnCellDblClk(int row, int col) override;
    void OnSelectedChanged(int selectedRow, int selectedCol) override;

private:
    // A value the operator typed into a cell, kept by element and column until written, so that it can
    // be put back into a calibration that another program changed meanwhile.
    struct Edit {
        int kind = kStandards;
        int field = 0;    // of the standards table
        int column = 0;   // of the coefficient table: 1 error, 2 free term, 3 and on a term
        std::string element;
        std::string other;  // the standard's name, or the term's element
        double value = 0.0;
    };
    // Writes tried before the save gives up: each refused one found another change by another program.
    static constexpr int kAttempts = 3;

    void Read(bool bElements);
    // Save; afterCalculation: the other program's change was the server's answer to a request.
    void SaveOver(bool afterCalculation);
    CurrentFiles::Written Write(bool bStandardListOnly) const;
    void Remember(int row, int col);
    bool PutBack(const Edit& edit);
    void FillStandardsTable();
    void FillCoefficientTable();
    void StoreStandardsTable();
    void StoreCoefficientTable();
    void FollowElements(const CFileArray<CElementItem>& before);
    void ResetStandards();
    void ResetCoefficients();
    void SelectGraph(int row);
    // The column of another standard of that name (typed or stored), or -1.
    int NamedColumn(const QString& name, int except) const;
    // Why a value typed into the standards table cannot be a value of its field, or empty.
    QString OutOfRange(double value) const;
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
    // Whether each written part was read (standards, matrix, valuation, coefficients): one that was not
    // is never written over unseen data.
    std::array<bool, 4> m_read{};
    // What the written parts held when read, and what the operator changed since.
    CurrentStamp m_stamp;
    std::vector<Edit> m_edits;
    bool m_bReshaped = false;  // standards or elements added, removed or renamed, or the data cleared
    int m_nKind = kStandards;
    int m_nField = 0;
};
