#pragma once

// Command ids of the shell's menus and toolbars. The ids are kept from the original resources
// because the views' command maps and the frames' forwarding ranges are written in them.
namespace ShellCmd {
inline constexpr int ViewAnalysis = 10776;
inline constexpr int ViewResult = 10787;
inline constexpr int ViewRegression = 10788;
inline constexpr int ViewControlWindow = 10819;
inline constexpr int DeviceStatus = 1040;
inline constexpr int SpinnerToggle = 1836;
inline constexpr int SelectMethod = 10829;
inline constexpr int SaveMethod = 10830;
inline constexpr int RunTaskList = 32838;
inline constexpr int DeviceParameters = 10849;
inline constexpr int Export = 10850;
inline constexpr int Import = 10851;
inline constexpr int SpectrumColor = 32961;

// Resource ids of the three window templates (their menus and document strings).
inline constexpr int AnalysisTemplate = 112;
inline constexpr int ResultTemplate = 114;
inline constexpr int RegressionTemplate = 116;

// Toolbar buttons.
inline constexpr int New = 32885;
inline constexpr int Open = 32886;
inline constexpr int Save = 32887;
inline constexpr int Start = 32889;
inline constexpr int Stop = 32891;
inline constexpr int TaskRun = 32912;  // menu "Задачи": the task series
inline constexpr int Search = 32946;
inline constexpr int Standards = 32908;
inline constexpr int Calculate = 32905;
inline constexpr int Elements = 32871;
inline constexpr int Tasks = 32859;
inline constexpr int Results = 32809;
inline constexpr int Table = 32806;
inline constexpr int Graph = 32807;
inline constexpr int Print = 32840;

// Framework commands.
inline constexpr int FilePrintSetup = 57606;
inline constexpr int AppAbout = 57664;
inline constexpr int AppExit = 57665;
inline constexpr int HelpFinder = 57667;
inline constexpr int ContextHelp = 57669;
inline constexpr int Help = 57670;
inline constexpr int HelpIndex = 57671;
} // namespace ShellCmd
