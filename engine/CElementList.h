#pragma once

#include "exchange/CFileArray.h"
#include "exchange/CurrentFiles.h"
#include "exchange/CurrentStamp.h"
#include "exchange/IoStatus.h"
#include "physics/CElement.h"

#include <string>
#include <vector>

struct CElementItem;

// Converts an element list between the shared element records ("CElementArray") and the engine's
// element entries, which carry the analysis settings and the results.
class CElementList {
public:
    // Replaces the list by the records of the current list (empty name) or of the list of that title
    // in "CElementArchive"; a title that is not there answers Missing with the list emptied.
    // pFailure, when given, receives the file and the cause of a failed load or save.
    static IoStatus Load(const std::string& name, std::vector<CElement>& list, std::string* pFailure = nullptr);
    // Writes the entries with their results into "CElementArray" (whatever the name: results never go
    // into the archive), keeping the record fields the entries
    // do not carry. A file that could not be read (busy, bad format) is not written: the entries' formula
    // texts and every other record field would be lost.
    // The list is read, changed and written in one hold of the archive lock, held exclusive: a change of
    // the current files by another program never falls between.
    // nErrorMode kKeepStoredErrors is for a job that computes no concentration (the optimal conditions):
    // an entry whose element and concentration the record already holds keeps the record's error,
    // which belongs to the method that computed that concentration; any other entry gets a new one.
    static constexpr int kKeepStoredErrors = -1;
    static IoStatus Save(const std::string& name, const std::vector<CElement>& list, int nErrorMode,
                         std::string* pFailure = nullptr);
    // As Save, for results computed from what the stamped current files held: when one of them holds
    // other bytes once the lock is taken, nothing is written and changed names it.
    static CurrentFiles::Written SaveIfUnchanged(const std::vector<CElement>& list, int nErrorMode,
                                                 const CurrentStamp& read);
    static IoStatus LoadSymbols(const std::string& name, std::vector<std::string>& symbols);

    // Estimated concentration errors (same unit as the concentrations) of every entry.
    static std::vector<double> CalcConcErrors(const std::vector<CElement>& list, int nErrorMode);
    static double SumConcExcept(const std::vector<CElement>& list, int nIndex);

    static void FromRecord(const CElementItem& record, CElement& element);
    // Replaces the list by the entries of the records.
    static void FromRecords(const CFileArray<CElementItem>& records, std::vector<CElement>& list);
    static void ToRecord(const CElement& element, CElementItem& record);

private:
    static IoStatus SaveUnder(const std::vector<CElement>& list, int nErrorMode, const CurrentStamp& read,
                              std::string& changed, std::string* pFailure);
};
