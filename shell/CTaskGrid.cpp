#include "shell/CTaskGrid.h"

#include "exchange/CMethodStore.h"
#include "exchange/CPostOffice.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/Prompt.h"
#include "shell/CMeasureConditionsGrid.h"
#include "shell/CStoredName.h"
#include "shell/Utf8Text.h"

#include <algorithm>
#include <limits>

namespace {

constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);
constexpr ColorRef kGrey = MakeColorRef(192, 192, 192);


// Shared files hold CP1251; the grid shows UTF-8.
QString FromFile(const std::string& cp1251) { return QString::fromStdString(Cp1251::ToUtf8(cp1251)); }
std::string ToFile(const QString& text) { return Cp1251::FromUtf8(text.toStdString()); }

QString Flag(std::uint8_t b) { return b ? QStringLiteral("+") : QString(); }

}  // namespace

CTaskGrid::CTaskGrid(QWidget* parent) : CGrid(parent)
{
    m_methodArchive.SetName("CMethodArchive");
    m_taskArchive.SetName("CTaskArchive");
    m_tasks.SetName(SharedFileNames::kTaskFileArray);
    ReadTasks();
    m_config.SetName(SharedFileNames::kConfigInfoArray);
    m_config.Load();
}

CTaskGrid::~CTaskGrid()
{
    // Closing keeps the operator's edits; the shell has saved them already when it closed in order.
    Save();
}

int CTaskGrid::PositionCount() const
{
    return std::max(m_config[0].m_positionCount, 0);
}

void CTaskGrid::Layout()
{
    SetRowCount(std::max(m_tasks.GetSize() + 1, kMinRows));
    SetColCount(kColumnCount);
    SetNFrozenRow(1);
    SetNFrozenCol(1);
    SetNFixRow(1);
    SetNFixCol(1);
    const char* headers[kColumnCount] = {"№",         "Проба",     "Метод",     "Позиция",  "Ось X",  "Ось Y",
                                         "Диафрагма", "Повторить", "Сохранить", "Печать", "Спектр"};
    for (int c = 0; c < kColumnCount; ++c) {
        SetTextRC(0, c, Text(headers[c]));
        SetColWidth(c, c == kColNumber ? 30 : (c <= kColMethod ? 200 : 75));
    }
    ShowTasks();
    RememberShown();
}

QStringList CTaskGrid::MethodNames() const
{
    QStringList names{Text("<Без метода>")};
    std::vector<CArchiveKey> keys;
    if (m_methodArchive.GetEntries(keys, 0, 0, {}, {}) == ArchiveStatus::Ok)
        for (const CArchiveKey& key : keys)
            if (const QString name = FromFile(key.m_strTitle); !names.contains(name))
                names << name;
    return names;
}

void CTaskGrid::ShowTasks()
{
    const int count = m_tasks.GetSize();
    if (GetRowCount() < count + 1)
        SetRowCount(count + 1);
    const QStringList methods = MethodNames();
    for (int row = 1; row < GetRowCount(); ++row)
        ShowRow(row, row <= count ? &m_tasks[row - 1] : nullptr, methods);
    update();
}

void CTaskGrid::RememberShown()
{
    // The list as the grid gives it back: what Save compares with to find the operator's edits.
    CFileArray<CTaskItem> kept = m_tasks;
    StoreTasks();
    m_shownImage = Image(m_tasks);
    m_tasks = kept;
}

void CTaskGrid::ShowRow(int row, const CTaskItem* task, const QStringList& methods)
{
    SetTextRC(row, kColNumber, QString::number(row));
    QStringList lines = methods;
    int line = 0;
    if (task && task->m_szMethodName[0] != '\0') {
        const QString method = FromFile(task->GetMethodName());
        line = static_cast<int>(lines.indexOf(method));
        if (line < 0) {
            // A method no longer in the archive keeps its name rather than turning into "no method".
            lines << method;
            line = static_cast<int>(lines.size()) - 1;
        }
    }
    SetListRC(row, kColMethod, lines);
    SetEditTypeRC(row, kColMethod, CGridCell::kDropDown);
    SetSelLineRC(row, kColMethod, line);
    if (!task) {
        for (int c : {kColSample, kColPosition, kColStageX, kColStageY, kColCollimator, kColRepeat, kColStoreResult,
                      kColPrint, kColStoreSpectrum})
            SetTextRC(row, c, QString());
        CTaskItem blank;
        CheckStage(row, blank);
        return;
    }
    CTaskItem shown = *task;
    CheckStage(row, shown);
    SetTextRC(row, kColSample, FromFile(shown.GetSampleName()));
    SetTextRC(row, kColPosition, QString::number(shown.m_nPosition));
    SetTextRC(row, kColStageX, QString::asprintf("%.2f", shown.m_nStageX * 0.01));
    SetTextRC(row, kColStageY, QString::asprintf("%.2f", shown.m_nStageY * 0.01));
    SetTextRC(row, kColCollimator, QString::asprintf("%.1f", shown.m_nDiaphragm * 0.1));
    SetTextRC(row, kColRepeat, QString::number(shown.m_nRepeat));
    SetTextRC(row, kColStoreResult, Flag(shown.m_bStoreResult));
    SetTextRC(row, kColPrint, Flag(shown.m_bPrint));
    SetTextRC(row, kColStoreSpectrum, Flag(shown.m_bStoreSpectrum));
}

