#pragma once

namespace veldmap {

// Makes sure a QGuiApplication exists, which the views need for the label font. Without a
// display setting it runs on Qt's offscreen platform, so it works headless. The application
// lives until the process ends.
void EnsureGuiApplication();

}  // namespace veldmap
