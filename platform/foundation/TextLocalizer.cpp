/*
 * Holds one process-wide localiser behind a mutex. A lookup copies it under the lock and calls it
 * outside, so a slow or re-entrant localiser blocks no one.
 */
#include "foundation/TextLocalizer.h"

#include <mutex>

namespace fnd {

namespace {

struct Registered {
    std::mutex m;
    TextLocalizer localizer;
};

Registered& registered() {
    // Never destroyed, so it still works during static teardown.
    static auto* r = new Registered;
    return *r;
}

}  // namespace

void setTextLocalizer(TextLocalizer localizer) {
    std::lock_guard<std::mutex> lock(registered().m);
    registered().localizer = std::move(localizer);
}

std::string localizedText(const std::string& key) {
    TextLocalizer localizer;
    {
        std::lock_guard<std::mutex> lock(registered().m);
        localizer = registered().localizer;
    }
    return localizer ? localizer(key) : key;
}

}  // namespace fnd
