#pragma once

#include "controls/ColorRef.h"
#include "exchange/CFileArray.h"
#include "exchange/CInterfaceColorItem.h"
#include "exchange/IoStatus.h"

#include <QDialog>

#include <functional>

class CColorListBox;

// "Выбор цвета спектра": the six colours of the spectrum display, kept in "CInterfaceColorArray".
// Each change is saved at once and announced with tqInterfaceColorChangedMsg; Cancel puts back the
// colours the dialog opened with.
class CSpectrumColorDlg : public QDialog {
    Q_OBJECT
public:
    // Given the current colour, returns the chosen one (the current one when the choice is cancelled).
    using ColorChooser = std::function<ColorRef(ColorRef current)>;

    explicit CSpectrumColorDlg(QWidget* parent = nullptr);

    // Replaces the standard colour dialog (tests).
    void SetColorChooser(ColorChooser chooser) { m_chooser = std::move(chooser); }

    CColorListBox* ColorList() const { return m_pList; }
    IoStatus LoadStatus() const { return m_loadStatus; }
    const CFileArray<CInterfaceColorItem>& Colors() const { return m_colors; }

public slots:
    void OnChooseColor();
    void OnDefaults();
    void OnOK();
    void OnCancel();

protected:
    void reject() override { OnCancel(); }

private:
    void OnInitDialog();
    bool SetDefaults();
    void FillList();
    void SaveAndAnnounce();

    CColorListBox* m_pList = nullptr;
    CFileArray<CInterfaceColorItem> m_colors;
    CFileArray<CInterfaceColorItem> m_opened;  // the copy Cancel restores
    IoStatus m_loadStatus = IoStatus::Ok;
    ColorChooser m_chooser;
};
