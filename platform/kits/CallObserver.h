#pragma once
// The phone's own calls (the cellular line, not the app's): how many are in progress.
// The stand-in has none unless a test or the window host says otherwise. Any thread.
#include <cstddef>

namespace kits {

class CallObserver {
public:
    // Calls on the phone line right now.
    static size_t callCount();
    static void setCallCountForTesting(size_t count);
};

}  // namespace kits
