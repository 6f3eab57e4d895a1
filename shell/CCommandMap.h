#pragma once

#include "shell/CCmdUI.h"

#include <functional>
#include <initializer_list>
#include <map>

// The commands one object acts on, each declared once: what it does and what its menu item or button
// shows beside it, under its named ids (a menu item and its toolbar twin may share one command). A
// command without an update rule is always usable; a command its rule disables does not run.
class CCommandMap {
public:
    using Handler = std::function<void()>;
    using UpdateRule = std::function<void(CCmdUI&)>;

    void Add(std::initializer_list<int> ids, Handler run, UpdateRule update = {});
    void Add(int id, Handler run, UpdateRule update = {}) { Add({id}, std::move(run), std::move(update)); }

    bool Contains(int id) const { return m_commands.count(id) != 0; }
    // Runs the command when its rule allows; false when the map does not hold the id.
    bool Run(int id) const;
    // The command's state in ui; false when the map does not hold the id.
    bool Update(int id, CCmdUI& ui) const;

    // The rule of a command that toggles something: a check mark while state() holds.
    static UpdateRule CheckedWhile(std::function<bool()> state);

private:
    struct Command {
        Handler run;
        UpdateRule update;
    };
    std::map<int, Command> m_commands;
};
