#include "windows/CRegressionGrid.h"

#include "exchange/CPostOffice.h"
#include "exchange/CMethodStore.h"
#include "exchange/CurrentFiles.h"
#include "exchange/MessageTable.h"
#include "exchange/ProgramTable.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/Prompt.h"
#include "shell/CMainFrame.h"
#include "shell/CSaveLoadDlg.h"
#include "shell/CStoredName.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kColumnWidth = 70;
constexpr int kStandardsRows = 50;
constexpr int kStandardsCols = 100;
constexpr int kCoeffRows = 50;
constexpr int kCoeffCols = 50;
constexpr int kStandardDigits = 2;
constexpr int kCoeffDigits = 6;
constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);
constexpr ColorRef kRed = MakeColorRef(255, 0, 0);

const char* const kFieldNames[CRegressionGrid::kFieldCount] = {"Концентрация", "Интенсивность", "Вес",
                                                                "Расч. конц.",  "Разность",      "Ошибка"};

QString FromFile(const std::string& cp1251)
{
    return QString::fromStdString(Cp1251::ToUtf8(cp1251));
}

std::string ToFile(const QString& text)
{
    return Cp1251::FromUtf8(text.toStdString());
}

} // namespace

CRegressionGrid::CRegressionGrid(QWidget* parent) : CGrid(parent)
{
    m_elements.SetName(SharedFileNames::kElementArray);
    m_standards.SetName(SharedFileNames::kStandardArray);
    m_standardMatrix.SetName(SharedFileNames::kStandardMatrix);
    m_valuation.SetName(SharedFileNames::kValuationArray);
    m_coefficients.SetName(SharedFileNames::kRegrCoeffMatrix);
    Read(true);
}

QString CRegressionGrid::NotNumberText(int field)
{
    // A result the regression could not give (a standard left out of the fit with an intensity that
    // is no number) is not determined; a given value that is none is said to be none, never shown as 0.
    return field >= 3 ? QStringLiteral("не определена") : QStringLiteral("не число");
}

QString CRegressionGrid::FieldName(int field)
{
    return field >= 0 && field < kFieldCount ? QString::fromUtf8(kFieldNames[field]) : QString();
}

double& CRegressionGrid::Field(CStandardMatrixItem& cell, int field)
{
    switch (field) {
    case 1: return cell.m_dIntensity;
    case 2: return cell.m_dWeight;
    case 3: return cell.m_dCalcConcentration;
    case 4: return cell.m_dDifference;
    case 5: return cell.m_dError;
    default: return cell.m_dConcentration;
    }
}

double CRegressionGrid::Stored(int row, int col, double current, int digits, bool blankZero) const
{
    // A cell keeps only its rounded text: reading it back would round every value at every save
    // (a small quadratic coefficient would become 0). Only a cell the operator changed is read.
    const QString shown = !std::isfinite(current) ? NotNumberText(m_nField)
                          : blankZero && current == 0.0 ? QString()
                                                         : FormatValue(current, digits).text;
    return GetTextRC(row, col) == shown ? current : GetValueRC(row, col);
}

// ---- files -------------------------------------------------------------------------------------

void CRegressionGrid::Load()
{
    Read(false);
    Refill();
}

void CRegressionGrid::Read(bool bElements)
{
    CMethodStore::Data data;
    CFileArray<CValuationItem> valuation;
    const IoStatus valuationRead = CMethodStore::TakeCurrent(data, valuation);
    // The element list is followed on its own notice (ReloadElements): the grid does not write it, and
    // another window's change of it is no conflict with the grid's.
    if (bElements)
        m_elements = data.elements;
    data.stamp.Remove(SharedFileNames::kElementArray);
    m_standards = data.standards;
    m_standardMatrix = data.matrix;
    m_valuation = valuation;
    m_coefficients = data.coefficients;
    // No coefficients stored yet (elements chosen before any calibration, or by another program):
    // nothing to keep, so the listed elements get a new method's equations, as a change of the list
    // gives them; an empty table beside the list would be refused by the server.
    const bool noCoefficients = data.loaded[3] == IoStatus::Missing || data.loaded[3] == IoStatus::Empty;
    if (noCoefficients && ElementCount() > 0)
        CRegrCoeffItem::NewSet(m_coefficients, ElementCount());
    m_read = {IsLoaded(data.loaded[1]), IsLoaded(data.loaded[2]), IsLoaded(valuationRead), IsLoaded(data.loaded[3])};
    m_stamp = data.stamp;
    m_edits.clear();
    m_bReshaped = false;
}

