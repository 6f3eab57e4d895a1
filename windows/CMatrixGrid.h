#pragma once

#include "controls/CGrid.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CurrentStamp.h"
#include "exchange/IoStatus.h"

#include <optional>
#include <string>

// The energy calibration peaks over "CDoubleMatrix": per peak 1.0, channel, weight, energy (keV).
// A peak whose channel is cleared leaves the table and the later ones move up.
class CMatrixGrid : public CGrid {
    Q_OBJECT
public:
    static constexpr int kPeakRows = 10;

    explicit CMatrixGrid(QWidget* parent = nullptr);

    IoStatus Load();
    void Fill();
    // The rows with a channel into the matrix, or nothing when a number is bad.
    std::optional<QString> Store();
    // Store, then save over the table as it was read. A refused number is said and answers BadFormat; a
    // table another program changed meanwhile is read again, said, and answers Busy (the edits are not
    // written). Failure tells the file and the cause of any other failure; empty when said already.
    IoStatus Apply();
    const std::string& Failure() const { return m_failure; }
    const CFileMatrix<double>& Matrix() const { return m_matrix; }
    IoStatus LoadStatus() const { return m_loadStatus; }

protected:
    void OnCellChanged(int row, int col, QString& text) override;

private:
    CFileMatrix<double> m_matrix;
    IoStatus m_loadStatus = IoStatus::Ok;
    std::string m_loadFailure;  // the file and the cause when not read
    CurrentStamp m_stamp;  // the table as read, or as this grid last wrote it
    std::string m_failure;
};
