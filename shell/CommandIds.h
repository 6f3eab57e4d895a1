#pragma once

// Command ids of the shell's menus, toolbars and views, each named once. The numbers are kept from the
// original resources: the frames forward the range kFirstForwarded ... kLastForwarded to their panes,
// and menu tables, handlers and tests name the commands only through these names.
namespace ShellCmd {
// "Вид", "Сервис" and the main frame.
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

// Toolbar buttons (the Analysis, Result and Regression views act on them as well).
inline constexpr int New = 32885;
inline constexpr int Open = 32886;
inline constexpr int Save = 32887;
inline constexpr int Start = 32889;
inline constexpr int Stop = 32891;
inline constexpr int Search = 32946; // peak search and identification, asked first
inline constexpr int Standards = 32908;
inline constexpr int Calculate = 32905;
inline constexpr int Elements = 32871; // the element pane of the Analysis window
inline constexpr int Tasks = 32859;
inline constexpr int Results = 32809;
inline constexpr int Table = 32806;
inline constexpr int Graph = 32807;
inline constexpr int Print = 32840;

// "Файл/Новый", "Файл/Открыть", "Файл/Сохранить" and the toolbar's drop-down menus.
inline constexpr int NewAll = 32959;
inline constexpr int NewSpectrum = 32924;
inline constexpr int NewContour = 32930;
inline constexpr int NewElementList = 32925;
inline constexpr int NewKlm = 32960;
inline constexpr int NewTaskList = 32970;
inline constexpr int NewMethod = 32923;
inline constexpr int NewMethodQuiet = 32835;
inline constexpr int NewStandards = 32928;
inline constexpr int NewCoefficients = 32931;
inline constexpr int NewResults = 32934;
inline constexpr int OpenSpectrum = 32913;
inline constexpr int OpenSpectrumKey = 32827; // the spectrum view's own open and save, without a menu item
inline constexpr int SaveSpectrumKey = 32828;
inline constexpr int OpenModes = 32915;
inline constexpr int OpenMethod = 32914;
inline constexpr int OpenTasks = 32916;
inline constexpr int OpenResults = 32932;
inline constexpr int SaveSpectrum = 32919;
inline constexpr int SaveModes = 32920;
inline constexpr int SaveMethodFile = 32921;
inline constexpr int SaveTasks = 32922;
inline constexpr int SaveResults = 32933;
inline constexpr int HtmlReport = 32938;
inline constexpr int WorkOnline = 32862;

// Measuring, the X-ray tube and the helium valve ("Пуск" and "Стоп" drop-downs).
inline constexpr int MeasureOnce = 32911;
inline constexpr int TaskRun = 32912; // "Задачи": the task series
inline constexpr int StopMeasure = 32951;
inline constexpr int TubeOn = 32950;
inline constexpr int TubeStandby = 32957;
inline constexpr int TubeOff = 32952;
inline constexpr int EjectSample = 32963;
inline constexpr int HeliumOn = 32954;
inline constexpr int HeliumOff = 32955;

// Analysis: peak search, models, processing and tools.
inline constexpr int PeakSearch = 32853;
inline constexpr int CalcConcentration = 32918;
inline constexpr int CalcResults = 32817; // the concentrations without a question
inline constexpr int SpectrumModel = 32917;
inline constexpr int SpectrumModelAsked = 32860;
inline constexpr int PrimaryModel = 32867;
inline constexpr int Smooth = 32949;
inline constexpr int RemoveBackground = 32935;
inline constexpr int RemoveEscapeAndSum = 32971;
inline constexpr int Resolution = 32967;
inline constexpr int DigitalFilter = 32968;
inline constexpr int BackgroundBase = 32969;
inline constexpr int AutoConcentration = 32856;
inline constexpr int EnergyCalibration = 32824;
inline constexpr int SpectrumArithmetic = 32832;
inline constexpr int OptimalConditions = 32869;
inline constexpr int PeriodicTable = 32868;
inline constexpr int VideoWindow = 32870;

// Regression.
inline constexpr int CalcCoefficients = 32808;
inline constexpr int CalcIntensities = 32822;
inline constexpr int AskIntensities = 32927;
inline constexpr int AskCoefficients = 32929;
inline constexpr int SelectStandards = 32820;

// Result list.
inline constexpr int CopyResults = 32964;
inline constexpr int DeleteResults = 32965;

// Framework commands.
inline constexpr int FilePrintSetup = 57606;
inline constexpr int AppAbout = 57664;
inline constexpr int AppExit = 57665;
inline constexpr int HelpFinder = 57667;
inline constexpr int ContextHelp = 57669;
inline constexpr int Help = 57670;
inline constexpr int HelpIndex = 57671;

// The commands a split window hands to its panes.
inline constexpr int kFirstForwarded = 32771;
inline constexpr int kLastForwarded = 32970;
} // namespace ShellCmd

// Resource ids of the document templates: their menus and document strings.
namespace ShellTemplate {
inline constexpr int Plain = 109;
inline constexpr int Analysis = 112;
inline constexpr int Result = 114;
inline constexpr int Regression = 116;
} // namespace ShellTemplate
