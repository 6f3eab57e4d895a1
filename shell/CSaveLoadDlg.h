#pragma once

#include "exchange/ArchiveStatus.h"
#include "exchange/CArchiveKey.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CMeasureConditionsItem.h"
#include "exchange/CMethodItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CTaskItem.h"
#include "physics/CSpectrumItem.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CDragTreeCtrl;
class CEsp;
class CReportRichEdit;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTreeWidgetItem;
class QWidget;

// The archive browser: the one dialog through which the shell opens entries of the shared archives
// and saves the current data into them. The caller sets the mode and the kind (and, for saving, the
// title), runs exec() and reads the choice back. It ends with kOpenResult (default button),
// kSecondResult (second button) or QDialog::Rejected (2, "Выход").
// Titles and groups handed in and out are the archive's CP1251 bytes.
class CSaveLoadDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { OpenMode = 0, SaveMode = 1 };
    enum Kind { SpectrumKind = 1, ResultKind = 2, ModesKind = 3, MethodKind = 4, TaskKind = 5, StandardsKind = 6 };
    static constexpr int kOpenResult = 101;
    static constexpr int kSecondResult = 102;
    static constexpr int kCancelResult = 2;

    // Control ids, shared with the callers.
    enum ControlId : int {
        IdSpectrum = 1013, IdPreviewText = 1133, IdTree = 1137, IdList = 1126, IdOpenOrSave = 1127,
        IdSecond = 1128, IdDelete = 1007, IdClose = 2, IdAdvanced = 1132, IdTitle = 1021, IdNameMask = 1020,
        IdGroup = 1135, IdDateFilter = 1134, IdLastHours = 1053, IdHours = 1051, IdFromDate = 1042,
        IdFromTime = 1046, IdToDate = 1044, IdToTime = 1047
    };
    static constexpr int kMoveToNewGroupCommand = 32949;

    explicit CSaveLoadDlg(QWidget* parent = nullptr);
    ~CSaveLoadDlg() override;

    // --- what the caller sets before exec() ---
    void SetMode(int mode) { m_nMode = mode; }
    void SetKind(int kind) { m_nKind = kind; }
    void SetTitle(std::string_view cp1251);
    int GetMode() const { return m_nMode; }
    int GetKind() const { return m_nKind; }

    // --- what the caller reads afterwards ---
    std::string GetTitle() const;  // the title to save under
    std::string GetGroup() const;  // the group to save into; "none" for none
    // Titles of the chosen entries in list order (all kinds but results).
    const std::vector<std::string>& SelectedNames() const { return m_arrSelectedNames; }
    // Full keys of the chosen results: results may share titles.
    const std::vector<CArchiveKey>& SelectedKeys() const { return m_arrSelectedKeys; }

    // Initialises (once), then runs the dialog, or hands it to the test driver when one is set; the
    // driver presses buttons and its dialog's result is returned.
    int exec() override;
    using TestDriver = std::function<void(CSaveLoadDlg&)>;
    static void SetTestDriver(TestDriver driver);

    // Loads the filter state and the current data and fills the tree and the list; exec() calls it.
    void Initialise();

    // Moves one entry; asks before replacing an entry of that title in the new group.
    void MoveRecordToGroup(const QString& title, const QString& oldGroup, const QString& newGroup);
    // Moves the entries selected in the list.
    void MoveSelectedToGroup(const QString& newGroup);
    void RunCommand(int id);

    // --- the parts, for the callers' and tests' hands ---
    QWidget* Control(int id) const;
    CDragTreeCtrl* Tree() const { return m_pTree; }
    QListWidget* List() const { return m_pList; }
    CEsp* Display() const { return m_pEsp; }
    CReportRichEdit* PreviewText() const { return m_pPreview; }
    const std::vector<CArchiveKey>& Keys() const { return m_arrKeys; }
    // The key of a list item of that kind and index; nullptr for anything but an entry.
    const CArchiveKey* KeyOf(int kind, int index) const;
    // The key of a tree entry node by its index.
    const CArchiveKey* TreeKeyOf(int index) const;
    QString CurrentGroup() const { return m_strCurrentGroup; }
    bool IsAdvancedShown() const;

    // Preview texts (lines end with "\r\n").
    static std::string MethodText(std::string_view title, const CFileArray<CMethodItem>& method,
                                  const CFileArray<CElementItem>& elements, const CFileArray<CStandardItem>& standards,
                                  const CFileArray<CFiltersAndTargetsItem>& filters);
    static std::string ModesText(const CFileArray<CMeasureConditionsItem>& modes,
                                 const CFileArray<CFiltersAndTargetsItem>& filters);
    static std::string ResultText(const CArchiveKey& key, const CFileArray<CElementItem>& result);
    static std::string TaskText(std::string_view title, const CFileArray<CTaskItem>& tasks);
    // Whether an archive group is the stored stand-in for no group ("none"), which the operator never reads.
    static bool IsNoGroup(std::string_view cp1251);
    // The word after a count of hours, in the form Russian gives that count ("1 час", "2 часа", "5 часов").
    static QString HoursWord(int n);
    // "%s  T:%d, %.1fkV, %.1fuA, %.0fs." of one mode record.
    static QString SpectrumLabel(const QString& title, const CSpectrumItem& s);

    // The listing's save-time window: [now - hours, now] for "За последние", else the pickers; zero
    // (no window) unless both "Дополнительно" and "Отобрать по дате и времени" are set.
    std::pair<std::int32_t, std::int32_t> TimeWindow() const;

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void UpdateData(bool bSave);
    void LoadFilterState();
    void SaveFilterState();
    void ResizeForAdvanced();
    void ApplyMode();
    void FillTree();
    void FillList();
    void FillGroupCombo();
    void OnAdvancedClicked();
    void EnableDateControls();
    void OnDateFilterClicked();
    void OnLastHoursClicked();
    void OnOpenOrSave();
    void OnSecondButton();
    void OnDelete();
    void OnListDoubleClick(QListWidgetItem* item);
    void OnListItemChanged();
    void OnTreeSelChanged(QTreeWidgetItem* item);
    void OnGroupEdited(const QString& text);
    void OnMoveToNewGroup();
    void EnterFolder(const QListWidgetItem* item);
    void CollectSelection();
    bool SelectTypedTitle();
    std::vector<CArchiveKey> SelectedListKeys() const;
    void Preview(const CArchiveKey& key);
    void PreviewSpectrum(const CArchiveKey& key);
    void ShowSpectra(const CFileArray<CSpectrumItem>& spectra, const QString& title, bool overlay);
    void WindowSpectra(CFileArray<CSpectrumItem>& spectra) const;
    void ShowCurrentSet();
    void FitPreview();
    void ClearPreview();
    bool SaveSpectrum();
    bool ListDrop(QDropEvent* event);
    // The kind's archive as the generic listing, move and delete operations see it.
    template <typename Action>
    auto WithArchive(Action action);
    void ReportFailure(ArchiveStatus status);
    // A listing that could not read its archive, or read it only up to damage, is said once per
    // failure, not at every refresh of the list.
    void SayListingFailure(ArchiveStatus status, bool bDamaged);

    static QString Text(std::string_view cp1251);
    static std::string Bytes(const QString& text);

    int m_nMode = OpenMode;
    int m_nKind = SpectrumKind;
    QString m_strTitle;
    QString m_strNameMask;
    QString m_strGroup;
    bool m_bAdvanced = false;
    bool m_bDateFilter = false;
    bool m_bLastHours = false;
    int m_nHours = 1;
    std::int32_t m_timeFrom = 0;
    std::int32_t m_timeTo = 0;
    std::vector<CArchiveKey> m_arrKeys;      // what the list shows
    std::vector<CArchiveKey> m_arrTreeKeys;  // what the tree shows: listed without the group mask
    std::vector<std::string> m_arrSelectedNames;
    std::vector<CArchiveKey> m_arrSelectedKeys;
    std::vector<std::string> m_arrGroups;
    QString m_strCurrentGroup;
    int m_nLastSelected = -1;
    bool m_bGroupExpanded = true;
    bool m_bInitialised = false;
    bool m_bCurrentLoaded = false;  // the current spectrum set was read whole (save mode)
    bool m_bShowCurrentOnShow = false;  // the current set waits for the display's size (save mode)
    bool m_bPreviewFitted = false;      // the preview follows the display's size until the operator handles it
    std::string m_saidListing;          // the listing failure last said

    CFileArchive<CSpectrumItem> m_spectrumArchive;
    CFileArchive<CMethodItem> m_methodArchive;
    CFileArchive<CElementItem> m_elementArchive;
    CFileArchive<CStandardItem> m_standardArchive;
    CFileArchive<CElementItem> m_resultArchive;
    CFileArchive<CTaskItem> m_taskArchive;
    CFileArchive<CMeasureConditionsItem> m_measureConditionsArchive;
    CFileArray<CConfigInfoItem> m_config;
    CFileArray<CSpectrumItem> m_multiSpectrum;  // the current set as loaded, never windowed

    CDragTreeCtrl* m_pTree = nullptr;
    QListWidget* m_pList = nullptr;
    CEsp* m_pEsp = nullptr;
    CReportRichEdit* m_pPreview = nullptr;
    QLineEdit* m_pTitle = nullptr;
    QLineEdit* m_pNameMask = nullptr;
    QComboBox* m_pGroup = nullptr;
    QPushButton* m_pOpenOrSave = nullptr;
    QPushButton* m_pSecond = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pClose = nullptr;
    QCheckBox* m_pAdvanced = nullptr;
    QCheckBox* m_pDateFilter = nullptr;
    QCheckBox* m_pLastHours = nullptr;
    QSpinBox* m_pHours = nullptr;
    QLabel* m_pHoursWord = nullptr;
    QDateEdit* m_pFromDate = nullptr;
    QTimeEdit* m_pFromTime = nullptr;
    QDateEdit* m_pToDate = nullptr;
    QTimeEdit* m_pToTime = nullptr;
    QWidget* m_pAdvancedPanel = nullptr;
    QPoint m_dragStart;  // where the left button went down in the list

    static TestDriver s_testDriver;
};
