#pragma once
// Tests: puts the UI stand-in back to its start state (no windows, the tall phone profile,
// no running animations or transitions, default looks, alerts and keyboard flags cleared).
namespace ui {
void resetForTesting();
}
