#pragma once
// Programming errors in the use of tables and collections (update counts that do not add
// up, cells that cannot be made). The platform stops the app for these; so does the default
// handler here, after logging the message. Tests install a handler that records them; the
// list then recovers by reloading everything.
#include <functional>
#include <string>

namespace ui {

using ListFailureHandler = std::function<void(const std::string& message)>;

// Process-wide; an empty handler restores the default.
void setListFailureHandler(ListFailureHandler handler);
// `component` names the list kind in the message ("TableView", "CollectionView").
void reportListFailure(const std::string& component, const std::string& message);

}  // namespace ui
