// The alpha correction: concentrations from the measured intensities, the method's standards and
// the model's intensities of the standards and of the pure compounds.
#include "engine/CDevice.h"

#include "engine/CElementList.h"
#include "engine/CMethodData.h"
#include "exchange/Finite.h"
#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/CurrentStamp.h"
#include "platform/Prompt.h"
#include "platform/PromptContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kAlphaIterations = 10;

double Cell(const std::vector<std::vector<double>>& rows, int row, int col)
{
    if (row < 0 || row >= static_cast<int>(rows.size()) || col < 0 || col >= static_cast<int>(rows[row].size()))
        return 0.0;
    return rows[row][col];
}

// Sets the compounds' concentrations (percent) and remodels the sample's window totals.
void Remodel(CSample& sample, const std::vector<double>& percent, const CDetector& detector)
{
    for (int k = 0; k < sample.GetMoleculaCount() && k < static_cast<int>(percent.size()); ++k) {
        sample.Molecula(k).m_dConcentration = Finite(percent[k]) / 100.0;
        sample.Molecula(k).ConcMoleculaToElement();
    }
    sample.UpdateTotals();
    sample.CalcSecondary(true);
    sample.CalcIntensities();
    sample.CalcOverlaps(detector);
}

double WindowTotal(const CSample& sample, int k)
{
    const int d = sample.CompoundElement(k);
    return d >= 0 ? Finite(sample.Element(d).m_dTotalWindowIntensity) : 0.0;
}

double Ratio(double a, double b)
{
    const double r = a / b;
    return b != 0.0 && std::isfinite(r) ? r : 0.0;
}

} // namespace

std::vector<double> CDevice::CalcAlphaConcentrations(const std::vector<std::vector<double>>& cStd,
                                                     const std::vector<std::vector<double>>& iStd)
{
    const int n = m_sample.GetMoleculaCount();
    const int m = static_cast<int>(m_conditionList.size());
    const int s = static_cast<int>(cStd.size());
    if (n < 1 || m < 1 || s < 1)
        return {};
    PrepareSamples(n, m);
    std::vector<int> mode(n);
    for (int k = 0; k < n; ++k)
        mode[k] = m_sample.Molecula(k).Element(0)->m_nMode;
    // The standard of row i serves condition i; conditions beyond the standards use the last one.
    auto row = [s](int i) { return std::min(i, s - 1); };

    // Model intensities of each condition's standard (A) and of each pure compound (B).
    std::vector<double> a(n, 0.0), b(n, 0.0), p(n, 0.0), q(n, 0.0);
    double sigma = 0.0;
    for (int i = 0; i < m; ++i) {
        CSample& sample = m_samples[i];
        std::vector<double> standard(n);
        for (int j = 0; j < n; ++j) {
            standard[j] = Cell(cStd, row(i), j);
            sigma += standard[j];
        }
        Remodel(sample, standard, m_detector);
        for (int j = 0; j < n; ++j)
            if (mode[j] == i)
                a[j] = sigma / 100.0 * WindowTotal(sample, j);
        for (int k = 0; k < n; ++k) {
            std::vector<double> pure(n, 0.0);
            pure[k] = 100.0;
            Remodel(sample, pure, m_detector);
            if (mode[k] == i)
                b[k] = WindowTotal(sample, k);
        }
    }

    // Primary concentrations from the standards' intensity per concentration.
    for (int k = 0; k < n; ++k) {
        const int c = mode[k];
        if (c < 0 || c >= m)
            continue;  // a compound of no condition stays at 0
        const double conc = Cell(cStd, row(c), k);
        const double perConc = Ratio(Cell(iStd, row(c), k), conc);
        const double d = Ratio(b[k] / 100.0, Ratio(a[k], conc));
        const double e = perConc * d;
        // A net area below its background (kept signed for the fundamental parameters) measures none.
        p[k] = Ratio(std::max(0.0, m_samples[c].Molecula(k).Element(0)->m_dIntensity2), e);
        q[k] = p[k];
        sigma += p[k];
    }

    for (int iteration = 0; iteration < kAlphaIterations; ++iteration) {
        for (int i = 0; i < m; ++i) {
            CSample& sample = m_samples[i];
            Remodel(sample, q, m_detector);
            // Each compound is corrected under its own condition only: its window total means
            // nothing in another condition's sample.
            for (int k = 0; k < n; ++k) {
                if (mode[k] != i)
                    continue;
                const double d = Ratio(Ratio(b[k], sigma), Ratio(WindowTotal(sample, k), q[k]));
                q[k] = Finite(p[k] * d);
            }
            sigma = 0.0;
            for (double value : q)
                sigma += value;
        }
    }

    for (int k = 0; k < n; ++k) {
        CMolecula& compound = m_sample.Molecula(k);
        compound.m_dConcentration = q[k];
        compound.Element(0)->Concentration() = q[k];
        compound.Element(0)->m_bUnresolved = false;   // the correction gives every element a value
    }
    return q;
}

