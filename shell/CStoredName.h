#pragma once

#include <string>
#include <string_view>

// A name as the shared files keep it (sample, method, standard, element list): CP1251, one byte a
// character. A character the code page lacks would be stored as '?', so the name would change without a
// word and could become another entry's: such a name is refused where it is typed or imported.
class CStoredName {
public:
    // Why the name cannot be stored as typed (UTF-8, Russian, naming what and the character), or empty.
    // what: the name's kind in the prepositional case ("имени пробы").
    static std::string Refusal(std::string_view what, std::string_view utf8);
    // Says the refusal, after what is left undone ("Не сохранено"), through the shell's prompt; true when
    // the name was refused.
    static bool Refused(std::string_view undone, std::string_view what, std::string_view utf8);
};