void CRegressionGrid::ReloadElements()
{
    // A value still in its box belongs to the element of its row in the old list.
    CloseEditors();
    const CFileArray<CElementItem> before = m_elements;
    if (IsLoaded(m_elements.Load())) {
        FollowElements(before);
        m_bReshaped = true;
    }
}

void CRegressionGrid::FollowElements(const CFileArray<CElementItem>& before)
{
    // The calibration belongs to the elements by name: each kept element takes its standards values,
    // its error and its equation along (terms in elements that left are dropped); a new element gets
    // the cells of a new method, a free term and a linear term in its own intensity. A matrix that did
    // not fit the old list (a method made before its elements were chosen) holds nothing to keep.
    const int n = ElementCount(), old = before.GetSize(), s = StandardCount();
    std::vector<int> from(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < old; ++k)
            if (before[k].GetSymbol() == m_elements[i].GetSymbol())
                from[static_cast<std::size_t>(i)] = k;
    const bool standardsFit = m_standardMatrix.GetRows() == old && m_standardMatrix.GetCols() >= s;
    const bool coefficientsFit = m_coefficients.GetRows() == old && m_coefficients.GetCols() == old + 1;
    const bool valuationFits = m_valuation.GetSize() == old;

    CFileMatrix<CStandardMatrixItem> standards;
    standards.SetSize(std::max(n, 1), std::max(s, 1));
    standards.Fill(CStandardMatrixItem{});
    CFileArray<CValuationItem> valuation;
    valuation.SetSize(n);
    CFileMatrix<CRegrCoeffItem> coefficients;
    CRegrCoeffItem::NewSet(coefficients, n);
    for (int i = 0; i < n; ++i) {
        const int k = from[static_cast<std::size_t>(i)];
        if (k < 0)
            continue;
        if (standardsFit)
            for (int j = 0; j < s; ++j)
                standards(i, j) = std::as_const(m_standardMatrix)(k, j);
        if (valuationFits)
            valuation[i] = std::as_const(m_valuation)[k];
        if (!coefficientsFit)
            continue;
        coefficients(i, 0) = std::as_const(m_coefficients)(k, 0);
        for (int j = 0; j < n; ++j) {
            const int term = from[static_cast<std::size_t>(j)];
            coefficients(i, j + 1) = term < 0 ? CRegrCoeffItem{} : std::as_const(m_coefficients)(k, term + 1);
        }
    }
    // Cell by cell: a file that could not be read keeps refusing to be saved over.
    m_standardMatrix.SetSize(standards.GetRows(), standards.GetCols());
    for (int i = 0; i < standards.GetRows(); ++i)
        for (int j = 0; j < standards.GetCols(); ++j)
            m_standardMatrix(i, j) = std::as_const(standards)(i, j);
    m_valuation.SetSize(n);
    for (int i = 0; i < n; ++i)
        m_valuation[i] = std::as_const(valuation)[i];
    m_coefficients.SetSize(coefficients.GetRows(), coefficients.GetCols());
    for (int i = 0; i < coefficients.GetRows(); ++i)
        for (int j = 0; j < coefficients.GetCols(); ++j)
            m_coefficients(i, j) = std::as_const(coefficients)(i, j);
}

CurrentFiles::Written CRegressionGrid::Write(bool bStandardListOnly) const
{
    // One change under the archive lock: the server never computes with the new standards and the old
    // coefficients. A file that failed to load is left out: nothing is written over unseen data.
    CurrentFiles change;
    if (m_read[0])
        change.Add(m_standards);
    if (!bStandardListOnly) {
        if (m_read[1])
            change.Add(m_standardMatrix);
        if (m_read[2])
            change.Add(m_valuation);
        if (m_read[3])
            change.Add(m_coefficients);
    }
    return change.WriteIfUnchanged(m_stamp);
}

void CRegressionGrid::Save()
{
    SaveOver(false);
}

void CRegressionGrid::TakeResults()
{
    CloseEditors();
    StoreCells();
    if (HasEdits())
        SaveOver(true);
    else
        Load();
}

