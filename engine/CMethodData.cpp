#include "engine/CMethodData.h"

#include "engine/CElementList.h"
#include "exchange/CMethodStore.h"
#include "exchange/CRegressionGraph.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/Finite.h"
#include "exchange/SharedFileNames.h"
#include "physics/XrayPhysics.h"
#include "platform/Prompt.h"
#include "platform/PromptContext.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace {

constexpr int kFreeFlag = 32;

// A result beyond every number is not determined: NaN, one mark for the table, whatever its kind.
double NumberOrNaN(double v)
{
    return std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
}

std::string Format(std::string_view text, std::string_view arg)
{
    const std::size_t at = text.find("%s");
    if (at == std::string_view::npos)
        return std::string(text);
    return std::string(text.substr(0, at)) + std::string(arg) + std::string(text.substr(at + 2));
}

// Nothing that is not a number reaches a shared file.
// (X'WX)^-1 and the solution (X'WX)^-1 X'Wy; false when the normal matrix is singular or the solution
// is not finite.
bool SolveWeighted(const CMatrix& x, const CMatrix& w, const CMatrix& y, CMatrix& inverse, CMatrix& a)
{
    const CMatrix xt = x.Transpose();
    CMatrix normal = xt * w * x;
    inverse = normal.Inverse();  // the flag is set on the inverted matrix
    if (!normal.IsSolved())
        return false;
    a = inverse * (xt * w * y);
    for (int i = 0; i < a.GetRowCount(); ++i)
        if (!std::isfinite(a(i, 0)))
            return false;
    return true;
}

constexpr const char* kSizeMismatch = "Размеры данных метода не соответствуют списку элементов.";

// "в списке ... N" or that the list holds none.
std::string ListCount(const char* list, int count)
{
    return count == 0 ? std::string("а в списке ") + list + " нет ни одного"
                      : std::string("а в списке ") + list + " " + std::to_string(count);
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

double Norm(const std::vector<double>& x)
{
    double sum = 0.0;
    for (double value : x)
        sum += value * value;
    return std::sqrt(sum);
}

// The first column with nothing of its own left against the columns before it (modified
// Gram-Schmidt), or -1: the term of that column is not told apart from those terms.
int FirstDependent(const std::vector<std::vector<double>>& columns)
{
    std::vector<std::vector<double>> basis;
    for (std::size_t p = 0; p < columns.size(); ++p) {
        std::vector<double> v = columns[p];
        const double own = Norm(v);
        for (const std::vector<double>& u : basis) {
            double dot = 0.0;
            for (std::size_t i = 0; i < v.size(); ++i)
                dot += u[i] * v[i];
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] -= dot * u[i];
        }
        // Under 1e-9 of its own size, the column's share of the normal equations (its square) is below
        // a double's precision: the elimination cannot tell it from the others.
        const double left = Norm(v);
        if (left <= 1e-9 * own)
            return static_cast<int>(p);
        for (double& value : v)
            value /= left;
        basis.push_back(std::move(v));
    }
    return -1;
}

}  // namespace

CMethodData::CMethodData()
{
    Bind();
}

// The paths follow the data folder of the moment of each operation.
void CMethodData::Bind()
{
    m_methodArray.SetName(SharedFileNames::kMethodFileArray);
    m_standardArray.SetName(SharedFileNames::kStandardArray);
    m_standardMatrix.SetName(SharedFileNames::kStandardMatrix);
    m_coeffMatrix.SetName(SharedFileNames::kRegrCoeffMatrix);
    m_graphMatrix.SetName(SharedFileNames::kRegrGraphMatrix);
    m_configArray.SetName(SharedFileNames::kConfigInfoArray);
    m_doubleMatrix.SetName(SharedFileNames::kDoubleMatrix);
}

std::size_t CMethodData::Index(int nStandard, int nElement) const
{
    const int e = ElementCount();
    if (nStandard < 0 || nStandard >= StandardCount() || nElement < 0 || nElement >= e)
        return 0;
    return static_cast<std::size_t>(nStandard) * e + nElement;
}

std::size_t CMethodData::CoeffIndex(int nElement, int nPosition) const
{
    if (nElement < 0 || nElement >= ElementCount() || nPosition < 0 || nPosition >= Positions())
        return 0;
    return static_cast<std::size_t>(nElement) * Positions() + nPosition;
}

std::vector<double> CMethodData::TermVector(const std::vector<double>& intens, int nElement)
{
    const int e = static_cast<int>(intens.size());
    std::vector<double> t(2 * e + 1, 0.0);
    t[0] = 1.0;
    const double own = nElement >= 0 && nElement < e ? intens[nElement] : 0.0;
    for (int j = 0; j < e; ++j) {
        t[1 + j] = intens[j];
        t[e + 1 + j] = own * intens[j];
    }
    return t;
}

std::vector<double> CMethodData::StandardIntensities(int nStandard) const
{
    std::vector<double> intens(ElementCount());
    for (int j = 0; j < ElementCount(); ++j)
        intens[j] = At(nStandard, j).dIntens;
    return intens;
}

// ---- loading and saving ------------------------------------------------------------------------

bool CMethodData::ReadParts(const std::string& name, CMethodStore::Data& parts)
{
    if (name.empty()) {
        CMethodStore::TakeCurrent(parts);
        return true;
    }
    // Read together under the archive lock: a save of the title lands wholly before or after. What was
    // found is said once the lock is let go (LoadData has returned).
    CMethodStore store;
    const ArchiveStatus read = store.LoadData(name, parts);
    if (read == ArchiveStatus::Ok)
        return true;
    // NotFound: there is no data folder, so no archive either.
    Prompt::Info(Format("Метод %s не прочитан. ", name)
                 + (read == ArchiveStatus::NotFound ? FileFailure::Describe(store.Methods().GetName(), ArchiveStatus::IoError, ENOENT)
                                                    : FileFailure::Of(store.Methods(), read)));
    return false;
}

bool CMethodData::Readable(const std::string& name, const CMethodStore::Data& parts, std::size_t part)
{
    if (IsLoaded(parts.loaded[part]))
        return true;
    // A current file judged bad was asked about when it was read.
    if (!name.empty())
        Prompt::Info(Format("Метод %s не прочитан. ", name) + parts.failures[part]);
    return false;
}

