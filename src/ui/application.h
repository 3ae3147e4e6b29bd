#pragma once

namespace veldmap::ui {

// The program's look, set once the application exists: its name in window captions and the
// font of every label and control (DejaVu Sans, 8 pt). The program, its tests and its
// benchmarks all show the windows this way.
void ApplyProgramLook();

}  // namespace veldmap::ui
