#pragma once

namespace veldmap::ui {

// The program's look, set once the application exists: its name in window captions and the
// font of every label and control (DejaVu Sans, 8 pt). The program, its tests and its
// benchmarks all show the windows this way.
void ApplyProgramLook();

// For code that shows windows without a main of its own (the tests, the benchmarks): makes the
// application once, on the offscreen platform unless another is set, with the program's look.
// It lives for the whole run.
void EnsureWidgetApplication();

}  // namespace veldmap::ui