void CRegressionGrid::SaveOver(bool afterCalculation)
{
    StoreCells();
    std::string changed;
    int lost = 0;
    for (int attempt = 1;; ++attempt) {
        const CurrentFiles::Written written = Write(false);
        if (!written.failure.empty()) {
            Prompt::Error("Данные регрессии не сохранены. " + written.failure + ".");
            return;
        }
        if (written.changed.empty()) {
            m_stamp = written.stamp;
            m_edits.clear();
            m_bReshaped = false;
            if (!changed.empty()) {
                const std::string what = afterCalculation
                    ? "Сервер вычислений записал результаты расчёта (" + changed
                          + ".sav): таблица перечитана, ваши правки, сделанные во время расчёта, внесены в неё и "
                            "сохранены, но в расчёт не вошли: вычислите снова."
                    : "Данные регрессии изменены другой программой (" + changed
                          + ".sav): таблица перечитана, ваши правки внесены в неё и сохранены.";
                Prompt::Info(what + (lost > 0 ? " Правки, которым в новой таблице нет места (элемент или стандарт "
                                                "удалён), не внесены: " + std::to_string(lost) + "."
                                              : std::string()));
            }
            return;
        }
        // Another program wrote the calibration since it was read: its results are kept, and the
        // operator's edits go on top of them where they still have their place.
        changed = written.changed;
        const std::vector<Edit> edits = m_edits;
        const bool bReshaped = m_bReshaped;
        Load();
        if (edits.empty() && !bReshaped)
            return;  // nothing of the operator's to write: the files hold the newer data
        if (bReshaped || attempt == kAttempts) {
            Prompt::Error("Данные регрессии изменены другой программой (" + changed
                          + ".sav). Таблица перечитана, ваши изменения не сохранены: внесите их снова.");
            return;
        }
        for (const Edit& edit : edits)
            if (PutBack(edit))
                m_edits.push_back(edit);
            else
                ++lost;
        Refill();
    }
}

bool CRegressionGrid::SaveStandardList()
{
    const CurrentFiles::Written written = Write(true);
    if (!written.failure.empty()) {
        Prompt::Error("Список стандартов не сохранён. " + written.failure + ".");
        return false;
    }
    if (!written.changed.empty()) {
        // The new list would stand beside another program's matrix of the old one.
        Load();
        Prompt::Error("Список стандартов не сохранён: данные регрессии изменены другой программой ("
                      + written.changed + ".sav). Таблица перечитана, выберите стандарты снова.");
        return false;
    }
    m_stamp = written.stamp;
    return true;
}

// ---- kind and field ----------------------------------------------------------------------------

void CRegressionGrid::SetKind(int kind)
{
    if (kind == m_nKind || kind < kStandards || kind > kQuadratic)
        return;
    CloseEditors();
    StoreCells();
    m_nKind = kind;
    Refill();
}

void CRegressionGrid::SetStandardsField(int field)
{
    // The field comes with a broadcast: an index outside the six fields is ignored.
    if (m_nKind != kStandards || field == m_nField || field < 0 || field >= kFieldCount)
        return;
    // A value still in its box belongs to the field it was typed in, not to the one shown next.
    CloseEditors();
    StoreStandardsTable();
    m_nField = field;
    FillStandardsTable();
}

void CRegressionGrid::Refill()
{
    if (m_nKind == kStandards)
        FillStandardsTable();
    else
        FillCoefficientTable();
    const int e = GetSelectedRow() - 1;
    if (e >= ElementCount())
        SetSelectedRow(-1);
    else if (e >= 0)
        SelectGraph(GetSelectedRow());
}

void CRegressionGrid::StoreCells()
{
    if (m_nKind == kStandards)
        StoreStandardsTable();
    else
        StoreCoefficientTable();
}

bool CRegressionGrid::CoefficientsShort() const
{
    const int n = ElementCount();
    return n > 0 && m_read[3] && (m_coefficients.GetRows() < n || m_coefficients.GetCols() < n + 1);
}

void CRegressionGrid::CompleteCoefficients()
{
    const int n = ElementCount();
    CFileMatrix<CRegrCoeffItem> complete;
    CRegrCoeffItem::NewSet(complete, n);
    const int rows = std::min(m_coefficients.GetRows(), n), cols = std::min(m_coefficients.GetCols(), n + 1);
    for (int e = 0; e < rows; ++e)
        for (int j = 0; j <= n; ++j)
            complete(e, j) = j < cols ? std::as_const(m_coefficients)(e, j) : CRegrCoeffItem{};
    m_coefficients.SetSize(n, n + 1);
    for (int e = 0; e < n; ++e)
        for (int j = 0; j <= n; ++j)
            m_coefficients(e, j) = complete(e, j);
    m_valuation.SetSize(n);
    m_bReshaped = true;
    Refill();
    Save();
}

