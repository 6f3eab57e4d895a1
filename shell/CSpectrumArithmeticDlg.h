#pragma once

#include "exchange/CConfigInfoItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "physics/CSpectrumItem.h"

#include <QDialog>

class CEsp;
class QListWidget;
class QRadioButton;

// Adds or subtracts two spectrum sets stored in the spectrum archive. Both operands and the result
// (mode 0) are shown; OK makes the result the current spectrum set. The list selections and the
// operation survive between openings.
class CSpectrumArithmeticDlg : public QDialog {
    Q_OBJECT
public:
    enum Operation { Difference = 0, Sum = 1 };

    explicit CSpectrumArithmeticDlg(QWidget* parent = nullptr);

    int exec() override;
    void accept() override;

    void FillLists();
    void Preview();
    // The result into the current spectrum file; false (nothing saved) when an operand is empty or the
    // file could not be written.
    bool Compute();

    QListWidget* FirstList() const { return m_first; }
    QListWidget* SecondList() const { return m_second; }
    CEsp* FirstDisplay() const { return m_firstEsp; }
    CEsp* SecondDisplay() const { return m_secondEsp; }
    CEsp* ResultDisplay() const { return m_resultEsp; }
    QRadioButton* DifferenceButton() const { return m_difference; }
    QRadioButton* SumButton() const { return m_sum; }
    int GetOperation() const { return m_nOperation; }

    // a := a + b or a - b, channel by channel; modes beyond the second operand's count stay as they are.
    static void Combine(CFileArray<CSpectrumItem>& a, const CFileArray<CSpectrumItem>& b, int operation);

private:
    void LoadOperand(const QListWidget* list, CFileArray<CSpectrumItem>& operand);
    void ReadOperation();

    QListWidget* m_second = nullptr;
    QListWidget* m_first = nullptr;
    CEsp* m_resultEsp = nullptr;
    CEsp* m_secondEsp = nullptr;
    CEsp* m_firstEsp = nullptr;
    QRadioButton* m_difference = nullptr;
    QRadioButton* m_sum = nullptr;
    int m_nOperation = Difference;
    CFileArchive<CSpectrumItem> m_archive;
    CFileArray<CConfigInfoItem> m_config;
    int m_nFirstSel = 0;
    int m_nSecondSel = 0;
};
