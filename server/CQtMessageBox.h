#pragma once

#include <QString>

// The server's box on screen: a QMessageBox built from the numeric type flags (buttons, icon,
// system-modal) and answering with the numeric results. Call on the GUI thread only.
class CQtMessageBox {
public:
    static int Show(const QString& text, const QString& caption, int type);
};
