#include "shell/CMenuTable.h"

#include "shell/CommandIds.h"

namespace {

using namespace ShellCmd;

constexpr CMenuEntry kFileTail[]{
    {"&Файл/Экспорт...", Export},
    {"&Файл/Импорт...", Import},
    {"&Файл/-", 0},
    {"&Файл/Настройка печати...", FilePrintSetup},
    {"&Файл/-", 0},
    {"&Файл/В&ыход", AppExit},
};

constexpr CMenuEntry kViewHead[]{
    {"Вид/Анализ", ViewAnalysis},
    {"Вид/Результат", ViewResult},
    {"Вид/Регрессия", ViewRegression},
    {"Вид/-", 0},
    {"Вид/Окно управления", ViewControlWindow},
};

constexpr CMenuEntry kHelpMenu[]{
    {"&Справка/Содержание", HelpFinder},
    {"&Справка/Вызов Справки", Help},
    {"&Справка/-", 0},
    {"&Справка/&О программе...", AppAbout},
};

} // namespace

std::vector<CMenuEntry> CMenuTable::Compose(std::initializer_list<std::span<const CMenuEntry>> sections)
{
    std::vector<CMenuEntry> entries;
    for (std::span<const CMenuEntry> section : sections)
        entries.insert(entries.end(), section.begin(), section.end());
    return entries;
}

std::span<const CMenuEntry> CMenuTable::FileTail()
{
    return kFileTail;
}

std::span<const CMenuEntry> CMenuTable::ViewHead()
{
    return kViewHead;
}

std::span<const CMenuEntry> CMenuTable::HelpMenu()
{
    return kHelpMenu;
}
