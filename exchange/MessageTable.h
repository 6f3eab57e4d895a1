#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The registered messages of the program family: 116 names shared by every program, in registration
// order, and the four names that only the calculation server posts to its own main dialog. A message
// travels between programs by its name; inside a program it is known by a local id, the name's place in
// the table counted from 0xC000 (the range the system gave to registered messages). Every program builds
// the same table, so ids agree, but only names cross the bus.
class MessageTable {
public:
    static constexpr unsigned FirstId = 0xC000;
    static constexpr std::size_t SharedCount = 116;

    static constexpr std::array<std::string_view, SharedCount> SharedNames = {
        "tqShellComboBoxSelChanged",
        "tqShellElementListChangedMsg",
        "tqSpectrumChangedMsg",
        "tqMultiSpectrumChangedMsg",
        "tqMultiOverlayChangedMsg",
        "tqSwapSpectrumOverlayMsg",
        "tqCopySpectrumOverlayMsg",
        "tqMethodNewMsg",
        "tqMethodChangedMsg",
        "tqMethodSaveMsg",
        "tqRunningMeasureMsg",
        "tqStopMeasureMsg",
        "tqCompletedMeasureMsg",
        "tqSetMeasureRepeatMsg",
        "tqErrorMeasureMsg",
        "tqSaveDeviceStatusMsg",
        "tqLoadDeviceStatusMsg",
        "tqEspRoiListChangedMsg",
        "tqEspRoiDeleteMsg",
        "tqCalcConcMsg",
        "tqCalcConcRegressionMsg",
        "tqCalcConcFPMsg",
        "tqCalcConcAlphaMsg",
        "tqCalcConcDoneMsg",
        "tqCalcStandardIntensMsg",
        "tqCalcStandardIntensDoneMsg",
        "tqCalcRegressionCoeffMsg",
        "tqCalcRegressionCoeffDoneMsg",
        "tqSaveDataMsg",
        "tqLoadDataMsg",
        "tqShellResultTableChangedMsg",
        "tqCalcEnergyCalibrMsg",
        "tqCalcEnergyCalibrDoneMsg",
        "tqCalcEnergyCalibrChangedRoiMsg",
        "tqCalcOptimalConditionsMsg",
        "tqCalcOptimalConditionsDoneMsg",
        "tqCalcMatrixMsg",
        "tqSelectRegressionGraphMsg",
        "tqRunCircleMeasureMsg",
        "tqRunStreamMeasureMsg",
        "tqExitFromShellMsg",
        "tqSetShellWndHandleMsg",
        "tqSetCurrConditionMsg",
        "tqSetCountConditionMsg",
        "tqCopySpectrumConditionMsg",
        "tqCalcTransmissionLensMsg",
        "tqCalcTransmissionLensDoneMsg",
        "tqPeaksSearchAndIdentificationMsg",
        "tqChangedDeviceConfigurationMsg",
        "tqCalcSpectrumModelMsg",
        "tqCalcLensTransmissionMsg",
        "tqGetVersionMsg",
        "tqWorkOnlineMsg",
        "tqEnergyCursorChangedMsg",
        "tqSetCurrentKLMMsg",
        "tqSetCurrentKLMElementMsg",
        "tqSelectedRoiChangedMsg",
        "tqSelectedStandardChangedMsg",
        "tqSetVacuumMsg",
        "tqSetVacuumDoneMsg",
        "tqToolBarLoadOrSaveMsg",
        "tqMouseMoveEnableMsg",
        "tqSpinnerDownUpMsg",
        "tqSetTubePowerMsg",
        "tqSetHeliumValveMsg",
        "tqSetSpinerEnableMsg",
        "tqDeviceThreadExitMsg",
        "tqBeginBoardMeasureMsg",
        "tqEndBoardMeasureMsg",
        "tqEndDeviceProgrammMsg",
        "tqUpdateInfoMsg",
        "tqSetVacuumConditionMsg",
        "tqInterfaceColorChangedMsg",
        "WM_dvclConnectionTest",
        "WM_dvclStartMeasure",
        "WM_dvclBreakMeasure",
        "WM_dvclWriteDeviceStatus",
        "WM_dvclWriteSpectrum",
        "WM_dvclConnectionConfirm",
        "WM_dvclStartMeasureReady",
        "WM_dvclBreakMeasureReady",
        "WM_dvclReadDeviceStatus",
        "WM_dvclReadSpectrum",
        "WM_dvclDeviceError",
        "tqSaveMoveDriverInfoMsg",
        "tqLoadMoveDriverInfoMsg",
        "tqMoveDriverCommandMsg",
        "tqMoveDriverReadyMsg",
        "tqSaveMoveDriverStatusMsg",
        "tqLoadMoveDriverStatusMsg",
        "tqMoveSampleMsg",
        "tqMoveSampleAbsMsg",
        "tqStartNextTaskMsg",
        "tqSetDiafragmaSizeMsg",
        "tqWriteDiafragmaSizeMsg",
        "tqReadDiafragmaSizeMsg",
        "tqSetFilterMsg",
        "tqWriteFilterMsg",
        "tqReadFilterMsg",
        "tqSetPositionMsg",
        "tqReadPositionMsg",
        "tqWritePositionMsg",
        "tqSetLEDMsg",
        "tqShowVideoWindowMsg",
        "tqChangePositionMsg",
        "tqChangeFilterMsg",
        "tqEjectSampleMsg",
        "tqSetVoltageCurrentMsg",
        "tqSetDevicePowerOnMsg",
        "tqSetDevicePowerOffMsg",
        "tqSetFocusMsg",
        "tqSaveTaskPositionAndDiafragmaMsg",
        "tqSetPositionAndDiafragmaMsg",
        "tqScanNewMsg",
        "tqScanChangeMsg",
        "tqScanPointSelectedMsg"};

