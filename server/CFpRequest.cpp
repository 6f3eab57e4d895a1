#include "server/CFpRequest.h"

#include "engine/CElementList.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/SharedFileNames.h"

#include <vector>

namespace {

// One line cannot give two compounds' shares: an element that begins two entries of the list is
// refused, or each entry would show a part of its concentration as the whole.
std::string RepeatedElement(const std::vector<CElement>& entries)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (entries[j].Number() == entries[i].Number())
                return "Элемент " + std::string(entries[i].Symbol()) + " указан в списке элементов дважды.";
    return {};
}

}  // namespace

std::string CFpRequest::Read()
{
    // A device description, spectrum or element list that could not be read is not calculated over:
    // saving would write concentrations of the default records.
    if (!m_device.DescriptionFailure().empty())
        return m_device.DescriptionFailure();
    std::string failure;
    if (const IoStatus spectrum = m_device.m_spectrum.LoadSpectrum("", &failure); !IsLoaded(spectrum))
        return failure.empty() ? FileFailure::Describe(SharedFileNames::kMultiSpectrumFileArray, spectrum, 0) : failure;
    if (!IsLoaded(m_device.m_sample.LoadElementList("", &failure)))
        return failure;
    return RepeatedElement(m_device.m_sample.m_entries);
}

CDevice::FpResult CFpRequest::Calculate()
{
    m_device.SetConditionsFromSpectrum();
    m_device.m_spectrum.CalcIntensities(m_device.m_sample.m_entries, true, 0);
    m_device.m_sample.SetMoleculesFromElementList();
    m_device.ResetProgress();
    m_device.m_bBreak = false;
    return m_device.CalcConcFP();
}

CFpRequest::Stored CFpRequest::Store(std::string& failure)
{
    // The spectrum is stamped by its load (its cleaned image restamped by its write): a spectrum saved
    // since is one the results are refused for, never one they are written beside.
    if (m_device.m_spectrum.Replaced())
        return Stored::Replaced;
    m_device.m_sample.UpdateElementList();
    const CurrentFiles::Written written =
        CElementList::SaveIfUnchanged(m_device.m_sample.m_entries, 0, m_device.m_spectrum.ReadStamp());
    failure = written.failure;
    if (!written.changed.empty())
        return Stored::Replaced;
    return failure.empty() ? Stored::Written : Stored::Failed;
}
