#pragma once

#include "controls/CGrid.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/CTaskItem.h"
#include "exchange/CurrentStamp.h"

#include <string>

// The task list: one sample to measure per row (name, method, changer position or stage point,
// collimator, repeats, storage flags), kept in "CTaskFileArray", from which the measurement bar takes
// and removes one task at a time. Named lists live in "CTaskArchive". The element view owns the grid
// and passes the save and load broadcasts on to Save and Load.
class CTaskGrid : public CGrid {
    Q_OBJECT
public:
    enum Column {
        kColNumber,
        kColSample,
        kColMethod,
        kColPosition,
        kColStageX,
        kColStageY,
        kColCollimator,
        kColRepeat,
        kColStoreResult,
        kColPrint,
        kColStoreSpectrum,
        kColumnCount
    };
    static constexpr int kMinRows = 100;
    // Stage limits in hundredths of the shown unit; the collimator in tenths.
    static constexpr int kMaxStageX = 14000;
    static constexpr int kMaxStageY = 18000;
    static constexpr int kMaxCollimator = 100;

    explicit CTaskGrid(QWidget* parent = nullptr);
    ~CTaskGrid() override;

    void Layout();
    void ShowTasks();
    void StoreTasks();
    void Refresh() { ShowTasks(); }
    // The save and load broadcasts (tqSaveDataMsg, tqLoadDataMsg); a failed save is said with the file
    // and its cause.
    bool Save();
    void Load();
    // Titles and groups in UTF-8. False when nothing was loaded or stored.
    bool LoadTaskList(const std::string& title, const std::string& group);
    bool SaveTaskListAs(const std::string& title, const std::string& group);
    // A task at a stage point picked in the video window: size in tenths, x and y as the stage gives them.
    void AddStageTask(int size, int x, int y);
    // "Новый" task list: the grid shows an empty list, saved as such.
    void ClearTasks();

    const CFileArray<CTaskItem>& Tasks() const { return m_tasks; }
    int PositionCount() const;

protected:
    void OnCellTextEntered(int row, int col, QString& text) override;
    void OnCellChanged(int row, int col, QString& text) override;
    void OnCellDblClk(int row, int col) override;

private:
    static std::string Image(const CFileArray<CTaskItem>& tasks);
    void ReadTasks();
    void RememberShown();
    void CheckStage(int row, CTaskItem& task);
    void ShowRow(int row, const CTaskItem* task, const QStringList& methods);
    QStringList MethodNames() const;
    int CellInt(int row, int col, double scale, double round, int lo, int hi) const;

    CFileArchive<CMethodItem> m_methodArchive;
    CFileArchive<CTaskItem> m_taskArchive;
    CFileArray<CTaskItem> m_tasks;
    CurrentStamp m_stamp;      // the task file as this grid read or wrote it
    std::string m_shownImage;  // the list shown, as StoreTasks gives it back
    bool m_bNoFile = false;    // there was no task file: the list shown is written to make one
    CFileArray<CConfigInfoItem> m_config;
    // The list on screen may be written back: it came from a whole load, or the operator built it.
    // After a failed load the grid is empty or stale, and writing it would drop the file's tasks.
    bool m_bMayWrite = false;
};