// ---- standards table ---------------------------------------------------------------------------

void CRegressionGrid::FillStandardsTable()
{
    SetRowCount(kStandardsRows);
    SetColCount(kStandardsCols);
    SetNFrozenRow(1);
    SetNFrozenCol(1);
    SetNFixRow(0);
    SetNFixCol(1);
    for (int c = 0; c < GetColCount(); ++c)
        SetColWidth(c, kColumnWidth);
    SetTextRC(0, 0, QStringLiteral("Стандарт"));

    const int n = ElementCount();
    const int s = StandardCount();
    m_standardMatrix.SetSize(n, s);
    if (n * s < 1)
        m_standardMatrix.Fill(CStandardMatrixItem{});

    SetRowCount(std::max(kStandardsRows, n + 1));
    for (int e = 0; e < n; ++e)
        SetTextRC(e + 1, 0, FromFile(m_elements[e].GetSymbol()));
    SetColCount(s < kStandardsCols - 1 ? kStandardsCols : s + 3);
    for (int c = 0; c < GetColCount(); ++c)
        SetColWidth(c, kColumnWidth);

    for (int k = 0; k < s; ++k) {
        SetTextRC(0, k + 1, FromFile(m_standards[k].GetName()));
        for (int e = 0; e < n && e < m_standardMatrix.GetRows(); ++e) {
            SetTextColorRC(e + 1, k + 1, kBlack);
            const double value = Field(m_standardMatrix(e, k), m_nField);
            if (std::isfinite(value))
                SetValueRC(e + 1, k + 1, kStandardDigits, value);
            else
                SetTextRC(e + 1, k + 1, NotNumberText(m_nField));
        }
    }
    for (int r = 0; r < GetRowCount(); ++r)
        for (int c = s + 1; c < GetColCount(); ++c)
            SetTextRC(r, c, QString());
    for (int r = n + 1; r < GetRowCount(); ++r)
        for (int c = 1; c < GetColCount(); ++c)
            SetTextRC(r, c, QString());
    SetRowSelectRange(1, n);
    update();
}

void CRegressionGrid::StoreStandardsTable()
{
    const int n = ElementCount();
    const int s = StandardCount();
    m_standardMatrix.SetSize(n, std::max(s, 1));
    for (int e = 0; e < n; ++e)
        for (int k = 0; k < s; ++k) {
            double& value = Field(m_standardMatrix(e, k), m_nField);
            value = Stored(e + 1, k + 1, value, kStandardDigits);
        }

    // An erased name drops that standard alone, with its column of the matrix; the standards to its
    // right keep their names and values.
    for (int k = s - 1; k >= 0; --k)
        if (GetTextRC(0, k + 1).trimmed().isEmpty()) {
            m_standardMatrix.RemoveColumn(k);
            for (int j = k; j + 1 < m_standards.GetSize(); ++j)
                m_standards[j] = std::as_const(m_standards)[j + 1];
            m_standards.SetSize(m_standards.GetSize() - 1);
        } else {
            m_standards[k].SetName(ToFile(GetTextRC(0, k + 1)));
        }

    // Names typed right of the last standard are new standards, in column order.
    std::vector<int> added;
    for (int c = s + 1; c < GetColCount(); ++c)
        if (!GetTextRC(0, c).trimmed().isEmpty())
            added.push_back(c);
    const int kept = m_standards.GetSize();
    const int total = kept + static_cast<int>(added.size());
    if (total == 0) {
        m_standardMatrix.SetSize(std::max(n, 1), 1);
        m_standardMatrix.Fill(CStandardMatrixItem{});
        return;
    }
    m_standards.SetSize(total);
    m_standardMatrix.SetSize(std::max(n, 1), total);
    for (int i = 0; i < static_cast<int>(added.size()); ++i) {
        const int k = kept + i;
        m_standards[k].SetName(ToFile(GetTextRC(0, added[i])));
        for (int e = 0; e < n; ++e) {
            m_standardMatrix(e, k) = CStandardMatrixItem{};
            Field(m_standardMatrix(e, k), m_nField) = GetValueRC(e + 1, added[i]);
        }
    }
}

