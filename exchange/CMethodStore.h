#pragma once

#include "exchange/ArchiveStatus.h"
#include "exchange/CArchiveKey.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileMatrixArchive.h"
#include "exchange/CMethodItem.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/CTaskItem.h"
#include "exchange/CValuationItem.h"
#include "exchange/CurrentStamp.h"
#include "exchange/IoStatus.h"

#include <array>
#include <string>
#include <vector>

// A method as the archives keep it: its record array in "CMethodArchive" and, under the same title,
// its element list, standards, standards' matrix and regression coefficients in archives of their
// own. Saved, read and deleted as one under the data folder's archive lock: two programs saving one
// title at once leave one of the saves whole (never the method of one with the data of the other),
// and a read gets the method with the data of the same save.
class CMethodStore {
public:
    // The method's data. A part whose current file could not be read is not stored (its archive keeps
    // what it had): loaded tells, part by part, what was read (Ok: there is something to store, or
    // something was found).
    struct Data {
        CFileArray<CElementItem> elements;
        CFileArray<CStandardItem> standards;
        CFileMatrix<CStandardMatrixItem> matrix;
        CFileMatrix<CRegrCoeffItem> coefficients;
        std::array<IoStatus, 4> loaded{IoStatus::Missing, IoStatus::Missing, IoStatus::Missing, IoStatus::Missing};
        // Per part that could not be read: its file and the cause, for the operator (empty otherwise).
        std::array<std::string, 4> failures;
        // What the current files held when TakeCurrent read them (empty for the archives' data): results
        // computed from this read are written only over the same (CurrentFiles::WriteIfUnchanged).
        CurrentStamp stamp;
    };
    struct Saved {
        ArchiveStatus status = ArchiveStatus::Ok;  // Declined: not to be replaced
        std::string failure;  // when not Ok: the archive that could not be written, with the cause
        std::string skipped;  // the parts whose current files could not be read, each with the cause
    };

    CMethodStore();

    // The parts of the data that could not be read, each with its file and the cause; empty when none.
    static std::string Unread(const Data& data);
    // Reads the data from the current files ("CElementArray", "CStandardArray", "CStandardMatrix",
    // "CRegrCoeffMatrix") in one hold of the archive lock, shared: the parts of one change of the set
    // (PutCurrent), never parts of two. A file judged bad is asked about once the lock is let go.
    static void TakeCurrent(Data& data);
    // As TakeCurrent, with the regression's valuation ("CValuationArray", which no archive keeps) read and
    // stamped in the same hold. The valuation's read status.
    static IoStatus TakeCurrent(Data& data, CFileArray<CValuationItem>& valuation);
    // One current file of its own (its name set), read and stamped in one shared hold of the archive
    // lock: a write checked against the stamp goes only over what was read. The read status; failure
    // gets the file (or the lock) and the cause when not read. A file judged bad is asked about once
    // the lock is let go, and stays unread.
    static IoStatus TakeCurrentFile(CFileMatrix<double>& file, CurrentStamp& stamp, std::string& failure);
    static IoStatus TakeCurrentFile(CFileArray<CTaskItem>& file, CurrentStamp& stamp, std::string& failure);
    // The current method file ("CMethodFileArray") and the data stored under its title (a method never
    // saved, with no title: the current files, as TakeCurrent reads them), read in one shared hold of
    // the archive lock: a method opened (PutCurrent) or saved meanwhile lands wholly before or after.
    // data.stamp holds the current method file and element list as they were (a result of the method
    // goes into that list). The method file or the archives that could not be read, with the cause;
    // empty when read. A current file judged bad is asked about once the lock is let go.
    std::string TakeCurrentMethod(CFileArray<CMethodItem>& method, Data& data);
    // Makes the method (when given) and every part of the data that was read (loaded Ok) the current
    // files, as one change under the archive lock (CurrentFiles): all of them or none. A part not read
    // leaves its current file as it is. The file that could not be written with the cause, empty when
    // all were written.
    static std::string PutCurrent(const CFileArray<CMethodItem>* method, const Data& data);
    // Stores the method and every part of its data under the method's title, stamped with the current
    // time, in all their archives or in none. A stored method of the title is replaced only after
    // asking, when bAskReplace (asked before the lock is taken; the archives are looked at again under it).
    Saved Save(const CFileArray<CMethodItem>& method, Data& data, bool bAskReplace);
    // The method of the title and the data stored with it (data.loaded: Missing for a part not stored).
    ArchiveStatus Load(const std::string& title, CFileArray<CMethodItem>& method, Data& data);
    // Only the data stored under the title.
    ArchiveStatus LoadData(const std::string& title, Data& data);
    // Deletes the methods by key (group and time included) and the data (the regression graphs too)
    // of every title no method is left with.
    ArchiveStatus Delete(const std::vector<CArchiveKey>& keys);

    const CFileArchive<CMethodItem>& Methods() const { return m_methods; }

private:
    // TakeCurrent's reads, the archive lock held; a file judged bad is asked about by AskAboutBadParts
    // once the lock is let go.
    static void ReadCurrent(Data& data);
    // TakeCurrent's hold, with the valuation when given (its read status; Missing when not given).
    static IoStatus TakeCurrentWith(Data& data, CFileArray<CValuationItem>* valuation);
    static void AskAboutBadParts(const Data& data);
    Saved StoreAll(const CFileArray<CMethodItem>& method, Data& data, const ArchiveLock& lock);
    void ReadData(const std::string& title, Data& data) const;

    CFileArchive<CMethodItem> m_methods;
    CFileArchive<CElementItem> m_elements;
    CFileArchive<CStandardItem> m_standards;
    CFileMatrixArchive<CStandardMatrixItem> m_matrices;
    CFileMatrixArchive<CRegrCoeffItem> m_coefficients;
    CFileMatrixArchive<CRegrGraphItem> m_graphs;
};
