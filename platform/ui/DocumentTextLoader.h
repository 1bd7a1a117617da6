#pragma once
// Reads a text file for the document previewer off the main thread: UTF-16 with a
// byte-order mark (either byte order) turned into UTF-8, else strict UTF-8 checked as it
// is read. The text is handed to the main thread in runs already cut into pieces, a few
// screens first and then larger runs, so the first page shows at once whatever the size
// and the main thread only appends what is ready. A run ends at a line end where the text
// has one. A byte that is not valid in the text's encoding ends the reading: the file is
// not text.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ui/DocumentTextView.h"

namespace ui {

class DocumentTextLoader {
public:
    // The first run is small so that the first screens come quickly; later runs are larger
    // so the main thread is called less often.
    static constexpr size_t kFirstRunBytes = 64 * 1024;
    static constexpr size_t kRunBytes = 1024 * 1024;

    using RunHandler = std::function<void(DocumentTextView::Chunk)>;
    // true: the whole file was read as text; false: it is not text (or could not be read).
    using EndHandler = std::function<void(bool isText)>;

    // Starts reading `path` on a worker. The handlers are called on the main thread, in
    // order, until the end or until the loader is cancelled (or dropped). Main thread.
    static std::shared_ptr<DocumentTextLoader> start(const std::string& path, RunHandler onRun, EndHandler onEnd);
    ~DocumentTextLoader();
    // No handler is called after this returns. Main thread.
    void cancel();

    // The reading itself, on the calling thread: `emit` gets each run (false from it stops
    // the reading). Returns whether the whole file was text. Used by the worker and by tests
    // and benchmarks that need no run loop.
    static bool read(const std::string& path, const std::function<bool(DocumentTextView::Chunk)>& emit,
                     const std::atomic<bool>* cancelled = nullptr);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ui