    // The server's own job-end messages: ids after the shared ones, never sent over the bus.
    static constexpr std::array<std::string_view, 4> PrivateNames = {
        "TellarixEndCalcConditions",
        "TellarixEndElementIntensivity",
        "TellarixEndSpectrumModel",
        "TellarixEndFundamentalParameters"};

    static constexpr std::size_t Count = SharedCount + PrivateNames.size();

    // What the calculation server answers to tqGetVersionMsg (the format word of the shared files).
    static constexpr std::int32_t VersionAnswer = 1004003;
    // wParam of tqCalcOptimalConditionsDoneMsg when the request ended without a result (the operator
    // cancelled in the server's dialogs); posted to the shell alone, whose wait it ends.
    static constexpr std::int32_t OptimalConditionsCancelled = -1;

    static constexpr std::optional<unsigned> Find(std::string_view name)
    {
        for (std::size_t i = 0; i < SharedCount; ++i)
            if (SharedNames[i] == name)
                return FirstId + static_cast<unsigned>(i);
        for (std::size_t i = 0; i < PrivateNames.size(); ++i)
            if (PrivateNames[i] == name)
                return FirstId + static_cast<unsigned>(SharedCount + i);
        return std::nullopt;
    }

    // For the id constants below: a misspelt name does not compile.
    static consteval unsigned IdOf(std::string_view name)
    {
        const auto id = Find(name);
        if (!id)
            throw "not a registered message name";
        return *id;
    }

    static constexpr std::optional<std::string_view> NameOf(unsigned id)
    {
        if (id < FirstId || id >= FirstId + Count)
            return std::nullopt;
        const std::size_t i = id - FirstId;
        return i < SharedCount ? SharedNames[i] : PrivateNames[i - SharedCount];
    }

    // True for the 116 names that may cross the bus.
    static constexpr bool IsShared(unsigned id) { return id >= FirstId && id < FirstId + SharedCount; }
};