// ---- coefficient table -------------------------------------------------------------------------

void CRegressionGrid::FillCoefficientTable()
{
    const int n = ElementCount();
    // Every element needs its column n + 2: fewer than n + 3 columns would lose the last ones' terms.
    SetRowCount(std::max(kCoeffRows, n + 1));
    SetColCount(std::max(kCoeffCols, n + 3));
    SetNFrozenRow(1);
    SetNFrozenCol(2);
    SetNFixRow(1);
    SetNFixCol(2);
    for (int c = 0; c < GetColCount(); ++c)
        SetColWidth(c, kColumnWidth);
    SetTextRC(0, 0, QStringLiteral("Элемент"));
    SetTextRC(0, 1, QStringLiteral("Ошибка"));
    SetTextRC(0, 2, QStringLiteral("Фон"));

    for (int e = 0; e < n; ++e) {
        const QString name = FromFile(m_elements[e].GetSymbol());
        SetTextRC(e + 1, 0, name);
        SetTextRC(0, e + 3, name);
    }
    for (int e = 0; e < n; ++e) {
        const CValuationItem v = e < m_valuation.GetSize() ? std::as_const(m_valuation)[e] : CValuationItem{};
        SetValueRC(e + 1, 1, kStandardDigits, v.m_dError);
        SetValueRC(e + 1, 2, kStandardDigits, v.m_dBackground);
    }
    const bool inMatrix = m_coefficients.GetRows() >= n && m_coefficients.GetCols() >= n + 1;
    for (int e = 0; e < n; ++e)
        for (int j = 0; j <= n; ++j) {
            const CRegrCoeffItem cell = inMatrix ? m_coefficients(e, j) : CRegrCoeffItem{};
            const bool flag = (m_nKind == kLinear ? cell.m_bLinear : cell.m_bQuadratic) != 0;
            const double value = m_nKind == kLinear ? cell.m_dLinear : cell.m_dQuadratic;
            if (value == 0.0 && !flag)
                SetTextRC(e + 1, j + 2, QString());
            else
                SetValueRC(e + 1, j + 2, kCoeffDigits, value);
            SetTextColorRC(e + 1, j + 2, flag ? kRed : kBlack);
        }
    for (int r = 0; r < GetRowCount(); ++r)
        for (int c = n + 3; c < GetColCount(); ++c)
            SetTextRC(r, c, QString());
    for (int r = n + 1; r < GetRowCount(); ++r)
        for (int c = 0; c < GetColCount(); ++c)
            SetTextRC(r, c, QString());
    SetRowSelectRange(1, n);
    update();
}

void CRegressionGrid::StoreCoefficientTable()
{
    const int n = ElementCount();
    if (n < 1)
        return;
    m_valuation.SetSize(n);
    m_coefficients.SetSize(n, n + 1);
    const auto coefficient = [this](CRegrCoeffItem& cell) -> double& {
        return m_nKind == kLinear ? cell.m_dLinear : cell.m_dQuadratic;
    };
    const auto flag = [this](const CRegrCoeffItem& cell) {
        return (m_nKind == kLinear ? cell.m_bLinear : cell.m_bQuadratic) != 0;
    };
    for (int e = 0; e < n; ++e) {
        m_valuation[e].m_dError = Stored(e + 1, 1, m_valuation[e].m_dError, kStandardDigits);
        // Column 2 shows the free term over the background: both take what it holds.
        CRegrCoeffItem& free = m_coefficients(e, 0);
        const double shownFree = coefficient(free);
        m_valuation[e].m_dBackground = Stored(e + 1, 2, shownFree, kCoeffDigits, !flag(free));
        for (int j = 0; j <= n; ++j) {
            CRegrCoeffItem& cell = m_coefficients(e, j);
            coefficient(cell) = Stored(e + 1, j + 2, j == 0 ? shownFree : coefficient(cell), kCoeffDigits, !flag(cell));
        }
    }
}

// ---- clearing ----------------------------------------------------------------------------------

void CRegressionGrid::ResetStandards()
{
    m_bReshaped = true;
    m_standards.RemoveAll();
    m_standardMatrix.SetSize(1, 1);
    m_standardMatrix(0, 0) = CStandardMatrixItem{};
}

