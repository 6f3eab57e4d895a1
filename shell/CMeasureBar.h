#pragma once

#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrixArchive.h"
#include "exchange/CMeasureConditionsItem.h"
#include "exchange/CMethodItem.h"
#include "exchange/CMethodStore.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CTaskItem.h"
#include "physics/CSpectrumItem.h"

#include <QWidget>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

class CIndicatorButton;
class CMeasureConditionsGrid;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabBar;

// The measurement bar: drives one measurement series on the device program (every step answers a
// broadcast), stamps and collects each mode's spectrum, requests the concentrations, stores results and
// walks repeats and the task list. It keeps the current method in step with its controls.
class CMeasureBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTitle = 31;  // characters of a record file's title

    explicit CMeasureBar(QWidget* parent = nullptr);
    ~CMeasureBar() override;
    // What closing keeps (the method, the mode shown, the choice of the method by name), each failure
    // said with the file and the cause. Once: the shell calls it while a message can still be shown,
    // and the destructor only when that has not happened.
    void KeepOnExit();

    void InitBar();
    void StartMeasure();
    void StartTaskMeasure();
    void StopMeasure();
    void CalcConcentration(int nAsk);
    // tqMath ended before it answered (the operator has been told): a series waiting for the result
    // stops.
    void EndServerWait();
    // The device program left the bus: a measurement it was making is stopped and said.
    void EndDeviceWait();

    // bFromStandards: a method of kind 1 or 2 takes the modes its standards were measured in.
    void StoreCurrentMethod(bool bFromStandards = false);
    void LoadMethodIntoBar();
    // Loads the data stored with the bar's method into the current files.
    void LoadMethodData();
    // Puts the parts found (and the method, when given: then it is the bar's too) in the current files
    // as one change (what was not stored leaves its file as it is). False, said with the file and the
    // cause: nothing was written and the bar is as it was.
    bool ApplyMethodData(const CMethodStore::Data& data, const CFileArray<CMethodItem>* method = nullptr);
    void ReloadMethod();
    void CopyConditionsFromSpectra();
    // The archive commands, through the archive browser.
    void OpenMethod();
    void SaveMethod(bool bFromStandards);
    // Whether the standards of "CStandardArray" were measured in the same modes; when not, the first
    // standard's name and the first that differs.
    bool CompareStandardModes(std::string& name1, std::string& name2);
    void OpenSpectrum();
    void SaveSpectrum();
    void OpenConditions();
    void SaveConditions();
    void CopyConditionsToSpectra();
    void AddModeAsked();
    void DeleteModeAsked();

    bool IsRunning() const { return m_bRun; }
    // A series is on: measuring, waiting for the concentrations whose answer continues it, or taking
    // the next task of the list (which lets the events run meanwhile).
    bool IsBusy() const { return m_bRun || m_bAwaitResult || m_bTaskRun; }
    int CurrentMode() const { return m_nCurrentMode; }
    QString SampleName() const;
    // The method the last measurement was started under, as its result is stored (CP1251; empty: none).
    const std::string& ResultMethod() const { return m_sResultGroup; }
    void SetSampleName(const QString& name);
    void SetStorage(bool bSaveResult, bool bSelectResult, bool bSaveSpectrum);
    void SetRepeat(bool bRepeat, int nCount);
    CMeasureConditionsGrid* Grid() const { return m_grid; }
    CIndicatorButton* TimeIndicator() const { return m_time; }
    CIndicatorButton* RateIndicator() const { return m_rate; }
    QTabBar* ModeTabs() const { return m_tabs; }
    int MaxCountRate() const { return m_nMaxCountRate; }

    static void ParseRepeatSuffix(const std::string& name, std::string& base, int& n);
    // "%s[%.3d]" with the base cut so that the whole stays within the 31-character title.
    static std::string FormatRepeatName(const std::string& base, int n);

