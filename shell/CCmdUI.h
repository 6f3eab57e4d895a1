#pragma once

// What a command's handler says about its menu item or button before it is shown: usable or not,
// and a check mark when the command toggles something. Only the handler that owns the command fills
// it in; a command nobody owns is shown unusable.
class CCmdUI {
public:
    void Enable(bool enabled = true) { m_bEnabled = enabled; }
    void SetCheck(bool checked)
    {
        m_bCheckable = true;
        m_bChecked = checked;
    }

    bool IsEnabled() const { return m_bEnabled; }
    bool IsCheckable() const { return m_bCheckable; }
    bool IsChecked() const { return m_bChecked; }

private:
    bool m_bEnabled = true;
    bool m_bCheckable = false;
    bool m_bChecked = false;
};
