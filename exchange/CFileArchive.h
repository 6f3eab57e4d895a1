#pragma once

#include "exchange/CArchiveBase.h"
#include "exchange/CFileArray.h"

// An archive of record-array images: saved spectra, methods, element lists and results, standards,
// task lists, measurement modes and the device descriptions.
template <typename TypeC>
class CFileArchive : public CArchiveBase<CFileArray<TypeC>> {};
