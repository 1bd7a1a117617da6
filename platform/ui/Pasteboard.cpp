/*
 * Holds one process-wide optional string behind a mutex. Every accessor takes the lock, and each
 * setString, including a clear, bumps the change count.
 */
#include "ui/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() {
    static Pasteboard board;
    return board;
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return string_;
}

void Pasteboard::setString(std::optional<std::string> text) {
    std::lock_guard<std::mutex> lock(mutex_);
    string_ = std::move(text);
    ++changeCount_;
}

bool Pasteboard::hasStrings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return string_.has_value();
}

int64_t Pasteboard::changeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return changeCount_;
}

}  // namespace ui