// The parts come from one read (ReadParts): a part the archives do not hold under a named method's
// title is Missing.
bool CMethodData::TakeStandardNames(const std::string& name, const CMethodStore::Data& parts)
{
    if (!Readable(name, parts, 1))
        return false;
    const IoStatus loaded = parts.loaded[1];
    if (!name.empty() && loaded != IoStatus::Ok) {
        Prompt::Info(Format("Список стандартов метода %s не найден.", name));
        return true;  // the names stay as they were
    }
    m_standardArray = parts.standards;
    m_standardNames.clear();
    for (int i = 0; i < m_standardArray.GetSize(); ++i)
        m_standardNames.push_back(m_standardArray[i].GetName());
    return true;
}

bool CMethodData::TakeElementNames(const std::string& name, const CMethodStore::Data& parts)
{
    if (!Readable(name, parts, 0))
        return false;
    CElementList::FromRecords(parts.elements, m_elements);
    m_elementNames.clear();
    for (const CElement& element : m_elements)
        m_elementNames.emplace_back(element.Symbol());
    return true;
}

bool CMethodData::TakeStandardMatrix(const std::string& name, const CMethodStore::Data& parts)
{
    if (!Readable(name, parts, 2))
        return false;
    if (parts.loaded[2] != IoStatus::Ok) {
        if (!name.empty())
            Prompt::Info(Format("Стандарты метода %s не найдены.", name));
        return true;  // nothing stored: the new cells' defaults stand
    }
    m_standardMatrix = parts.matrix;
    // A matrix wider or taller than the method would fold its extra cells into the first one.
    // Which list the matrix outgrew is said: its values belong to elements or standards the method no
    // longer lists.
    if (m_standardMatrix.GetRows() > std::max(ElementCount(), 1)) {
        Prompt::Info(std::string("Размеры данных метода не соответствуют списку элементов: в матрице стандартов строк ") +
                     std::to_string(m_standardMatrix.GetRows()) + ", " + ListCount("элементов", ElementCount()) + ".");
        return false;
    }
    if (m_standardMatrix.GetCols() > std::max(StandardCount(), 1)) {
        Prompt::Info(std::string("Размеры данных метода не соответствуют списку стандартов: в матрице стандартов столбцов ") +
                     std::to_string(m_standardMatrix.GetCols()) + ", " + ListCount("стандартов", StandardCount()) + ".");
        return false;
    }
    const int rows = std::min(m_standardMatrix.GetRows(), ElementCount());
    const int cols = std::min(m_standardMatrix.GetCols(), StandardCount());
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const CStandardMatrixItem& item = m_standardMatrix(i, j);
            At(j, i) = Cell{item.m_dConcentration, item.m_dIntensity, item.m_dWeight,
                            item.m_dCalcConcentration, item.m_dDifference, item.m_dError};
        }
    return true;
}

bool CMethodData::TakeRegrCoeff(const std::string& name, const CMethodStore::Data& parts)
{
    if (!Readable(name, parts, 3))
        return false;
    if (parts.loaded[3] != IoStatus::Ok) {
        if (!name.empty()) {
            Prompt::Info(Format("Список коэффициентов метода %s не найден.", name));
            return true;
        }
        m_coeffMatrix.SetSize(std::max(ElementCount(), 1), ElementCount() + 1);
        m_coeffMatrix.Fill(CRegrCoeffItem{});
        return true;
    }
    m_coeffMatrix = parts.coefficients;
    const int e = ElementCount();
    if (e > 0 && (m_coeffMatrix.GetRows() < e || m_coeffMatrix.GetCols() < e + 1)) {
        // Earlier versions wrote one equation for a method of several elements: the shell completes
        // such a file when the coefficients are calculated.
        Prompt::Info(std::string(kSizeMismatch) + " В файле коэффициентов (CRegrCoeffMatrix.sav) уравнения для "
                     + std::to_string(std::min(m_coeffMatrix.GetRows(), e)) + " из " + std::to_string(e)
                     + " элементов: вычислите коэффициенты в окне регрессии (\"Регрессия/Вычислить/Коэффициенты "
                       "регрессии\"), и файл будет дополнен.");
        return false;
    }
    for (int i = 0; i < e; ++i) {
        Flag(i, 0) = m_coeffMatrix(i, 0).m_bLinear;
        Coeff(i, 0) = m_coeffMatrix(i, 0).m_dLinear;
        for (int c = 1; c <= e; ++c) {
            const CRegrCoeffItem& item = m_coeffMatrix(i, c);
            Flag(i, c) = item.m_bLinear;
            Coeff(i, c) = item.m_dLinear;
            Flag(i, e + c) = item.m_bQuadratic;
            Coeff(i, e + c) = item.m_dQuadratic;
        }
    }
    return true;
}

