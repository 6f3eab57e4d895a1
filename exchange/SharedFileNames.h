/*
 * Names the shared files of the data folder and, for record arrays and matrices, pairs each file
 * name with the record type it stores and the stored size of one record or cell. Each file name is
 * spelled once as a named constant, and the kRecordArrays and kMatrices tables reuse those
 * constants, so a name taken from a table and one used directly always agree. Archives are listed
 * by name only, with no record type or size.
 */
#pragma once

#include <array>
#include <string_view>

// The shared files of the data folder, <data folder>/<name>.sav, with the record each holds.
struct SharedFile {
    // The file's base name, which is also the constant that code passes to SetName.
    std::string_view name;
    // The record type held, as text.
    std::string_view recordType;
    int recordSize;  // bytes per record (per cell for matrices; 0 for archives: whole images)
};

class SharedFileNames {
public:
    static constexpr std::string_view kConfigInfoArray = "CConfigInfoArray";
    static constexpr std::string_view kElementArray = "CElementArray";
    static constexpr std::string_view kMethodFileArray = "CMethodFileArray";
    static constexpr std::string_view kMeasureConditionsFileArray = "CMeasureConditionsFileArray";
    static constexpr std::string_view kSpectrumFileArray = "CSpectrumFileArray";
    static constexpr std::string_view kMultiSpectrumFileArray = "CMultiSpectrumFileArray";
    static constexpr std::string_view kMultiOverlayFileArray = "CMultiOverlayFileArray";
    static constexpr std::string_view kDeviceStatusFileArray = "CDeviceStatusFileArray";
    static constexpr std::string_view kKlmFileArray = "CKlmFileArray";
    static constexpr std::string_view kInterfaceColorArray = "CInterfaceColorArray";
    static constexpr std::string_view kDetectorArray = "CDetectorArray";
    static constexpr std::string_view kTubeArray = "CTubeArray";
    static constexpr std::string_view kFiltersAndTargetsArray = "CFiltersAndTargetsArray";
    static constexpr std::string_view kCollimatorArray = "CCollimatorArray";
    static constexpr std::string_view kStandardArray = "CStandardArray";
    static constexpr std::string_view kValuationArray = "CValuationArray";
    static constexpr std::string_view kTaskFileArray = "CTaskFileArray";
    // Unlike the other array files, this one is named after its record type rather than ending in
    // "Array".
    static constexpr std::string_view kOptCondCalcParamItem = "COptCondCalcParamItem";

    static constexpr std::string_view kStandardMatrix = "CStandardMatrix";
    static constexpr std::string_view kRegrCoeffMatrix = "CRegrCoeffMatrix";
    static constexpr std::string_view kRegrGraphMatrix = "CRegrGraphMatrix";
    static constexpr std::string_view kDoubleMatrix = "CDoubleMatrix";

    // Eighteen rows. Three spectrum files (single, multi, overlay) hold the same CSpectrumItem at
    // 8584 bytes, the record size the engine fuzz target writes. CElementItem's 224 bytes match
    // the element records that target writes too.
    static constexpr std::array<SharedFile, 18> kRecordArrays = {{
        {kConfigInfoArray, "CConfigInfoItem", 1728},
        {kElementArray, "CElementItem", 224},
        {kMethodFileArray, "CMethodItem", 2692},
        {kMeasureConditionsFileArray, "CMeasureConditionsItem", 164},
        {kSpectrumFileArray, "CSpectrumItem", 8584},
        {kMultiSpectrumFileArray, "CSpectrumItem", 8584},
        {kMultiOverlayFileArray, "CSpectrumItem", 8584},
        {kDeviceStatusFileArray, "CDeviceStatusItem", 1512},
        {kKlmFileArray, "CKlmItem", 4},
        {kInterfaceColorArray, "CInterfaceColorItem", 136},
        {kDetectorArray, "CDetectorItem", 240},
        {kTubeArray, "CTubeItem", 272},
        {kFiltersAndTargetsArray, "CFiltersAndTargetsItem", 152},
        {kCollimatorArray, "CCollimatorItem", 2712},
        {kStandardArray, "CStandardItem", 64},
        {kValuationArray, "CValuationItem", 48},
        {kTaskFileArray, "CTaskItem", 652},
        {kOptCondCalcParamItem, "COptCondCalcParamItem", 1036},
    }};

    // Here recordSize is per cell, so a file of r rows and c columns carries r*c cells of it. For
    // example, a 3x4 CDoubleMatrix holds 12 doubles of 8 bytes each.
    static constexpr std::array<SharedFile, 4> kMatrices = {{
        {kStandardMatrix, "CStandardMatrixItem", 80},
        {kRegrCoeffMatrix, "CRegrCoeffItem", 64},
        {kRegrGraphMatrix, "CRegrGraphItem", 80},
        {kDoubleMatrix, "double", 8},
    }};

    // Fifteen archive names with no record type or size, since archives store whole images.
    static constexpr std::array<std::string_view, 15> kArchives = {
        "CSpectrumArchive", "CMethodArchive", "CElementArchive", "CResultArchive",
        "CSelectResultArchive", "CMeasureConditionsArchive", "CStandardArchive",
        "CStandardMatrixArchive", "CRegrCoeffArchive", "CRegrGraphArchive", "CTaskArchive",
        "CTubeArchive", "CDetectorArchive", "CFiltersAndTargetsArchive", "CCollimatorArchive",
    };
};
