#include "shell/CMenuTable.h"

#include "shell/CommandIds.h"

namespace {

using namespace ShellCmd;

constexpr CMenuEntry kFileTail[]{
    {"&Файл", Export},
    {"&Файл", Import},
    {"&Файл", 0},
    {"&Файл", FilePrintSetup},
    {"&Файл", 0},
    {"&Файл", AppExit},
};

constexpr CMenuEntry kViewHead[]{
    {"Вид", ViewAnalysis},
    {"Вид", ViewResult},
    {"Вид", ViewRegression},
    {"Вид", 0},
    {"Вид", ViewControlWindow},
};

constexpr CMenuEntry kHelpMenu[]{
    {"&Справка", HelpFinder},
    {"&Справка", Help},
    {"&Справка", 0},
    {"&Справка", AppAbout},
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