bool CMethodData::LoadMethod(const std::string& name, bool bStandards, bool bCoefficients)
{
    Bind();
    CMethodStore::Data parts;
    if (!ReadParts(name, parts))
        return false;
    m_read = parts.stamp;
    if (!TakeStandardNames(name, parts) || !TakeElementNames(name, parts))
        return false;
    const int s = StandardCount(), e = ElementCount();
    m_cells.assign(static_cast<std::size_t>(s) * e, Cell{0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    if (bStandards) {
        // Cells the file does not hold are new cells: weight 1.
        for (Cell& cell : m_cells)
            cell.dWeight = 1.0;
        if (!TakeStandardMatrix(name, parts))
            return false;
    }
    m_coeff.assign(static_cast<std::size_t>(e) * Positions(), 0.0);
    m_flags.assign(static_cast<std::size_t>(e) * Positions(), kFreeFlag);
    return !bCoefficients || TakeRegrCoeff(name, parts);
}

void CMethodData::FillStandardMatrix()
{
    const int s = StandardCount(), e = ElementCount();
    m_standardMatrix.SetSize(e, s);
    for (int i = 0; i < e; ++i)
        for (int j = 0; j < s; ++j) {
            const Cell& cell = At(j, i);
            CStandardMatrixItem& item = m_standardMatrix(i, j);
            // The given values stay as given; a result that is no number (a standard left out of the fit
            // with an intensity that is none) is stored as one, to be shown as not determined, never as 0.
            item.m_dConcentration = cell.dConc;
            item.m_dIntensity = cell.dIntens;
            item.m_dWeight = cell.dWeight;
            item.m_dCalcConcentration = NumberOrNaN(cell.dCalc);
            item.m_dDifference = NumberOrNaN(cell.dDev);
            item.m_dError = NumberOrNaN(cell.dError);
        }
}

void CMethodData::FillRegrCoeff()
{
    const int e = ElementCount();
    for (int i = 0; i < e; ++i) {
        CRegrCoeffItem& free = m_coeffMatrix(i, 0);
        free.m_bLinear = Flag(i, 0);
        free.m_dLinear = Finite(Coeff(i, 0));
        for (int c = 1; c <= e; ++c) {
            CRegrCoeffItem& item = m_coeffMatrix(i, c);
            item.m_bLinear = Flag(i, c);
            item.m_dLinear = Finite(Coeff(i, c));
            item.m_bQuadratic = Flag(i, e + c);
            item.m_dQuadratic = Finite(Coeff(i, e + c));
        }
    }
}

bool CMethodData::SaveMethod(const std::string&, bool bStandards, bool bCoefficients)
{
    return StoreResults(bStandards, bCoefficients, false) == Stored::Written;
}

CMethodData::Stored CMethodData::StoreResults(bool bStandards, bool bCoefficients, bool bGraphs)
{
    Bind();
    // One change under the archive lock: a reader of the current set never finds the new standards
    // with the old coefficients. A matrix that could not be read refuses to be written over.
    CurrentFiles change;
    if (bStandards) {
        FillStandardMatrix();
        change.Add(m_standardMatrix);
    }
    if (bCoefficients) {
        FillRegrCoeff();
        change.Add(m_coeffMatrix);
    }
    if (bGraphs)
        change.Add(m_graphMatrix);
    // Results of the current files are written only over what they were computed from: a standard's
    // concentration or a flag the operator changed meanwhile would be lost under them.
    const CurrentFiles::Written written = change.WriteIfUnchanged(m_read);
    if (!written.changed.empty())
        return Stored::Changed;
    // A write that failed is said with the file and the cause: the request's answer only says that it
    // failed.
    if (!written.failure.empty())
        Prompt::Error("Данные метода не сохранены. " + written.failure);
    return written.failure.empty() ? Stored::Written : Stored::Failed;
}

bool CMethodData::OnCurrentMethod(const std::function<Stored()>& calculate)
{
    for (int attempt = 1;; ++attempt) {
        const Stored stored = calculate();
        if (stored == Stored::Changed && attempt < kAttempts)
            continue;
        if (stored == Stored::Changed)
            Prompt::Error("Метод изменён во время расчёта, результаты не сохранены. Повторите расчёт.");
        else if (stored == Stored::Written && attempt > 1)
            Prompt::Info("Метод изменён во время расчёта, расчёт повторён.");
        return stored == Stored::Written;
    }
}

// ---- standard intensities ----------------------------------------------------------------------

void CMethodData::CalcStandardIntens(int nSwitch)
{
    Bind();
    OnCurrentMethod([this, nSwitch] {
        // Intensities belong to the standards alone: the coefficients are neither read nor written, so
        // a coefficient file of another size (a method still being set up) does not stand in their way.
        if (!LoadMethod("", true, false))
            return Stored::Failed;
        // The element list of the same read as the standards.
        std::vector<CElement> list = m_elements;
        for (int s = 0; s < StandardCount(); ++s) {
            std::string error;
            const IoStatus status = m_spectrum.LoadSpectrum(m_standardNames[s], &error);
            if (status == IoStatus::Ok)
                error = m_spectrum.UntimedFault();
            // A spectrum that cannot be read tells nothing of the standard: the intensities it had (an
            // earlier spectrum's, or typed) stay, and are said not to be recalculated.
            if (status != IoStatus::Ok || !error.empty()) {
                const std::string& name = m_standardNames[static_cast<std::size_t>(s)];
                Prompt::Info((error.empty() ? "Спектр " + name + " не прочитан." : error) + " Интенсивности стандарта "
                             + name + " не пересчитаны: в таблице прежние.");
                continue;
            }
            m_spectrum.CalcIntensities(list, true, nSwitch);
            for (int e = 0; e < ElementCount(); ++e) {
                const double value = e < static_cast<int>(list.size()) ? list[e].m_dIntensity : 0.0;
                At(s, e).dIntens = std::isfinite(value) && value > 0.0 ? value : 0.0;
            }
        }
        return StoreResults(true, false, false);
    });
}

// ---- regression coefficients ---------------------------------------------------------------------

bool CMethodData::CalcRegressionCoeff()
{
    Bind();
    return OnCurrentMethod([this] {
        if (!LoadMethod("", true, true) || !HasFitInputs())
            return Stored::Failed;
        TellUnmeasuredStandards();
        int fitted = 0;
        for (int b = 0; b < ElementCount(); ++b)
            if (PrepareRegression(b) && FitElement(b))
                ++fitted;
        // Nothing fitted changes nothing: the files stay as they were and the request fails, each
        // element having said why.
        if (fitted == 0)
            return Stored::Failed;
        CalcRegressionGraph();
        return StoreResults(true, true, true);
    });
}

bool CMethodData::HasFitInputs() const
{
    if (ElementCount() == 0) {
        Prompt::Info("Коэффициенты не вычислены: в списке элементов метода нет ни одного элемента.");
        return false;
    }
    if (StandardCount() == 0) {
        Prompt::Info("Коэффициенты не вычислены: в методе нет стандартов, а уравнения элементов " + Joined(m_elementNames) +
                     " вычисляются по ним. Выберите стандарты (\"Регрессия/Выбрать стандарты\") и вычислите их "
                     "интенсивности.");
        return false;
    }
    return true;
}

// A standard whose every intensity is 0 was never measured (its spectrum was not found): fitted, it
// would pull every line through the origin.
bool CMethodData::IsMeasured(int nStandard) const
{
    const std::vector<double> intens = StandardIntensities(nStandard);
    return std::any_of(intens.begin(), intens.end(), [](double i) { return i != 0.0; });
}

void CMethodData::TellUnmeasuredStandards() const
{
    std::string names;
    for (int r = 0; r < StandardCount(); ++r)
        if (!IsMeasured(r))
            names += (names.empty() ? "" : ", ") + m_standardNames[static_cast<std::size_t>(r)];
    if (!names.empty())
        Prompt::Info(Format("Стандарты без интенсивностей (их спектры не измерены) в расчёт коэффициентов не "
                            "взяты: %s.",
                            names));
}

double CMethodData::CalcFixedTerms(int nStandard, int nElement) const
{
    const std::vector<double> t = TermVector(StandardIntensities(nStandard), nElement);
    const std::size_t row = static_cast<std::size_t>(nElement) * Positions();
    double sum = 0.0;
    for (int p = 0; p < Positions(); ++p)
        if (m_flags[row + p] == 0)
            sum += m_coeff[row + p] * t[p];
    return sum;
}

bool CMethodData::PrepareRegression(int b)
{
    const int e = ElementCount(), s = StandardCount();
    m_free.clear();
    if (Flag(b, 0))
        m_free.push_back(0);
    for (int j = 0; j < e; ++j)
        if (Flag(b, 1 + j))
            m_free.push_back(1 + j);
    for (int j = 0; j < e; ++j)
        if (Flag(b, e + 1 + j))
            m_free.push_back(e + 1 + j);
    const int n = static_cast<int>(m_free.size());
    if (n == 0 && !HasCoefficients(b)) {
        Prompt::Info(Format("В уравнении элемента '%s' не выбран ни один член.", m_elementNames[b]) +
                     " Коэффициенты не вычислены.");
        return false;
    }
    if (const std::string fault = InputFault(b); !fault.empty()) {
        Prompt::Info(Format("Нет решения для элемента '%s': ", m_elementNames[b]) + fault + "." + KeptCoefficients(b));
        return false;
    }
    // A standard left out of the fit (not measured, or of weight 0) determines no term.
    int fitting = 0;
    for (int r = 0; r < s; ++r)
        fitting += IsMeasured(r) && At(r, b).dWeight > 0.0 ? 1 : 0;
    if (n > fitting) {
        Prompt::Info(Format("Слишком много коэффициентов для элемента '%s': ", m_elementNames[b]) + std::to_string(n) +
                     ", а стандартов, взятых в расчёт (с интенсивностями и весом больше 0), " + std::to_string(fitting) + "." +
                     KeptCoefficients(b));
        return false;
    }
    m_x = CMatrix(std::max(s, 1), std::max(n, 1), 0.0);
    m_w = CMatrix(std::max(s, 1), std::max(s, 1), 0.0);
    m_y = CMatrix(std::max(s, 1), 1, 0.0);
    for (int r = 0; r < s; ++r) {
        m_w(r, r) = IsMeasured(r) ? At(r, b).dWeight : 0.0;
        if (m_w(r, r) == 0.0)
            continue;  // a row of weight 0 stays 0: a value that is no number would spoil the sums even so
        const std::vector<double> t = TermVector(StandardIntensities(r), b);
        for (int p = 0; p < n; ++p)
            m_x(r, p) = t[m_free[p]];
        m_y(r, 0) = At(r, b).dConc - CalcFixedTerms(r, b);
    }
    return true;
}

std::string CMethodData::InputFault(int b) const
{
    const int e = ElementCount();
    const std::size_t row = static_cast<std::size_t>(b) * Positions();
    // The terms the equation takes: fitted, or fixed at a value other than 0.
    std::vector<bool> taken(Positions());
    for (int p = 0; p < Positions(); ++p)
        taken[p] = m_flags[row + p] != 0 || m_coeff[row + p] != 0.0;
    const bool bProducts = std::any_of(taken.begin() + e + 1, taken.end(), [](bool t) { return t; });
    const auto takes = [&](int j) { return taken[1 + j] || taken[e + 1 + j] || (j == b && bProducts); };
    for (int r = 0; r < StandardCount(); ++r) {
        if (!IsMeasured(r))
            continue;
        const std::string& name = m_standardNames[static_cast<std::size_t>(r)];
        const Cell& cell = At(r, b);
        if (!std::isfinite(cell.dWeight))
            return "вес стандарта " + name + " не число";
        if (cell.dWeight < 0.0)
            return "вес стандарта " + name + " меньше 0 (" + Number(cell.dWeight) + ")";
        if (cell.dWeight == 0.0)
            continue;  // left out of the fit: its values determine no term, and its result shows what they give
        if (!std::isfinite(cell.dConc))
            return "концентрация в стандарте " + name + " не число";
        if (cell.dConc < 0.0)
            return "концентрация в стандарте " + name + " меньше 0 (" + Number(cell.dConc) + ")";
        for (int j = 0; j < e; ++j)
            if (takes(j) && !std::isfinite(At(r, j).dIntens))
                return "интенсивность " + m_elementNames[static_cast<std::size_t>(j)] + " в стандарте " + name +
                       " не число";
        // The normal equations hold the squares of the terms.
        const std::vector<double> t = TermVector(StandardIntensities(r), b);
        for (int p = 0; p < Positions(); ++p)
            if (taken[p] && !std::isfinite(t[p] * t[p]))
                return "интенсивности стандарта " + name + " слишком велики для расчёта";
    }
    return {};
}

std::string CMethodData::TermName(int b, int p) const
{
    const int e = ElementCount();
    if (p == 0)
        return "свободный член";
    const auto name = [this](int j) { return m_elementNames[static_cast<std::size_t>(j)]; };
    if (p <= e)
        return "интенсивность " + name(p - 1);
    const int j = p - e - 1;
    return j == b ? "квадрат интенсивности " + name(b) : "произведение интенсивностей " + name(b) + " и " + name(j);
}

std::string CMethodData::SingularFault(int b) const
{
    const int s = StandardCount(), n = static_cast<int>(m_free.size());
    std::vector<int> rows;  // the standards that weigh in the fit
    for (int r = 0; r < s; ++r)
        if (m_w(r, r) > 0.0)
            rows.push_back(r);
    const bool bFreeTerm = n > 0 && m_free[0] == 0;
    // The same value in every standard to within the rounding of the intensities' products.
    const auto constant = [&](int p) {
        return std::all_of(rows.begin(), rows.end(), [&](int r) {
            return std::fabs(m_x(r, p) - m_x(rows[0], p)) <= 1e-12 * std::fabs(m_x(rows[0], p));
        });
    };
    const auto term = [&](int p) { return "член \"" + TermName(b, m_free[p]) + "\""; };
    constexpr const char* kTaken = " во всех стандартах, взятых в расчёт";
    // Two intensity terms or more, each the same everywhere: the standards are alike, no one term is to blame.
    const int first = bFreeTerm ? 1 : 0;
    bool bAlike = !rows.empty() && n - first > 1;
    for (int p = first; p < n; ++p)
        bAlike = bAlike && constant(p);
    if (bAlike)
        return "интенсивности" + std::string(kTaken) + ", одинаковы, и члены уравнения по ним не различить";
    std::vector<std::vector<double>> columns(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p)
        for (int r : rows)
            columns[p].push_back(std::sqrt(m_w(r, r)) * m_x(r, p));  // weighed as the normal equations weigh it
    const int p = FirstDependent(columns);
    if (p < 0)
        return "стандарты, взятые в расчёт, почти не различают члены уравнения";
    if (Norm(columns[p]) == 0.0)
        return term(p) + " равен 0" + kTaken;
    if (bFreeTerm && constant(p))
        return term(p) + " одинаков" + kTaken + ", и стандарты не отличают его от свободного члена";
    return term(p) + kTaken + ", выражается через другие члены уравнения, и стандарты их не различают";
}

bool CMethodData::FitElement(int b)
{
    const int s = StandardCount(), n = static_cast<int>(m_free.size());
    std::vector<double> errors(n, 0.0);
    if (n > 0) {
        CMatrix inverse, a;
        if (!SolveWeighted(m_x, m_w, m_y, inverse, a)) {
            // The element keeps its coefficients and its standards' results.
            Prompt::Info(Format("Нет решения для элемента '%s': ", m_elementNames[b]) + SingularFault(b) + "." +
                         KeptCoefficients(b));
            return false;
        }
        for (int p = 0; p < n; ++p)
            Coeff(b, m_free[p]) = a(p, 0);
        double rss = 0.0;
        int used = 0;
        for (int r = 0; r < s; ++r) {
            if (!(IsMeasured(r) && m_w(r, r) > 0.0))
                continue;  // a standard of weight 0 tells nothing
            ++used;
            double calc = 0.0;
            const std::vector<double> t = TermVector(StandardIntensities(r), b);
            for (int p = 0; p < Positions(); ++p)
                calc += t[p] * Coeff(b, p);
            rss += m_w(r, r) * (At(r, b).dConc - calc) * (At(r, b).dConc - calc);
        }
        // With as many free terms as standards the residual variance has no degrees of freedom: the
        // errors are stored as 0 rather than a division by zero.
        if (used > n) {
            const double s2 = rss / (used - n);
            for (int p = 0; p < n; ++p)
                errors[p] = Finite(3.0 * std::sqrt(std::fabs(inverse(p, p) * s2)));
        }
    }
    for (int r = 0; r < s; ++r) {
        const std::vector<double> t = TermVector(StandardIntensities(r), b);
        double calc = 0.0;
        for (int p = 0; p < Positions(); ++p)
            calc += t[p] * Coeff(b, p);
        double sum = 0.0;
        for (int p = 0; p < n; ++p)
            sum += (t[m_free[p]] * errors[p]) * (t[m_free[p]] * errors[p]);
        Cell& cell = At(r, b);
        cell.dCalc = calc;
        cell.dDev = cell.dConc - calc;
        cell.dError = std::sqrt(sum);
    }
    return true;
}

void CMethodData::CalcRegressionGraph()
{
    FillStandardMatrix();
    FillRegrCoeff();
    m_graphMatrix = CRegressionGraph::Of(m_standardMatrix, m_coeffMatrix);
}

// ---- regression concentrations -----------------------------------------------------------------

bool CMethodData::CalcConcRegression(const std::string& spectrumName, const std::function<void()>& calculated)
{
    Bind();
    return OnCurrentMethod([this, &spectrumName, &calculated] { return ConcRegression(spectrumName, calculated); });
}

CMethodData::Stored CMethodData::ConcRegression(const std::string& spectrumName, const std::function<void()>& calculated)
{
    m_cutWindows.clear();
    m_unfitted.clear();
    m_reversedWindows.clear();
    m_uncountedWindows.clear();
    m_narrowWindows.clear();
    m_belowZeroWindows.clear();
    m_notNumbers.clear();
    m_bSpectrumReplaced = false;
    // The method file with the element list, standards and coefficients of one save of the method.
    CMethodStore store;
    CMethodStore::Data parts;
    if (const std::string failure = store.TakeCurrentMethod(m_methodArray, parts); !failure.empty()) {
        const std::string title = m_methodArray.GetTitle();
        Prompt::Info((title.empty() ? std::string("Метод не прочитан. ") : Format("Метод %s не прочитан. ", title))
                     + failure);
        return Stored::Failed;
    }
    const std::string method = m_methodArray.GetTitle();
    const int modes = m_methodArray[0].ModeCount();
    if (!Readable(method, parts, 0))
        return Stored::Failed;
    std::vector<CElement> list;
    CElementList::FromRecords(parts.elements, list);
    if (list.empty()) {
        Prompt::Info(Format("Концентрации не вычислены: в списке элементов метода %s нет ни одного элемента.", method));
        return Stored::Failed;
    }
    std::string refused;
    if (const IoStatus status = m_spectrum.LoadSpectrum(spectrumName, &refused); status != IoStatus::Ok) {
        // A busy file, or one judged bad and asked about, was told of where it was read.
        if (refused.empty() && (status == IoStatus::Missing || status == IoStatus::Empty))
            refused = "Концентрации не вычислены: нет спектра " +
                      (spectrumName.empty() ? std::string(SharedFileNames::kMultiSpectrumFileArray) : spectrumName) + ".";
        if (!refused.empty())
            Prompt::Info(refused);
        return Stored::Failed;
    }
    if (const std::string untimed = m_spectrum.UntimedFault(); !untimed.empty()) {
        Prompt::Info(untimed);
        return Stored::Failed;
    }
    m_spectrum.CalcIntensities(list, true, 1);
    // The current spectrum is stamped by its load (its cleaned image restamped by its write): the results
    // never go beside one that took its place meanwhile.
    if (m_spectrum.Replaced()) {
        m_bSpectrumReplaced = true;
        return Stored::Replaced;
    }
    CurrentStamp read = m_spectrum.ReadStamp();
    std::vector<CMeasureCondition> conditions;
    m_spectrum.GetMeasureConditions(conditions);
    if (static_cast<int>(conditions.size()) != modes) {
        Prompt::Info("Число режимов спектра не соответствует числу режимов метода.");
        return Stored::Failed;
    }
    std::vector<double> intens(list.size());
    for (std::size_t l = 0; l < list.size(); ++l)
        intens[l] = list[l].m_dIntensity;
    // The coefficients belong to the method's own element list.
    if (!TakeStandardNames(method, parts) || !TakeElementNames(method, parts))
        return Stored::Failed;
    if (ElementCount() != static_cast<int>(list.size()))
        return Stored::Failed;
    m_coeff.assign(static_cast<std::size_t>(ElementCount()) * Positions(), 0.0);
    m_flags.assign(static_cast<std::size_t>(ElementCount()) * Positions(), kFreeFlag);
    if (!TakeRegrCoeff(method, parts) || parts.loaded[3] != IoStatus::Ok)
        return Stored::Failed;  // no coefficients: nothing to compute with
    const std::vector<bool> cut = CutIntensities(list);
    // Not one count in the whole spectrum: not even an equation of its free term alone measured it.
    bool bNothingCounted = true;
    for (int i = 0; i < m_spectrum.GetModeCount(); ++i)
        bNothingCounted = bNothingCounted && !m_spectrum.Counted(i);
    bool bCutTaken = false;
    for (int l = 0; l < ElementCount(); ++l) {
        const std::vector<double> t = TermVector(intens, l);
        double conc = 0.0;
        for (int p = 0; p < Positions(); ++p)
            conc += Coeff(l, p) * t[p];
        // A cut window measured a part of its line's flank, a reversed one or one in an empty mode
        // nothing: a concentration that takes it is not known, and is stored as not determined, as the
        // fundamental parameters store theirs.
        const bool bCut = bNothingCounted || TakesCutIntensity(l, cut);
        bCutTaken = bCutTaken || bCut;
        // An equation of zeros was never fitted (a new method, a fit without solution): its 0 would
        // read as a measured absence.
        const bool bUnfitted = !HasCoefficients(l);
        if (bUnfitted)
            m_unfitted.emplace_back(list[l].Symbol());
        // Coefficients or intensities beyond every number (a damaged coefficient file) give no concentration.
        const bool bNotNumber = !bCut && !bUnfitted && !std::isfinite(conc);
        if (bNotNumber)
            m_notNumbers.emplace_back(list[l].Symbol());
        const bool bUnresolved = bCut || bUnfitted || bNotNumber;
        list[l].Concentration() = bUnresolved ? 0.0 : conc;
        list[l].m_bUnresolved = bUnresolved;
    }
    if (bCutTaken) {
        for (std::size_t l = 0; l < list.size(); ++l) {
            if (CSpectrum::IsReversedWindow(list[l]))
                m_reversedWindows.emplace_back(list[l].Symbol());
            else if (!m_spectrum.Counted(list[l].m_nMode))
                m_uncountedWindows.emplace_back(list[l].Symbol());
            else if (!m_spectrum.HoldsWindow(list[l]))
                m_cutWindows.emplace_back(list[l].Symbol());
            else if (m_spectrum.IsNarrowWindow(list[l]))
                m_narrowWindows.emplace_back(list[l].Symbol());
            else if (m_spectrum.IsBelowZeroWindow(list[l]))
                m_belowZeroWindows.emplace_back(list[l].Symbol());
        }
    }
    if (calculated)
        calculated();
    // The results go into the current list only while the spectrum, the method and its list are those
    // read: a method opened meanwhile would get this one's elements. The spectrum is looked at first: the
    // shell clears the list's results before it replaces the spectrum, and a replaced spectrum is no
    // changed method to calculate again for.
    read.Append(parts.stamp);
    const CurrentFiles::Written written = CElementList::SaveIfUnchanged(list, 2, read);
    if (written.changed == SharedFileNames::kMultiSpectrumFileArray) {
        m_bSpectrumReplaced = true;
        return Stored::Replaced;
    }
    if (!written.changed.empty())
        return Stored::Changed;
    if (written.failure.empty())
        return Stored::Written;
    Prompt::Error("Концентрации не вычислены. " + written.failure);
    return Stored::Failed;
}

std::vector<bool> CMethodData::CutIntensities(const std::vector<CElement>& list) const
{
    std::vector<bool> cut(list.size());
    bool bCutReference = false;
    for (std::size_t l = 0; l < list.size(); ++l) {
        cut[l] = CSpectrum::IsReversedWindow(list[l]) || !m_spectrum.Counted(list[l].m_nMode) ||
                 !m_spectrum.HoldsWindow(list[l]) || m_spectrum.IsNarrowWindow(list[l]) ||
                 m_spectrum.IsBelowZeroWindow(list[l]);
        bCutReference = bCutReference || (cut[l] && list[l].m_bReference);
    }
    if (bCutReference)
        cut.assign(list.size(), true);
    return cut;
}

bool CMethodData::TakesCutIntensity(int b, const std::vector<bool>& cut)
{
    const int e = ElementCount();
    for (int j = 0; j < e; ++j)
        if ((Coeff(b, 1 + j) != 0.0 && cut[j]) || (Coeff(b, e + 1 + j) != 0.0 && (cut[j] || cut[b])))
            return true;
    return false;
}

bool CMethodData::HasCoefficients(int b)
{
    for (int p = 0; p < Positions(); ++p)
        if (Coeff(b, p) != 0.0)
            return true;
    return false;
}

std::string CMethodData::KeptCoefficients(int b)
{
    return HasCoefficients(b) ? " Прежние коэффициенты сохранены." : " Коэффициенты не вычислены.";
}

// ---- energy calibration ------------------------------------------------------------------------

void CMethodData::ApplyEnergyScale(const std::vector<double>& a, CConfigInfoItem& config)
{
    const double a0 = a.size() > 0 ? a[0] : 0.0;
    const double a1 = a.size() > 1 ? a[1] : 0.0;
    config.m_energyZero = a0 > -100.0 && a0 < 100.0 ? a0 : 0.0;
    config.m_energyLinear = a1 > 0.00001 && a1 < 10.0 ? a1 : 0.01;
    config.m_energyQuadratic = a.size() > 2 && a[2] > -0.0001 && a[2] < 0.0001 ? a[2] : 0.0;
}

namespace {

constexpr int kCalibrationLines[3] = {0, 5, 16};  // Ka1, La1, Ma

std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Where the element's lines around the line nLine peak together, as a detector of resolution w shows
// them: each line counts in its share of the counts, so a weak line beside a strong one moves the peak
// little (Si Kb, 2 % of Ka's counts 89 eV above it, counted as much as Ka put Si's peak 70 eV off).
double PeakEnergy(const CElement& element, int nLine, double w)
{
    const CLine* line = element.Line(nLine);
    const double e = line ? line->Energy() : 0.0;
    if (e <= 0.0)
        return 0.0;
    const double fwhm = XrayPhysics::DetectorFwhm(e, w, XrayPhysics::kResolutionPeakKeV);
    constexpr double kStep = 0.001;  // keV
    const int steps = static_cast<int>(std::clamp(10.0 * w / kStep, 0.0, 100000.0));
    double p = e, best = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double at = e - 5.0 * w + i * kStep;
        const double value = element.ProfileValue(at, fwhm);
        if (value > best) {
            best = value;
            p = at;
        }
    }
    if (std::fabs(p - e) > w)
        p = e;
    return p;
}

}  // namespace

bool CMethodData::AssignLineEnergies(const std::vector<CElement>& list, const std::vector<int>& channels,
                                     std::vector<double>& energies, double w, std::string* pWhy)
{
    const auto fail = [pWhy](std::string why) {
        if (pWhy)
            *pWhy = std::move(why);
        return false;
    };
    const int n = static_cast<int>(channels.size());
    energies.assign(n, 0.0);
    if (n < 2 || static_cast<int>(list.size()) < n)
        return fail("Шкалу задают пики хотя бы двух элементов.");
    int hi = 0, lo = 0, maxChannel = -1, minChannel = 100000;
    for (int i = 0; i < n; ++i) {
        if (channels[i] > maxChannel) {
            maxChannel = channels[i];
            hi = i;
        }
        if (channels[i] < minChannel) {
            minChannel = channels[i];
            lo = i;
        }
    }
    // The highest and the lowest peak fix the provisional scale: each needs a line to stand for.
    if (channels[hi] - channels[lo] <= 0)
        return fail("Пики всех элементов в одном канале " + std::to_string(channels[hi]) +
                    ": по одному каналу шкалу не провести.");
    const auto peakOf = [&](int i) {
        return "Пик элемента " + std::string(list[i].Symbol()) + " (канал " + std::to_string(channels[i]) + ")";
    };
    double eHi = 0.0, eLo = 0.0;
    for (int line : kCalibrationLines) {
        const double p = PeakEnergy(list[hi], line, w);
        if (p > 1.0 && p < 40.0) {
            eHi = p;
            break;
        }
    }
    if (!(eHi > 0.0))
        return fail(peakOf(hi) + " выше всех, а линии Kα1, Lα1 или Mα от 1 до 40 кэВ у элемента нет.");
    for (int line : kCalibrationLines) {
        const double p = PeakEnergy(list[lo], line, w);
        if (p > 1.0 && p < eHi) {
            eLo = p;
            break;
        }
    }
    if (!(eLo > 0.0))
        return fail(peakOf(lo) + " ниже всех, а линии Kα1, Lα1 или Mα от 1 кэВ до " + Fixed(eHi, 3) +
                    " кэВ (линии элемента " + std::string(list[hi].Symbol()) + ", чей пик выше) у элемента нет.");
    const double gain = (eHi - eLo) / (channels[hi] - channels[lo]);
    const double zero = eLo - channels[lo] * gain;
    energies[hi] = eHi;
    energies[lo] = eLo;
    for (int i = 0; i < n; ++i) {
        const double q = channels[i] * gain + zero;
        double best = 1000000.0;
        for (int line : kCalibrationLines) {
            const double p = PeakEnergy(list[i], line, w);
            if (std::fabs(p - q) < best) {
                best = std::fabs(p - q);
                energies[i] = p;
            }
        }
    }
    return true;
}

bool CMethodData::CalcEnergyCalibr(double dFwhm)
{
    Bind();
    constexpr const char* kNotCalibrated = "Калибровка по энергии не выполнена. ";
    if (const IoStatus config = m_configArray.Load(); !IsLoaded(config)) {
        Prompt::Error(PromptContext::Sentence(kNotCalibrated + FileFailure::Of(m_configArray, config)));
        return false;
    }
    std::vector<CElement> list;
    std::string failure;
    if (!IsLoaded(CElementList::Load("", list, &failure))) {
        Prompt::Error(PromptContext::Sentence(kNotCalibrated + failure));
        return false;
    }
    // The scale is drawn through the peaks of two lines at least, each the line of an element of the list.
    if (list.size() < 2) {
        Prompt::Info(std::string(kNotCalibrated) + "В списке элементов " +
                     (list.empty() ? "нет элементов" : "один элемент") + ", а шкалу задают линии хотя бы двух.");
        return false;
    }
    std::string refused;
    if (const IoStatus status = m_spectrum.LoadSpectrum("", &refused); status != IoStatus::Ok) {
        // A busy file, or one judged bad and asked about, was told of where it was read.
        if (refused.empty() && (status == IoStatus::Missing || status == IoStatus::Empty))
            refused = "Нет спектра " + std::string(SharedFileNames::kMultiSpectrumFileArray) + ".";
        if (!refused.empty())
            Prompt::Info(PromptContext::Sentence(kNotCalibrated + refused));
        return false;
    }
    const CConfigInfoItem& config = m_configArray[0];
    for (int i = 0; i < m_spectrum.GetModeCount(); ++i) {
        m_spectrum.Item(i).m_dZero = config.m_energyZero;
        m_spectrum.Item(i).m_dGain = config.m_energyLinear;
        m_spectrum.Item(i).m_dQuad = config.m_energyQuadratic;
    }
    // Smoothed here and once more by the peak search: a peak's maximum channel is taken on counts
    // averaged over five channels, steady against counting noise at a peak's top.
    m_spectrum.SmoothAll();
    std::vector<int> channels;
    std::vector<double> heights, energies;
    m_spectrum.FindPeakChannels(list, channels, heights);
    // Without a provisional scale every energy would be 0 and the fit meaningless.
    if (std::string why; !AssignLineEnergies(list, channels, energies, dFwhm, &why)) {
        Prompt::Info(PromptContext::Sentence(kNotCalibrated + why));
        return false;
    }
    const int e = static_cast<int>(list.size());
    m_doubleMatrix.SetSize(e, 4);
    for (int i = 0; i < e; ++i) {
        m_doubleMatrix(i, 0) = 1.0;
        m_doubleMatrix(i, 1) = channels[i];
        m_doubleMatrix(i, 2) = Finite(heights[i]);
        m_doubleMatrix(i, 3) = Finite(energies[i]);
    }
    // Under the archive lock, as the shell's peak table is written. The table only shows the peaks:
    // the calibration goes on without it, and the operator is told.
    if (const std::string unsaved = CurrentFiles::WriteOne(m_doubleMatrix); !unsaved.empty())
        Prompt::Error(PromptContext::Sentence("Таблица пиков не сохранена. " + unsaved));
    const int peaks = static_cast<int>(std::count_if(heights.begin(), heights.end(), [](double h) { return h > 1.0; }));
    if (peaks < 2) {
        std::string without;
        for (int i = 0; i < e; ++i)
            if (!(heights[i] > 1.0))
                without += (without.empty() ? "" : ", ") + std::string(list[i].Symbol());
        Prompt::Info(std::string(kNotCalibrated) + "Слишком мало пиков: в окнах элементов " + without +
                     " нет пика выше одного отсчёта, а шкалу задают пики хотя бы двух.");
        return false;
    }
    std::vector<CalibrationPeak> rows(static_cast<std::size_t>(e));
    for (int i = 0; i < e; ++i)
        rows[i] = {static_cast<double>(channels[i]), heights[i], energies[i], std::string(list[i].Symbol())};
    std::vector<double> solution;
    const int measured = m_spectrum.GetModeCount() > 0 ? m_spectrum.Item(0).GetChannelCount() : CSpectrumItem::kChannels;
    // A peak is a channel above one count, as the count of peaks above has it.
    if (!FitEnergyScale(rows, measured, dFwhm, 1.0, solution))
        return false;
    // Only the scale is the calibration's: the rest of the configuration is written as the file holds
    // it now, the shell may have changed it while the spectrum was being read.
    const CurrentFiles::Updated scaled = CurrentFiles::Update<CConfigInfoItem>(
        m_configArray, [&solution](CFileArray<CConfigInfoItem>& file) { ApplyEnergyScale(solution, file[0]); });
    if (scaled.status != IoStatus::Ok) {
        Prompt::Error(PromptContext::Sentence("Калибровка по энергии не сохранена. " + scaled.failure));
        return false;
    }
    Prompt::Info(EnergyScaleReport(rows, 1.0, m_configArray[0]));
    return true;
}

namespace {

// Weighted least squares of energy on 1, ch (and ch^2); false for a singular system.
bool SolveScale(const std::vector<CMethodData::CalibrationPeak>& rows, int terms, std::vector<double>& solution)
{
    const int r = static_cast<int>(rows.size());
    CMatrix x(r, terms, 0.0), w(r, r, 0.0), y(r, 1, 0.0);
    for (int i = 0; i < r; ++i) {
        x(i, 0) = 1.0;
        x(i, 1) = rows[i].dChannel;
        if (terms == 3)
            x(i, 2) = rows[i].dChannel * rows[i].dChannel;
        w(i, i) = Finite(rows[i].dHeight);
        y(i, 0) = Finite(rows[i].dEnergy);
    }
    CMatrix inverse, a;
    if (!SolveWeighted(x, w, y, inverse, a))
        return false;
    solution.assign(static_cast<std::size_t>(terms), 0.0);
    for (int i = 0; i < terms; ++i)
        solution[i] = a(i, 0);
    return true;
}

}  // namespace

bool CMethodData::FitEnergyScale(const std::vector<CalibrationPeak>& rows, int nChannels, double dFwhm,
                                 double dMinHeight, std::vector<double>& solution)
{
    solution.clear();
    double lowest = 0.0, highest = 0.0;
    int peaks = 0;
    for (const CalibrationPeak& row : rows) {
        if (!(row.dHeight > dMinHeight))
            continue;
        lowest = peaks == 0 ? row.dChannel : std::min(lowest, row.dChannel);
        highest = peaks == 0 ? row.dChannel : std::max(highest, row.dChannel);
        ++peaks;
    }
    const bool wide = highest - lowest >= 0.5 * nChannels;
    if (!SolveScale(rows, peaks >= 3 && wide ? 3 : 2, solution))
        return false;
    CConfigInfoItem stored;
    ApplyEnergyScale(solution, stored);
    CEnergyScale scale{stored.m_energyZero, stored.m_energyLinear, stored.m_energyQuadratic};
    if (solution.size() == 3 && !(scale.Width(nChannels - 1) > 0.0 && scale.Width(0) > 0.0)) {
        // A curvature that turns the scale back within the channels is no scale: take the line.
        if (!SolveScale(rows, 2, solution))
            return false;
        ApplyEnergyScale(solution, stored);
        scale = {stored.m_energyZero, stored.m_energyLinear, stored.m_energyQuadratic};
    }

    std::string moved;
    for (const CalibrationPeak& row : rows) {
        if (!(row.dHeight > dMinHeight))
            continue;
        const double shift = scale.Energy(row.dChannel) - row.dEnergy;
        if (std::fabs(shift) > 0.5 * XrayPhysics::DetectorFwhm(row.dEnergy, dFwhm, XrayPhysics::kResolutionPeakKeV))
            moved += "\n" + row.name + " " + Fixed(row.dEnergy, 3) + " кэВ, канал " + Fixed(row.dChannel, 0) + ": " +
                     Fixed(scale.Energy(row.dChannel), 3) + " кэВ";
    }
    if (!moved.empty()) {
        Prompt::Info("Калибровка по энергии не принята: пики уходят от своих линий больше чем на половину "
                     "разрешения детектора." + moved);
        solution.clear();
        return false;
    }
    return true;
}

std::string CMethodData::EnergyScaleReport(const std::vector<CalibrationPeak>& rows, double dMinHeight,
                                           const CConfigInfoItem& stored)
{
    const CEnergyScale scale{stored.m_energyZero, stored.m_energyLinear, stored.m_energyQuadratic};
    std::string text = "Калибровка по энергии принята: ноль " + Fixed(stored.m_energyZero, 5) + " кэВ, линейный " +
                       Fixed(stored.m_energyLinear, 5) + " кэВ/канал, квадратичный " +
                       Fixed(stored.m_energyQuadratic, 10) + " кэВ/канал². Пики:";
    for (const CalibrationPeak& row : rows)
        if (row.dHeight > dMinHeight)
            text += "\n" + row.name + " " + Fixed(row.dEnergy, 3) + " кэВ, канал " + Fixed(row.dChannel, 0) + ": " +
                    Fixed(scale.Energy(row.dChannel), 3) + " кэВ";
    return text;
}

bool CMethodData::CalcMatrix(std::vector<double>& solution, double dFwhm)
{
    Bind();
    solution.clear();
    const IoStatus status = m_doubleMatrix.Load();
    if (status != IoStatus::Ok)
        return false;
    const int r = m_doubleMatrix.GetRows(), k = m_doubleMatrix.GetCols();
    // The table is 1, channel, height, energy: any other shape is not a calibration table.
    if (k != 4)
        return false;
    if (r < k - 2) {
        Prompt::Info("Слишком много параметров.");
        return false;
    }
    std::vector<CalibrationPeak> rows(static_cast<std::size_t>(r));
    for (int o = 0; o < r; ++o)
        rows[o] = {m_doubleMatrix(o, 1), m_doubleMatrix(o, 2), m_doubleMatrix(o, 3),
                   "пик " + std::to_string(o + 1)};
    // Every row the operator gave a weight is a peak of the table.
    if (!FitEnergyScale(rows, CSpectrumItem::kChannels, dFwhm, 0.0, solution))
        return false;
    CConfigInfoItem stored;
    ApplyEnergyScale(solution, stored);
    Prompt::Info(EnergyScaleReport(rows, 0.0, stored));
    return true;
}
