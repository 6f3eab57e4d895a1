#include "shell/CCommandMap.h"

void CCommandMap::Add(std::initializer_list<int> ids, Handler run, UpdateRule update)
{
    for (int id : ids)
        m_commands[id] = Command{run, update};
}

bool CCommandMap::Run(int id) const
{
    const auto found = m_commands.find(id);
    if (found == m_commands.end())
        return false;
    CCmdUI ui;
    if (found->second.update)
        found->second.update(ui);
    if (ui.IsEnabled())
        found->second.run();
    return true;
}

bool CCommandMap::Update(int id, CCmdUI& ui) const
{
    const auto found = m_commands.find(id);
    if (found == m_commands.end())
        return false;
    if (found->second.update)
        found->second.update(ui);
    return true;
}

CCommandMap::UpdateRule CCommandMap::CheckedWhile(std::function<bool()> state)
{
    return [state = std::move(state)](CCmdUI& ui) { ui.SetCheck(state()); };
}