void CRegressionGrid::ResetCoefficients()
{
    m_bReshaped = true;
    const int n = ElementCount();
    m_valuation.SetSize(n);
    CRegrCoeffItem::NewSet(m_coefficients, n);
}

void CRegressionGrid::ClearAll()
{
    ResetStandards();
    ResetCoefficients();
    Refill();
    Save();
}

void CRegressionGrid::ClearStandards()
{
    ResetStandards();
    Refill();
    Save();
}

void CRegressionGrid::ClearCoefficients()
{
    ResetCoefficients();
    Refill();
    Save();
}

bool CRegressionGrid::SelectStandards()
{
    CSaveLoadDlg dialog(this);
    dialog.SetMode(CSaveLoadDlg::OpenMode);
    dialog.SetKind(CSaveLoadDlg::StandardsKind);
    const int result = dialog.exec();
    return TakeStandards(result, dialog.SelectedNames());
}

bool CRegressionGrid::TakeStandards(int result, const std::vector<std::string>& names)
{
    if (result != CSaveLoadDlg::kOpenResult && result != CSaveLoadDlg::kSecondResult)
        return false;
    if (result == CSaveLoadDlg::kOpenResult) {
        if (!CMainFrame::AskYesNo("Заменить список стандартов?"))
            return false;
        ResetStandards();
    }
    // A name listed already (or chosen twice: the archive keeps every measurement of a standard under
    // its name) would be a second standard of the one spectrum: it is left out, and said.
    std::string repeated;
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        const int s = StandardCount();
        bool listed = false;
        for (int k = 0; k < s && !listed; ++k)
            listed = m_standards[k].GetName() == name;
        if (listed) {
            repeated += (repeated.empty() ? "" : ", ") + Cp1251::ToUtf8(name);
            continue;
        }
        m_standards.SetSize(s + 1);
        m_standards[s].SetName(name);
    }
    m_standardMatrix.SetSize(m_standardMatrix.GetRows(), std::max(StandardCount(), 1));
    m_bReshaped = true;
    if (m_nKind == kStandards)
        FillStandardsTable();
    if (!repeated.empty())
        Prompt::Error("Стандарты уже есть в списке и не добавлены второй раз: " + repeated + ".");
    return true;
}

// ---- grid hooks --------------------------------------------------------------------------------

void CRegressionGrid::OnCellTextEntered(int row, int col, QString& text)
{
    if (row > 0) {
        // A cell that held no value (under a standard named since the table was filled, an unused term)
        // takes text: its number is judged here.
        if (!AcceptNumber(row, col, text, ReadNumber(text)))
            text = GetTextRC(row, col);
        return;
    }
    if (m_nKind != kStandards)
        return;
    // A standard's name with '?' for a character could be another standard's: the cell keeps its name.
    if (CStoredName::Refused("Стандарт не переименован", "имени стандарта", text.toStdString())) {
        text = GetTextRC(row, col);
        return;
    }
    // A standard's name is what its 64-byte record can keep.
    if (text.size() > kMaxStandardName)
        text.truncate(kMaxStandardName);
    // Two standards of one name would both take the one spectrum stored under it.
    if (const int other = NamedColumn(text, col); other > 0) {
        Prompt::Error("Стандарт не переименован: стандарт \"" + text.trimmed().toStdString() + "\" уже есть в таблице (столбец "
                      + std::to_string(other) + "), а два стандарта одного имени взяли бы один спектр.");
        text = GetTextRC(row, col);
    }
}

int CRegressionGrid::NamedColumn(const QString& name, int except) const
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int c = 1; c < GetColCount(); ++c)
        if (c != except && GetTextRC(0, c).trimmed() == wanted)
            return c;
    return -1;
}

bool CRegressionGrid::AcceptNumber(int row, int col, const QString& typed, std::optional<double> value)
{
    // An erased cell is 0, as a new standard's cell is; any other text must be the field's number: one
    // that is none or out of its range would be calibrated on as 0 or as typed, without a word.
    if (typed.trimmed().isEmpty() || row < 1 || col < 1)
        return true;
    QString where;
    if (m_nKind == kStandards)
        where = QStringLiteral("Стандарт \"%1\", элемент %2, поле \"%3\"")
                    .arg(GetTextRC(0, col).trimmed(), GetTextRC(row, 0), FieldName(m_nField));
    else
        where = QStringLiteral("Элемент %1, столбец \"%2\"").arg(GetTextRC(row, 0), GetTextRC(0, col));
    // The regression's own results take any number.
    return JudgeNumber(where, typed, value, [this](double v) { return m_nKind == kStandards ? OutOfRange(v) : QString(); });
}

