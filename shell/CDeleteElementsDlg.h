#pragma once

#include <QDialog>

class QCheckBox;

// Lets the operator tick what of the analysis spectrum view to clear. The caller presets the flags
// and reads them after Accepted; "Нет" leaves them as they were preset.
class CDeleteElementsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDeleteElementsDlg(QWidget* parent = nullptr);
    int exec() override;
    void accept() override;

    bool m_bSpectrum = false;
    bool m_bContour = false;
    bool m_bElementList = false;
    bool m_bKlmMarkers = false;

    QCheckBox* SpectrumBox() const { return m_boxes[0]; }
    QCheckBox* ContourBox() const { return m_boxes[1]; }
    QCheckBox* ElementListBox() const { return m_boxes[2]; }
    QCheckBox* KlmMarkersBox() const { return m_boxes[3]; }
    // The flags into the boxes; exec does it itself.
    void ShowFlags();

private:
    QCheckBox* m_boxes[4] = {};
};
