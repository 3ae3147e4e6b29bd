#pragma once

#include <QString>

namespace veldmap::ui {

// The program's version as "veldmap --version" prints it and the statistics dialog shows it
// ("1.13 beta").
QString VersionText();

// The program's organisation and application name, set before the application exists. They
// name its per-user places: QSettings (the recent maps) keep to ~/.config/veldmap/ and the
// program's data to ProgramDataFolder().
void SetProgramIdentity();

// The program's per-user data folder, ~/.local/share/veldmap ($XDG_DATA_HOME/veldmap): Qt's
// application data folder for the program's name, without a second level for the organisation,
// which has the same name.
QString ProgramDataFolder();

// The program's look, set once the application exists: its name in window captions, the font
// of every label and control (DejaVu Sans, 8 pt), and Qt's own texts (standard buttons, the
// file and colour dialogs, the context menus of text boxes) in Russian whatever the system's
// language, like the program's own. The program, its tests and its benchmarks all show the
// windows this way.
void ApplyProgramLook();

}  // namespace veldmap::ui
