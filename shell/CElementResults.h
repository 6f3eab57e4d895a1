#pragma once

#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"

#include <cstdint>
#include <string>

// The results a calculation leaves in an element list (concentration, intensities, errors, the
// unresolved mark) belong to the spectrum they were calculated from. When another spectrum takes its
// place they are cleared, so that the list reads as one never calculated: no table, report or result
// kept shows them as the new spectrum's.
class CElementResults {
public:
    // Whether the record carries anything a calculation writes.
    static bool Held(const CElementItem& item);
    // Whether any record of the list does: a calculation writes every record of the list.
    static bool AnyHeld(const CFileArray<CElementItem>& elements);
    // The record as a list never calculated holds it; its element, region and settings stay.
    static void Clear(CElementItem& item);

    // Clears the results of the current list ("CElementArray") under the archive lock and announces
    // the changed list, for a spectrum about to take the current one's place (counted in Replacements).
    // A list that holds none, or one too damaged to show, is left as it is. The file and the cause when
    // the results could not be cleared; empty otherwise.
    static std::string ClearCurrent();
    // The same for results that a calculation of a spectrum replaced since wrote into the list after it
    // was cleared; nothing is counted.
    static std::string ClearLate();
    // How many times this program has cleared the list for another spectrum: a calculation asked
    // before the latest of them was asked for a spectrum that has been replaced.
    static std::uint64_t Replacements();

private:
    static std::uint64_t& ReplacementCount();
};