// One id per registered message, named after it. Parameters are 32-bit signed on the bus; where a
// message carried a window handle (the lParam of tqSetShellWndHandleMsg) it carries the shell's process
// id, non-zero, since a handle means nothing in another process. Handlers take both as untrusted and
// ignore an index or count outside its range.
inline constexpr unsigned tqShellComboBoxSelChanged = MessageTable::IdOf("tqShellComboBoxSelChanged");
inline constexpr unsigned tqShellElementListChangedMsg = MessageTable::IdOf("tqShellElementListChangedMsg");
inline constexpr unsigned tqSpectrumChangedMsg = MessageTable::IdOf("tqSpectrumChangedMsg");
inline constexpr unsigned tqMultiSpectrumChangedMsg = MessageTable::IdOf("tqMultiSpectrumChangedMsg");
inline constexpr unsigned tqMultiOverlayChangedMsg = MessageTable::IdOf("tqMultiOverlayChangedMsg");
inline constexpr unsigned tqSwapSpectrumOverlayMsg = MessageTable::IdOf("tqSwapSpectrumOverlayMsg");
inline constexpr unsigned tqCopySpectrumOverlayMsg = MessageTable::IdOf("tqCopySpectrumOverlayMsg");
inline constexpr unsigned tqMethodNewMsg = MessageTable::IdOf("tqMethodNewMsg");
inline constexpr unsigned tqMethodChangedMsg = MessageTable::IdOf("tqMethodChangedMsg");
inline constexpr unsigned tqMethodSaveMsg = MessageTable::IdOf("tqMethodSaveMsg");
inline constexpr unsigned tqRunningMeasureMsg = MessageTable::IdOf("tqRunningMeasureMsg");
inline constexpr unsigned tqStopMeasureMsg = MessageTable::IdOf("tqStopMeasureMsg");
inline constexpr unsigned tqCompletedMeasureMsg = MessageTable::IdOf("tqCompletedMeasureMsg");
inline constexpr unsigned tqSetMeasureRepeatMsg = MessageTable::IdOf("tqSetMeasureRepeatMsg");
inline constexpr unsigned tqErrorMeasureMsg = MessageTable::IdOf("tqErrorMeasureMsg");
inline constexpr unsigned tqSaveDeviceStatusMsg = MessageTable::IdOf("tqSaveDeviceStatusMsg");
inline constexpr unsigned tqLoadDeviceStatusMsg = MessageTable::IdOf("tqLoadDeviceStatusMsg");
inline constexpr unsigned tqEspRoiListChangedMsg = MessageTable::IdOf("tqEspRoiListChangedMsg");
inline constexpr unsigned tqEspRoiDeleteMsg = MessageTable::IdOf("tqEspRoiDeleteMsg");
inline constexpr unsigned tqCalcConcMsg = MessageTable::IdOf("tqCalcConcMsg");
inline constexpr unsigned tqCalcConcRegressionMsg = MessageTable::IdOf("tqCalcConcRegressionMsg");
inline constexpr unsigned tqCalcConcFPMsg = MessageTable::IdOf("tqCalcConcFPMsg");
inline constexpr unsigned tqCalcConcAlphaMsg = MessageTable::IdOf("tqCalcConcAlphaMsg");
inline constexpr unsigned tqCalcConcDoneMsg = MessageTable::IdOf("tqCalcConcDoneMsg");
inline constexpr unsigned tqCalcStandardIntensMsg = MessageTable::IdOf("tqCalcStandardIntensMsg");
inline constexpr unsigned tqCalcStandardIntensDoneMsg = MessageTable::IdOf("tqCalcStandardIntensDoneMsg");
inline constexpr unsigned tqCalcRegressionCoeffMsg = MessageTable::IdOf("tqCalcRegressionCoeffMsg");
inline constexpr unsigned tqCalcRegressionCoeffDoneMsg = MessageTable::IdOf("tqCalcRegressionCoeffDoneMsg");
inline constexpr unsigned tqSaveDataMsg = MessageTable::IdOf("tqSaveDataMsg");
inline constexpr unsigned tqLoadDataMsg = MessageTable::IdOf("tqLoadDataMsg");
inline constexpr unsigned tqShellResultTableChangedMsg = MessageTable::IdOf("tqShellResultTableChangedMsg");
inline constexpr unsigned tqCalcEnergyCalibrMsg = MessageTable::IdOf("tqCalcEnergyCalibrMsg");
inline constexpr unsigned tqCalcEnergyCalibrDoneMsg = MessageTable::IdOf("tqCalcEnergyCalibrDoneMsg");
inline constexpr unsigned tqCalcEnergyCalibrChangedRoiMsg = MessageTable::IdOf("tqCalcEnergyCalibrChangedRoiMsg");
inline constexpr unsigned tqCalcOptimalConditionsMsg = MessageTable::IdOf("tqCalcOptimalConditionsMsg");
inline constexpr unsigned tqCalcOptimalConditionsDoneMsg = MessageTable::IdOf("tqCalcOptimalConditionsDoneMsg");
inline constexpr unsigned tqCalcMatrixMsg = MessageTable::IdOf("tqCalcMatrixMsg");
inline constexpr unsigned tqSelectRegressionGraphMsg = MessageTable::IdOf("tqSelectRegressionGraphMsg");
inline constexpr unsigned tqRunCircleMeasureMsg = MessageTable::IdOf("tqRunCircleMeasureMsg");
inline constexpr unsigned tqRunStreamMeasureMsg = MessageTable::IdOf("tqRunStreamMeasureMsg");
inline constexpr unsigned tqExitFromShellMsg = MessageTable::IdOf("tqExitFromShellMsg");
inline constexpr unsigned tqSetShellWndHandleMsg = MessageTable::IdOf("tqSetShellWndHandleMsg");
inline constexpr unsigned tqSetCurrConditionMsg = MessageTable::IdOf("tqSetCurrConditionMsg");
inline constexpr unsigned tqSetCountConditionMsg = MessageTable::IdOf("tqSetCountConditionMsg");
inline constexpr unsigned tqCopySpectrumConditionMsg = MessageTable::IdOf("tqCopySpectrumConditionMsg");
inline constexpr unsigned tqCalcTransmissionLensMsg = MessageTable::IdOf("tqCalcTransmissionLensMsg");
inline constexpr unsigned tqCalcTransmissionLensDoneMsg = MessageTable::IdOf("tqCalcTransmissionLensDoneMsg");
inline constexpr unsigned tqPeaksSearchAndIdentificationMsg = MessageTable::IdOf("tqPeaksSearchAndIdentificationMsg");
inline constexpr unsigned tqChangedDeviceConfigurationMsg = MessageTable::IdOf("tqChangedDeviceConfigurationMsg");
inline constexpr unsigned tqCalcSpectrumModelMsg = MessageTable::IdOf("tqCalcSpectrumModelMsg");
inline constexpr unsigned tqCalcLensTransmissionMsg = MessageTable::IdOf("tqCalcLensTransmissionMsg");
inline constexpr unsigned tqGetVersionMsg = MessageTable::IdOf("tqGetVersionMsg");
inline constexpr unsigned tqWorkOnlineMsg = MessageTable::IdOf("tqWorkOnlineMsg");
inline constexpr unsigned tqEnergyCursorChangedMsg = MessageTable::IdOf("tqEnergyCursorChangedMsg");
inline constexpr unsigned tqSetCurrentKLMMsg = MessageTable::IdOf("tqSetCurrentKLMMsg");
inline constexpr unsigned tqSetCurrentKLMElementMsg = MessageTable::IdOf("tqSetCurrentKLMElementMsg");
inline constexpr unsigned tqSelectedRoiChangedMsg = MessageTable::IdOf("tqSelectedRoiChangedMsg");
inline constexpr unsigned tqSelectedStandardChangedMsg = MessageTable::IdOf("tqSelectedStandardChangedMsg");
inline constexpr unsigned tqSetVacuumMsg = MessageTable::IdOf("tqSetVacuumMsg");
inline constexpr unsigned tqSetVacuumDoneMsg = MessageTable::IdOf("tqSetVacuumDoneMsg");
inline constexpr unsigned tqToolBarLoadOrSaveMsg = MessageTable::IdOf("tqToolBarLoadOrSaveMsg");
inline constexpr unsigned tqMouseMoveEnableMsg = MessageTable::IdOf("tqMouseMoveEnableMsg");
inline constexpr unsigned tqSpinnerDownUpMsg = MessageTable::IdOf("tqSpinnerDownUpMsg");
inline constexpr unsigned tqSetTubePowerMsg = MessageTable::IdOf("tqSetTubePowerMsg");
inline constexpr unsigned tqSetHeliumValveMsg = MessageTable::IdOf("tqSetHeliumValveMsg");
inline constexpr unsigned tqSetSpinerEnableMsg = MessageTable::IdOf("tqSetSpinerEnableMsg");
inline constexpr unsigned tqDeviceThreadExitMsg = MessageTable::IdOf("tqDeviceThreadExitMsg");
inline constexpr unsigned tqBeginBoardMeasureMsg = MessageTable::IdOf("tqBeginBoardMeasureMsg");
inline constexpr unsigned tqEndBoardMeasureMsg = MessageTable::IdOf("tqEndBoardMeasureMsg");
inline constexpr unsigned tqEndDeviceProgrammMsg = MessageTable::IdOf("tqEndDeviceProgrammMsg");
inline constexpr unsigned tqUpdateInfoMsg = MessageTable::IdOf("tqUpdateInfoMsg");
inline constexpr unsigned tqSetVacuumConditionMsg = MessageTable::IdOf("tqSetVacuumConditionMsg");
inline constexpr unsigned tqInterfaceColorChangedMsg = MessageTable::IdOf("tqInterfaceColorChangedMsg");
inline constexpr unsigned WM_dvclConnectionTest = MessageTable::IdOf("WM_dvclConnectionTest");
inline constexpr unsigned WM_dvclStartMeasure = MessageTable::IdOf("WM_dvclStartMeasure");
inline constexpr unsigned WM_dvclBreakMeasure = MessageTable::IdOf("WM_dvclBreakMeasure");
inline constexpr unsigned WM_dvclWriteDeviceStatus = MessageTable::IdOf("WM_dvclWriteDeviceStatus");
inline constexpr unsigned WM_dvclWriteSpectrum = MessageTable::IdOf("WM_dvclWriteSpectrum");
inline constexpr unsigned WM_dvclConnectionConfirm = MessageTable::IdOf("WM_dvclConnectionConfirm");
inline constexpr unsigned WM_dvclStartMeasureReady = MessageTable::IdOf("WM_dvclStartMeasureReady");
inline constexpr unsigned WM_dvclBreakMeasureReady = MessageTable::IdOf("WM_dvclBreakMeasureReady");
inline constexpr unsigned WM_dvclReadDeviceStatus = MessageTable::IdOf("WM_dvclReadDeviceStatus");
inline constexpr unsigned WM_dvclReadSpectrum = MessageTable::IdOf("WM_dvclReadSpectrum");
inline constexpr unsigned WM_dvclDeviceError = MessageTable::IdOf("WM_dvclDeviceError");
inline constexpr unsigned tqSaveMoveDriverInfoMsg = MessageTable::IdOf("tqSaveMoveDriverInfoMsg");
inline constexpr unsigned tqLoadMoveDriverInfoMsg = MessageTable::IdOf("tqLoadMoveDriverInfoMsg");
inline constexpr unsigned tqMoveDriverCommandMsg = MessageTable::IdOf("tqMoveDriverCommandMsg");
inline constexpr unsigned tqMoveDriverReadyMsg = MessageTable::IdOf("tqMoveDriverReadyMsg");
inline constexpr unsigned tqSaveMoveDriverStatusMsg = MessageTable::IdOf("tqSaveMoveDriverStatusMsg");
inline constexpr unsigned tqLoadMoveDriverStatusMsg = MessageTable::IdOf("tqLoadMoveDriverStatusMsg");
inline constexpr unsigned tqMoveSampleMsg = MessageTable::IdOf("tqMoveSampleMsg");
inline constexpr unsigned tqMoveSampleAbsMsg = MessageTable::IdOf("tqMoveSampleAbsMsg");
inline constexpr unsigned tqStartNextTaskMsg = MessageTable::IdOf("tqStartNextTaskMsg");
inline constexpr unsigned tqSetDiafragmaSizeMsg = MessageTable::IdOf("tqSetDiafragmaSizeMsg");
inline constexpr unsigned tqWriteDiafragmaSizeMsg = MessageTable::IdOf("tqWriteDiafragmaSizeMsg");
inline constexpr unsigned tqReadDiafragmaSizeMsg = MessageTable::IdOf("tqReadDiafragmaSizeMsg");
inline constexpr unsigned tqSetFilterMsg = MessageTable::IdOf("tqSetFilterMsg");
inline constexpr unsigned tqWriteFilterMsg = MessageTable::IdOf("tqWriteFilterMsg");
inline constexpr unsigned tqReadFilterMsg = MessageTable::IdOf("tqReadFilterMsg");
inline constexpr unsigned tqSetPositionMsg = MessageTable::IdOf("tqSetPositionMsg");
inline constexpr unsigned tqReadPositionMsg = MessageTable::IdOf("tqReadPositionMsg");
inline constexpr unsigned tqWritePositionMsg = MessageTable::IdOf("tqWritePositionMsg");
inline constexpr unsigned tqSetLEDMsg = MessageTable::IdOf("tqSetLEDMsg");
inline constexpr unsigned tqShowVideoWindowMsg = MessageTable::IdOf("tqShowVideoWindowMsg");
inline constexpr unsigned tqChangePositionMsg = MessageTable::IdOf("tqChangePositionMsg");
inline constexpr unsigned tqChangeFilterMsg = MessageTable::IdOf("tqChangeFilterMsg");
inline constexpr unsigned tqEjectSampleMsg = MessageTable::IdOf("tqEjectSampleMsg");
inline constexpr unsigned tqSetVoltageCurrentMsg = MessageTable::IdOf("tqSetVoltageCurrentMsg");
inline constexpr unsigned tqSetDevicePowerOnMsg = MessageTable::IdOf("tqSetDevicePowerOnMsg");
inline constexpr unsigned tqSetDevicePowerOffMsg = MessageTable::IdOf("tqSetDevicePowerOffMsg");
inline constexpr unsigned tqSetFocusMsg = MessageTable::IdOf("tqSetFocusMsg");
inline constexpr unsigned tqSaveTaskPositionAndDiafragmaMsg = MessageTable::IdOf("tqSaveTaskPositionAndDiafragmaMsg");
inline constexpr unsigned tqSetPositionAndDiafragmaMsg = MessageTable::IdOf("tqSetPositionAndDiafragmaMsg");
inline constexpr unsigned tqScanNewMsg = MessageTable::IdOf("tqScanNewMsg");
inline constexpr unsigned tqScanChangeMsg = MessageTable::IdOf("tqScanChangeMsg");
inline constexpr unsigned tqScanPointSelectedMsg = MessageTable::IdOf("tqScanPointSelectedMsg");

inline constexpr unsigned TellarixEndCalcConditions = MessageTable::IdOf("TellarixEndCalcConditions");
inline constexpr unsigned TellarixEndElementIntensivity = MessageTable::IdOf("TellarixEndElementIntensivity");
inline constexpr unsigned TellarixEndSpectrumModel = MessageTable::IdOf("TellarixEndSpectrumModel");
inline constexpr unsigned TellarixEndFundamentalParameters = MessageTable::IdOf("TellarixEndFundamentalParameters");
