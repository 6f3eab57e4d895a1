#pragma once

class CTellarixApp;

// What this library gives the shell before it starts: the Result and Regression document
// templates, after the shell's own, and the main frame's two commands whose dialogs live here
// ("Параметры прибора", "Выбор цвета спектра"). The shell itself knows nothing of this library.
class CWindowTemplates {
public:
    static void Register(CTellarixApp& app);
};
