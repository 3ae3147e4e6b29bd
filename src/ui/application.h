#pragma once

#include <QString>

namespace veldmap::ui {

// The program's version as "veldmap --version" prints it and the statistics dialog shows it
// ("1.13 beta").
QString VersionText();

// The program's organisation and application name, set before the application exists. They
// name its one per-user place: QSettings (the recent maps) keep to ~/.config/veldmap/ and the
// program's data (QStandardPaths::AppDataLocation) to ~/.local/share/veldmap/.
void SetProgramIdentity();

// The program's look, set once the application exists: its name in window captions, the font
// of every label and control (DejaVu Sans, 8 pt), and Qt's own texts (standard buttons, the
// file and colour dialogs, the context menus of text boxes) in Russian whatever the system's
// language, like the program's own. The program, its tests and its benchmarks all show the
// windows this way.
void ApplyProgramLook();

// For code that shows windows without a main of its own (the tests, the benchmarks): makes the
// application once, on the offscreen platform unless another is set, with the program's
// identity and look. It lives for the whole run.
void EnsureWidgetApplication();

}  // namespace veldmap::ui
