#pragma once

#include "physics/CSpectrumItem.h"

#include <string>

// Whether a spectrum record read from a shared file can be calculated over. Its numbers come from
// the device program, the shell's arithmetic or a damaged file: a count or a scale term that is no
// number, a scale that runs backwards, or a negative time would give concentrations that only look
// like results, so such a record is refused with what is wrong in it.
namespace SpectrumRecordCheck {

// The photons the record counted: its channels' positive counts (a subtraction leaves net counts
// below 0 that count none).
double TotalCounts(const CSpectrumItem& record);
// Whether so many counts can come from one measurement of any detector.
bool Countable(double dTotalCounts);

// Whether counts of this sum and sum of squares add up below zero beyond their own scatter: no photons
// add up to less than none, and what a subtraction leaves scatters about 0 (three standard deviations
// of the sum, each count's taken from its square: once in a thousand sums by chance).
bool SumsBelowZero(double dSum, double dSquares);

// What is wrong with the record, in the operator's words; empty for a sound record.
std::string Fault(const CSpectrumItem& record);

}  // namespace SpectrumRecordCheck