void CTaskGrid::CheckStage(int row, CTaskItem& task)
{
    task.m_nStageX = std::clamp(task.m_nStageX, 0, kMaxStageX);
    task.m_nStageY = std::clamp(task.m_nStageY, 0, kMaxStageY);
    task.m_nDiaphragm = std::clamp(task.m_nDiaphragm, 0, kMaxCollimator);
    const bool atPosition = task.m_nPosition > 0;
    for (int c : {kColStageX, kColStageY, kColCollimator}) {
        SetEditTypeRC(row, c, atPosition ? CGridCell::kNoEditor : CGridCell::kEditBox);
        SetTextColorRC(row, c, atPosition ? kGrey : kBlack);
    }
}

int CTaskGrid::CellInt(int row, int col, double scale, double round, int lo, int hi) const
{
    // Clamped while still a double: a typed "1e30" must not overflow the int.
    return CMeasureConditionsGrid::ClampToInt((ParseNumber(GetTextRC(row, col)) + round) * scale, lo, hi);
}

void CTaskGrid::StoreTasks()
{
    m_tasks.RemoveAll();
    constexpr int kIntMax = std::numeric_limits<int>::max();
    for (int row = 1; row < GetRowCount(); ++row) {
        const QString sample = GetTextRC(row, kColSample);
        if (sample.isEmpty())
            continue;
        CTaskItem task;
        task.SetSampleName(ToFile(sample));
        if (GetSelLineRC(row, kColMethod) > 0)
            task.SetMethodName(ToFile(GetTextRC(row, kColMethod)));
        task.m_nPosition = CellInt(row, kColPosition, 1.0, 0.0, 0, PositionCount());
        task.m_nStageX = CellInt(row, kColStageX, 100.0, 0.005, 0, kMaxStageX);
        task.m_nStageY = CellInt(row, kColStageY, 100.0, 0.005, 0, kMaxStageY);
        task.m_nDiaphragm = CellInt(row, kColCollimator, 10.0, 0.05, 0, kMaxCollimator);
        CheckStage(row, task);
        task.m_nRepeat = CellInt(row, kColRepeat, 1.0, 0.0, 1, kIntMax);
        task.m_bStoreResult = !GetTextRC(row, kColStoreResult).isEmpty();
        task.m_bPrint = !GetTextRC(row, kColPrint).isEmpty();
        task.m_bStoreSpectrum = !GetTextRC(row, kColStoreSpectrum).isEmpty();
        const int n = m_tasks.GetSize();
        m_tasks.SetSize(n + 1);
        m_tasks[n] = task;
    }
}

void CTaskGrid::OnCellTextEntered(int row, int col, QString& text)
{
    // A sample name with '?' for a character would store the task's results under another's name: the
    // cell keeps what it held.
    if (col == kColSample && CStoredName::Refused("Задача не изменена", "имени пробы", text.toStdString()))
        text = GetTextRC(row, col);
}

void CTaskGrid::OnCellChanged(int, int, QString&)
{
    m_bMayWrite = true;
    StoreTasks();
    ShowTasks();
}

void CTaskGrid::OnCellDblClk(int row, int)
{
    if (row < 1 || row > m_tasks.GetSize())
        return;
    const CTaskItem& task = m_tasks[row - 1];
    // The stage point travels as two 16-bit words: X low, Y high (both within 0..18000).
    const auto x = static_cast<std::uint32_t>(std::clamp(task.m_nStageX, 0, 0xFFFF));
    const auto y = static_cast<std::uint32_t>(std::clamp(task.m_nStageY, 0, 0x7FFF));
    CPostOffice().PostToAll(tqSetPositionAndDiafragmaMsg, task.m_nDiaphragm, static_cast<std::int32_t>(x | (y << 16)),
                            false, 15);
}

std::string CTaskGrid::Image(const CFileArray<CTaskItem>& tasks)
{
    std::string bytes;
    for (int i = 0; i < tasks.GetSize(); ++i)
        bytes.append(reinterpret_cast<const char*>(&tasks[i]), sizeof(CTaskItem));
    return bytes;
}