// A window that measures nothing of its element gives it no concentration: its 0 would be stored as
// a measured absence.
CDevice::FpResult CDevice::MarkUnmeasured()
{
    FpResult result;
    const int m = static_cast<int>(m_conditions.size());
    for (int k = 0; k < m_sample.GetMoleculaCount(); ++k) {
        CMolecula& compound = m_sample.Molecula(k);
        CElement& first = *compound.Element(0);
        if (first.m_nMode < 0 || first.m_nMode >= m)
            continue;
        const WindowFault fault = WindowFaultOf(first);
        const std::pair<WindowFault, std::vector<int>*> reasons[] = {
            {WindowFault::Reversed, &result.reversed}, {WindowFault::Uncounted, &result.uncounted},
            {WindowFault::OffScale, &result.offScale}, {WindowFault::Narrow, &result.narrow},
            {WindowFault::BelowZero, &result.belowZero}, {WindowFault::NoLine, &result.noLine}};
        for (const auto& [reason, list] : reasons)
            if (fault == reason)
                list->push_back(k);
        if (fault == WindowFault::None)
            continue;
        result.unresolved.push_back(k);
        compound.m_dConcentration = 0.0;
        first.Concentration() = 0.0;
        first.m_bUnresolved = true;
    }
    return result;
}

CDevice::AlphaResult CDevice::CalcConcAlpha(const std::string& spectrumName, FpResult* pUndetermined,
                                            const std::function<void()>& calculated)
{
    // The standards' intensities were measured on this device: a description that could not be read
    // is not replaced by the records' defaults.
    if (!m_descriptionFailure.empty()) {
        // A damaged file of it has been asked about with the refusal already.
        if (!PromptContext::InnermostAsked())
            Prompt::Info(PromptContext::Sentence("Концентрации не вычислены. " + m_descriptionFailure));
        return AlphaResult::InputFailed;
    }
    if (!IsLoaded(m_spectrum.LoadSpectrum(spectrumName)))
        return AlphaResult::InputFailed;
    // The sample's intensities per second are set against the standards': a spectrum without its
    // time has none.
    if (const std::string untimed = m_spectrum.UntimedFault(); !untimed.empty()) {
        Prompt::Info(untimed);
        return AlphaResult::InputFailed;
    }
    SetConditionsFromSpectrum();
    CFileArray<CMethodItem> method;
    method.SetName("CMethodFileArray");
    if (!IsLoaded(method.Load()))
        return AlphaResult::InputFailed;
    const std::string title = method.GetTitle();
    // The element list of the save the standards belong to: the method is read once, as one.
    CMethodData data;
    if (!data.LoadMethod(title, true, false))
        return AlphaResult::InputFailed;
    m_sample.m_entries = data.Elements();
    m_spectrum.CalcIntensities(m_sample.m_entries, true, 0);
    // The current spectrum is stamped by its load (its cleaned image restamped by its write): the results
    // never go beside one that took its place meanwhile.
    if (m_spectrum.Replaced())
        return AlphaResult::Replaced;
    const CurrentStamp read = m_spectrum.ReadStamp();
    m_sample.SetMoleculesFromElementList();
    const int n = m_sample.GetMoleculaCount();
    const int s = data.StandardCount();
    if (n < 1 || m_conditionList.empty() || s < 1)
        return AlphaResult::NothingToDo;
    // The method's elements are the compounds in list order.
    std::vector<std::vector<double>> cStd(s, std::vector<double>(n, 0.0)), iStd = cStd;
    for (int r = 0; r < s; ++r) {
        for (int k = 0; k < n && k < data.ElementCount(); ++k) {
            cStd[r][k] = data.At(r, k).dConc;
            iStd[r][k] = data.At(r, k).dIntens;
        }
    }
    CalcAlphaConcentrations(cStd, iStd);
    FpResult undetermined = MarkUnmeasured();
    if (pUndetermined)
        *pUndetermined = std::move(undetermined);
    m_sample.UpdateElementList();
    if (calculated)
        calculated();
    const CurrentFiles::Written written = CElementList::SaveIfUnchanged(m_sample.m_entries, 1, read);
    if (!written.changed.empty())
        return AlphaResult::Replaced;
    if (written.failure.empty())
        return AlphaResult::Saved;
    // A damaged list has been asked about with the refusal already.
    if (!PromptContext::InnermostAsked())
        Prompt::Error(PromptContext::Sentence("Концентрации не вычислены. " + written.failure));
    return AlphaResult::InputFailed;
}
