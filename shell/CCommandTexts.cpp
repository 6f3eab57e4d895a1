#include "shell/CCommandTexts.h"

#include "shell/CommandIds.h"

namespace {

using namespace ShellCmd;

struct CommandText {
    int id;
    const char* text;
};

constexpr CommandText kTexts[]{
    // "Файл": what "Новый", "Открыть" and "Сохранить" (menus and drop-downs) hold, then the rest.
    {NewAll, "Стереть всё"},
    {NewSpectrum, "Спектр"},
    {NewContour, "Контур"},
    {NewElementList, "Список элементов"},
    {NewKlm, "KLM"},
    {NewTaskList, "Список задач"},
    {NewResults, "Список результатов"},
    {NewMethod, "Метод"},
    {NewStandards, "Список стандартов"},
    {NewCoefficients, "Коэффициенты"},
    {OpenSpectrum, "Спектр"},
    {OpenModes, "Режимы"},
    {OpenMethod, "Метод"},
    {OpenTasks, "Задачи"},
    {OpenResults, "Результат"},
    {SaveSpectrum, "Спектр"},
    {SaveModes, "Режимы"},
    {SaveMethodFile, "Метод"},
    {SaveTasks, "Задачи"},
    {SaveResults, "Результат"},
    {HtmlReport, "HTML отчет"},
    {Print, "Печать..."},
    {WorkOnline, "Подключиться к прибору"},
    {Export, "Экспорт..."},
    {Import, "Импорт..."},
    {FilePrintSetup, "Настройка печати..."},
    {AppExit, "В&ыход"},
    // The measurement: "Анализ" and the drop-downs of "Пуск" and "Стоп".
    {Start, "Начать измерение"},
    {Stop, "Остановить измерение"},
    {MeasureOnce, "Измерение"},
    {TaskRun, "Задачи"},
    {TubeOn, "Пуск"},
    {TubeStandby, "Ожидание"},
    {TubeOff, "Стоп"},
    {EjectSample, "Извлечь пробу"},
    {StopMeasure, "Измерение"},
    // The spectrum's processing: "Анализ" and the drop-down of "Вычислить".
    {Search, "Поиск и идентификация пиков"},
    {CalcConcentration, "Вычислить концентрацию"},
    {SpectrumModel, "Моделировать спектр"},
    {PrimaryModel, "Моделировать первичный спектр"},
    {Smooth, "Сгладить спектр"},
    {RemoveBackground, "Удалить фон"},
    {RemoveEscapeAndSum, "Удалить ESC и Sum пики"},
    {Resolution, "Вычислить разрешение на 5.9 кэВ"},
    {DigitalFilter, "Цифровая фильтрация"},
    {BackgroundBase, "Получить фоновую подложку"},
    {AutoConcentration, "Автоматическое вычисление концентрации"},
    {EnergyCalibration, "Калибровка по энергии"},
    {SpectrumArithmetic, "Арифметика со спектрами"},
    {OptimalConditions, "Оптимальные условия измерения"},
    {PeriodicTable, "Таблица Менделеева..."},
    // The regression: "Регрессия" and the Regression window's drop-down of "Вычислить".
    {AskIntensities, "Интенсивность"},
    {AskCoefficients, "Коэффициенты регрессии"},
    {SelectStandards, "Выбрать стандарты"},
    // "Вид", "Сервис", "Справка".
    {ViewAnalysis, "Анализ"},
    {ViewResult, "Результат"},
    {ViewRegression, "Регрессия"},
    {ViewControlWindow, "Окно управления"},
    {Elements, "Таблица элементов"},
    {Table, "Таблица коэффициентов"},
    {Graph, "Графики регрессии"},
    {DeviceStatus, "Состояние прибора"},
    {DeviceParameters, "Параметры прибора"},
    {SpectrumColor, "Выбор цвета спектра"},
    {HelpFinder, "Содержание"},
    {Help, "Вызов Справки"},
    {AppAbout, "&О программе..."},
};

} // namespace

const char* CCommandTexts::Text(int id)
{
    for (const CommandText& t : kTexts)
        if (t.id == id)
            return t.text;
    return nullptr;
}