void CTaskGrid::ReadTasks()
{
    // Read and stamped in one hold of the lock: a save goes only over the list this grid showed.
    CFileArray<CTaskItem> read;
    read.SetName(SharedFileNames::kTaskFileArray);
    std::string failure;
    const IoStatus status = CMethodStore::TakeCurrentFile(read, m_stamp, failure);
    m_bMayWrite = IsLoaded(status);
    m_bNoFile = status == IoStatus::Missing;
    if (m_bMayWrite) {
        m_tasks.SetSize(read.GetSize());
        for (int i = 0; i < read.GetSize(); ++i)
            m_tasks[i] = read[i];
        m_tasks.SetTitle(read.GetTitle());
        m_tasks.SetGroup(read.GetGroup());
    }
}

bool CTaskGrid::Save()
{
    if (!m_bMayWrite)
        return true;
    StoreTasks();
    const std::string image = Image(m_tasks);
    if (image == m_shownImage && !m_bNoFile)
        return true;  // nothing of the operator's: the file holds the list shown, or a newer one
    const CurrentFiles::Written written = CurrentFiles::WriteOneIfUnchanged(m_tasks, m_stamp);
    if (!written.failure.empty()) {
        // Unsaid, a task series would run the list the file still holds.
        Prompt::Error("Список задач не сохранён: " + written.failure + ".");
        m_shownImage = image;  // said once for these edits
        return false;
    }
    if (!written.changed.empty()) {
        // The measurement bar took a task, or another list was opened: that list stays.
        Load();
        Prompt::Error("Список задач изменён другой программой (" + written.changed
                      + ".sav). Таблица перечитана, ваши изменения не сохранены: внесите их снова.");
        return false;
    }
    m_stamp = written.stamp;
    m_shownImage = image;
    m_bNoFile = false;
    return true;
}

void CTaskGrid::Load()
{
    ReadTasks();
    ShowTasks();
    RememberShown();
}

bool CTaskGrid::LoadTaskList(const std::string& title, const std::string& group)
{
    CFileArray<CTaskItem> found;
    const CArchiveKey key{Cp1251::FromUtf8(title), Cp1251::FromUtf8(group), 0};
    if (const ArchiveStatus status = m_taskArchive.Find(key, found, true, false); status != ArchiveStatus::Ok) {
        Prompt::Error("Список задач не открыт: " + FileFailure::Of(m_taskArchive, status) + ".");
        return false;
    }
    found.SetName(SharedFileNames::kTaskFileArray);
    if (const IoStatus status = found.Save(); status != IoStatus::Ok) {
        Prompt::Error("Список задач не открыт: " + FileFailure::Of(found, status) + ".");
        return false;
    }
    Load();
    return true;
}

bool CTaskGrid::SaveTaskListAs(const std::string& title, const std::string& group)
{
    if (title.empty()) {
        Prompt::Info("Введите, пожалуйста, имя.");
        return false;
    }
    m_bMayWrite = true;  // the operator names what the grid shows
    if (!Save())
        return false;  // said
    m_tasks.SetTitle(Cp1251::FromUtf8(title));
    m_tasks.SetGroup(Cp1251::FromUtf8(group));
    // The current list carries the name it was stored under.
    if (const IoStatus saved = m_tasks.Save(); saved != IoStatus::Ok) {
        Prompt::Error("Список задач не сохранён: " + FileFailure::Of(m_tasks, saved) + ".");
        return false;
    }
    Load();  // the list as written is the one the next save is checked against
    const ArchiveStatus status = m_taskArchive.Save(m_tasks, true, true, true);
    // The operator who declined to replace a stored list was asked: nothing more to say.
    if (status != ArchiveStatus::Ok && status != ArchiveStatus::Declined)
        Prompt::Error("Список задач не сохранён в архиве: " + FileFailure::Of(m_taskArchive, status) + ".");
    return status == ArchiveStatus::Ok;
}

void CTaskGrid::AddStageTask(int size, int x, int y)
{
    const int n = m_tasks.GetSize();
    CTaskItem task = n > 0 ? m_tasks[n - 1] : CTaskItem{};
    task.SetSampleName(ToFile(QString::asprintf("Позиция_%.0f_%.0f", x * 0.1, y * 0.1)));
    task.m_nPosition = 0;
    task.m_nStageX = x;
    task.m_nStageY = y;
    task.m_nDiaphragm = size;
    m_tasks.SetSize(n + 1);
    m_tasks[n] = task;
    m_bMayWrite = true;
    ShowTasks();
}

void CTaskGrid::ClearTasks()
{
    m_tasks.RemoveAll();
    m_bMayWrite = true;
    ShowTasks();
}
