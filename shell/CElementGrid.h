#pragma once

#include "controls/CElementList.h"
#include "controls/CEsp.h"
#include "controls/CGrid.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/CurrentStamp.h"

#include <QPointer>
#include <QStringList>

#include <string>
#include <vector>


// The element list of the analysis window: one column per element of "CElementArray", one row per
// property. It edits the shared list and keeps the spectrum display's regions in step with it (one
// region per element, from its left to its right peak edge).
class CElementGrid : public CGrid, public CElementList {
    Q_OBJECT
public:
    enum Row {
        kRowName = 0,
        kRowSymbol,
        kRowMode,
        kRowConcentration,
        kRowUnit,
        kRowIntensity,
        kRowLeftEdge,
        kRowRightEdge,
        kRowAreaKind,
        kRowNormalize,
        kRowDelete,
        kRowFormula,
        kRowError,
        kRowGrossIntensity,
        kRowNetIntensity,
        kRowSpare,
        kRowCount
    };
    static constexpr int kMinColumns = 10;

    explicit CElementGrid(QWidget* parent = nullptr);

    // Layout, the display of the spectrum view (may be null), first fill, detector.
    void Initialize(CEsp* display);
    void SetDisplay(CEsp* display) { m_pDisplay = display; }
    CEsp* Display() const { return m_pDisplay.data(); }

    void LoadData();
    void SaveData();
    void ReloadRecords();
    void SetModeCount(int n);
    int GetModeCount() const { return m_nModeCount; }
    void TakeDetector();
    void TakeRoisFromDisplay();
    void RecalcPeakBounds();
    // Elements whose edges were placed before their mode had a spectrum get them from the display's
    // spectrum now that it has counts; `final` (no measurement is filling it) ends their wait.
    // True when an edge changed.
    bool RefindProvisionalEdges(bool final);
    bool HasProvisionalEdges() const { return !m_provisional.empty(); }

    const CFileArray<CElementItem>& Elements() const { return m_elements; }
    double ReferenceEnergy() const { return m_dReferenceEnergy; }
    double Resolution() const { return m_dResolution; }

    // CElementList
    QString GetElementSymbols() const override;
    std::vector<CElementItem> ElementRecords() const override;
    // Rebuilds the list from a ";"-separated symbol text, saves and announces it.
    void SetElementSymbols(const QString& text);

    // Display texts of the numbers (rounding is for the eye only: the records keep full precision).
    static QString ConcentrationText(const CElementItem& item);
    static QString EdgeText(double keV);

protected:
    void OnCellChanged(int row, int col, QString& text) override;
    void OnCellTextEntered(int row, int col, QString& text) override;
    void OnSelectedChanged(int selectedRow, int selectedCol) override;

private:
    // Why a number typed into a row of the column is no value of its field, or empty.
    QString OutOfRange(int row, int col, double value) const;
    // Why an edge of the column's region lies past the energies it can hold (empty when it does not):
    // the last channel of its mode's spectrum, or with no spectrum shown the tube's highest voltage.
    QString BeyondScale(int col, double keV) const;
    void GridToRecords();
    void RecordsToGrid();
    void SendRoisToDisplay();
    // bOperators: the change saved is the operator's (said when another program's change refuses it).
    bool SaveElements(bool bOperators = true);
    // Reads the list with a stamp in one hold of the archive lock, as the method's set is read: a save
    // writes only over the list this window read (the server writes its results into it).
    void ReadElements();
    // Whether the records are what the file holds as last read or written: nothing to write then.
    bool Unchanged() const;
    // Whether the file holds another list than this window read or wrote last (another program wrote it).
    bool ChangedElsewhere() const;
    // A failed write is said once: the same failure again (each calculation saves first) is not.
    void SayUnsaved(const std::string& text, bool bOperators);
    void SortByAtomicNumber();
    // A record for a new element, its peak edges found in the display's spectrum of the current mode.
    CElementItem NewRecord(int z);
    // Also notes whether the edges came from counts or, on an empty spectrum, from the line alone.
    void FindEdges(CElementItem& item, int spectrum);
    bool SpectrumHasCounts(int spectrum) const;
    void FillColumn(int col, CElementItem& item);
    void EmptyColumn(int col);
    // The edited cell's value into the record, if the edited cell lies in that column.
    void TakeEditedCell(int col, CElementItem& item, const CElementItem& before);
    const CElementItem* FindPrevious(int z) const;

    CFileArray<CElementItem> m_elements;
    CFileArray<CElementItem> m_previous;
    // The records as the file held them when last read or written.
    CFileArray<CElementItem> m_written;
    std::string m_unsavedSaid;  // the last write failure said, until a write or read succeeds
    CFileArray<CMethodItem> m_methods;
    QPointer<CEsp> m_pDisplay;
    // The cell the operator changed and the next rebuild has not yet taken (-1 when none).
    CellPos m_edited;
    int m_nModeCount = 1;
    // Atomic numbers of the elements whose edges wait for a spectrum.
    std::vector<int> m_provisional;
    CurrentStamp m_stamp;
    bool m_bLoadFailed = false;
    std::string m_loadFailure;  // the file and the cause of the failed load
    double m_dReferenceEnergy = 6.4;  // keV
    double m_dResolution = 0.135;     // keV, FWHM at the reference energy
};
