#pragma once
// The general pasteboard: one string (copy and paste between the app's views).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace ui {

class Pasteboard {
public:
    static Pasteboard& general();

    // Null when nothing (or no text) is on the pasteboard.
    std::optional<std::string> string() const;
    // Null clears it. Every call counts as a change.
    void setString(std::optional<std::string> text);
    bool hasStrings() const;
    // Grows with every change, as the platform's change count does.
    int64_t changeCount() const;
    void clear() { setString(std::nullopt); }

private:
    Pasteboard() = default;
    mutable std::mutex mutex_;
    std::optional<std::string> string_;
    int64_t changeCount_ = 0;
};

}  // namespace ui
