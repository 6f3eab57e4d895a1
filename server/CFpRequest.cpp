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
    // Stamped before the read: a spectrum saved between the two is one the results are refused for,
    // never one they are written beside. One file saved whole by a rename needs no archive lock to be
    // seen as one image.
    m_spectrum = CurrentStamp();
    m_spectrum.Add(SharedFileNames::kMultiSpectrumFileArray);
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
    // A fitted-peak subtraction wrote the cleaned spectrum back: that image is the one calculated.
    if (m_device.m_spectrum.m_bChanged)
        m_spectrum = m_spectrum.Again();
    m_device.m_sample.SetMoleculesFromElementList();
    m_device.ResetProgress();
    m_device.m_bBreak = false;
    return m_device.CalcConcFP();
}

CFpRequest::Stored CFpRequest::Store(std::string& failure)
{
    m_device.m_sample.UpdateElementList();
    const CurrentFiles::Written written = CElementList::SaveIfUnchanged(m_device.m_sample.m_entries, 0, m_spectrum);
    failure = written.failure;
    if (!written.changed.empty())
        return Stored::Replaced;
    return failure.empty() ? Stored::Written : Stored::Failed;
}
