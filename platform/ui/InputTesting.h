#pragma once
// Tests: puts the keyboard, the edit menu, the pasteboard, the image cache's memory and the
// image loader's failed addresses back to their start state (the part of the UI stand-in
// that ui::resetForTesting does not cover).
namespace ui {
void resetInputForTesting();
}