QString CRegressionGrid::OutOfRange(double value) const
{
    const QString shown = QString::number(value, 'g', 12);
    switch (m_nField) {
    case 0:
        // The standards' concentrations are mass percent.
        if (value < 0.0 || value > 100.0)
            return QStringLiteral("%1 % вне диапазона, от 0 до 100 %").arg(shown);
        return {};
    case 1:
    case 2:
        // Counts per second and a weight in the fit are never below zero.
        if (value < 0.0)
            return QStringLiteral("%1 меньше нуля").arg(shown);
        return {};
    default:
        return {};  // results of the regression: any number
    }
}

void CRegressionGrid::OnCellChanged(int row, int col, QString&)
{
    StoreCells();
    Remember(row, col);
    Refill();
}

void CRegressionGrid::Remember(int row, int col)
{
    const int e = row - 1;
    // A name typed or erased in the standards' row changes the table's shape, not one value.
    if (m_nKind == kStandards && row == 0) {
        m_bReshaped = true;
        return;
    }
    if (e < 0 || e >= ElementCount() || col < 1)
        return;
    Edit edit{m_nKind, m_nField, col, m_elements[e].GetSymbol(), {}, 0.0};
    if (m_nKind == kStandards) {
        const int k = col - 1;
        if (k >= StandardCount())
            return;  // a value under no name is not stored
        edit.other = m_standards[k].GetName();
        edit.value = Field(m_standardMatrix(e, k), m_nField);
    } else if (col == 1) {
        edit.value = std::as_const(m_valuation)[e].m_dError;
    } else if (col - 2 <= ElementCount()) {
        if (col > 2)
            edit.other = m_elements[col - 3].GetSymbol();
        const CRegrCoeffItem& cell = std::as_const(m_coefficients)(e, col - 2);
        edit.value = m_nKind == kLinear ? cell.m_dLinear : cell.m_dQuadratic;
    } else {
        return;
    }
    m_edits.push_back(edit);
}

bool CRegressionGrid::PutBack(const Edit& edit)
{
    // The edit's place is found by element and by standard or term, never by position: the new table
    // may list them in another order.
    const auto elementRow = [this](const std::string& symbol) {
        for (int i = 0; i < ElementCount(); ++i)
            if (m_elements[i].GetSymbol() == symbol)
                return i;
        return -1;
    };
    const int e = elementRow(edit.element);
    if (e < 0)
        return false;
    if (edit.kind == kStandards) {
        for (int k = 0; k < StandardCount(); ++k)
            if (m_standards[k].GetName() == edit.other && m_read[1] && e < m_standardMatrix.GetRows()
                && k < m_standardMatrix.GetCols()) {
                Field(m_standardMatrix(e, k), edit.field) = edit.value;
                return true;
            }
        return false;
    }
    const int n = ElementCount();
    if (!m_read[2] || !m_read[3])
        return false;
    m_valuation.SetSize(n);
    if (edit.column == 1) {
        m_valuation[e].m_dError = edit.value;
        return true;
    }
    const int term = edit.column == 2 ? 0 : elementRow(edit.other) + 1;  // 0: the term's element left
    if ((term == 0 && edit.column != 2) || m_coefficients.GetRows() < n || m_coefficients.GetCols() < n + 1)
        return false;
    CRegrCoeffItem& cell = m_coefficients(e, term);
    (edit.kind == kLinear ? cell.m_dLinear : cell.m_dQuadratic) = edit.value;
    // Column 2 shows the free term over the background: both take what it holds.
    if (term == 0)
        m_valuation[e].m_dBackground = edit.value;
    return true;
}

void CRegressionGrid::OnCellDblClk(int row, int)
{
    SelectGraph(row);
}

void CRegressionGrid::OnSelectedChanged(int selectedRow, int)
{
    SelectGraph(selectedRow);
}

void CRegressionGrid::SelectGraph(int row)
{
    const int e = row - 1;
    if (e < 0 || e >= ElementCount())
        return;
    CPostOffice().PostToAll(*MessageTable::Find("tqSelectRegressionGraphMsg"), e, 0, false, ProgramTable::AllPrograms);
}