private:
    // True when the current method file is the method of that name (archive spelling).
    static bool IsOpenMethod(const std::string& name);
    // False when a window of the shell holds edits of the current method and the operator keeps them.
    bool MayReplaceCurrentMethod() const;
    void RegisterMessages();
    void StartNext();
    void RunMeasurement();
    // The first mode's start, to the device program.
    void StartOnDevice() const;
    // The operator's message when the arrived spectrum could not be read; nullopt when stamped.
    std::optional<std::string> StampSpectrumConditions(CSpectrumItem& stamped);
    CFiltersAndTargetsItem FilterOf(const CMeasureConditionsItem& mode);
    static void StampMode(CSpectrumItem& s, const CMeasureConditionsItem& mode, const CConfigInfoItem& config,
                          const CFiltersAndTargetsItem& filter);
    // The operator's message when the spectrum could not be read or stored (file and cause).
    std::optional<std::string> StoreArrivedSpectrum();
    // Asks tqMath for concentrations through the server watch, which waits for the answer.
    void AskServer(const char* request, std::int32_t nAsk);
    void OnSpectrumChanged();
    void OnCompleted();
    void OnError();
    void OnDeviceStatus();
    void OnCalcConcDone(std::int32_t w, std::int32_t a);
    // The answer to the oldest request out, when it was asked for a spectrum replaced since: its
    // results are cleared from the list again and the operator is told (once a replacement). False
    // when the answer is the current spectrum's.
    bool RefusedAsReplaced();
    // The series' own calculation brought no answer: what the list holds is cleared.
    void DropPartResults();
    // Dialog 1008 while the sample has no name; false when the operator cancels.
    bool AskSampleName();
    void ContinueSeries();
    // False when the series ends here: no task left, or the operator keeps the current method's edits
    // that the next task's method would replace (bAsked: the operator let them go for this task).
    bool TakeNextTask(bool bAsked = false);
    // Takes the task being started off "CTaskFileArray" once its measurement is about to start; the
    // file and cause when the list could not be written.
    std::optional<std::string> DropTakenTask();
    void EndSeries(const char* message);
    void ShowElapsedTime(int t);
    void ResetIndicators();
    void ApplyPosition();
    void ApplyRepeatCount();
    void UpdateRunControls();
    void RebuildModeTabs(int n);
    void RebuildModeTabsAfterLoad();
    void ChooseModesFromStandards(int& count, CMeasureConditionsItem* modes);
    bool CheckStandardModes(int& count, CMeasureConditionsItem* modes, std::string& name1, std::string& name2);
    static CMeasureConditionsItem ModeOf(const CSpectrumItem& s);
    void UpdateModeButtons();
    void LoadMaxCountRate();
    bool CheckModeCount();
    void OnTimer();
    void Post(const char* name, std::int32_t w, std::int32_t l, int mask) const;
    void SendSaveData() const;
    static void PumpMessages();
    static void Message(const std::string& text);
    // Writes the current method file; a failure is said with the file and the cause.
    bool WriteCurrentMethod();

    QLineEdit* m_sample = nullptr;
    QCheckBox* m_positionFlag = nullptr;
    QSpinBox* m_position = nullptr;
    QCheckBox* m_repeatFlag = nullptr;
    QSpinBox* m_repeat = nullptr;
    QCheckBox* m_saveResult = nullptr;
    QCheckBox* m_selectResult = nullptr;
    QCheckBox* m_saveSpectrum = nullptr;
    CIndicatorButton* m_time = nullptr;
    CIndicatorButton* m_rate = nullptr;
    QCheckBox* m_namedMethod = nullptr;
    QLineEdit* m_methodName = nullptr;
    QComboBox* m_methodKind = nullptr;
    QTabBar* m_tabs = nullptr;
    CMeasureConditionsGrid* m_grid = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;

    bool m_bRun = false;
    bool m_bKept = false;
    bool m_bTaskRun = false;
    bool m_bLastTask = false;
    bool m_bAwaitResult = false;  // the series' own request is out: only its answer continues the series
    int m_nModeCount = 0;
    int m_nCurrentMode = 0;
    int m_nTotalTime = 0;
    int m_nElapsed = 0;
    int m_nMaxCountRate = 10000;
    int m_nTimerId = 0;
    int m_nPositions = 1;
    int m_nPositionValue = 1;
    int m_nRepeatCount = 1;
    int m_nTaskX = 0, m_nTaskY = 0, m_nTaskCollimator = 0;
    std::string m_sResultGroup;
    std::optional<CTaskItem> m_takenTask;  // taken from the list, still in it until its measurement starts
    // Per request to tqMath not answered yet, oldest first (tqMath answers in turn): the replacements
    // of the spectrum (CElementResults::Replacements) when it was asked.
    std::deque<std::uint64_t> m_asked;
    std::uint64_t m_nToldReplaced = 0;  // the replacement whose refused answer the operator was told of

    // The method archive and its data archives, changed and read as one.
    CMethodStore m_store;
    CFileArray<CMethodItem> m_method;
    CFileArchive<CSpectrumItem> m_spectrumArchive;
    CFileArray<CSpectrumItem> m_spectrum;
    CFileArray<CSpectrumItem> m_multiSpectrum;
    CFileArray<CMeasureConditionsItem> m_conditions;
    CFileArray<CElementItem> m_elements;
    CFileArchive<CElementItem> m_resultArchive;
    CFileArchive<CElementItem> m_selectResultArchive;
    CFileArray<CConfigInfoItem> m_config;
    CFileArray<CStandardItem> m_standards;
    CFileArray<CTaskItem> m_tasks;
    CFileArray<CFiltersAndTargetsItem> m_filters;

protected:
    void timerEvent(QTimerEvent* event) override;
};
