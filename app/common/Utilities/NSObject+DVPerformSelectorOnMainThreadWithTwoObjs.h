#pragma once
// Runs a two-argument operation of an object on the main thread: inline when already
// there, else queued on the main run loop, waiting for its end when asked. The receiver
// and both arguments are kept alive until the call has run; a null receiver or operation
// does nothing.
#include <future>
#include <memory>

#include "foundation/RunLoop.h"

template <class T, class A, class B, class PA, class PB>
void performSelectorOnMainThreadWithObjectWithObjectWaitUntilDone(const std::shared_ptr<T>& receiver,
                                                                  void (T::*operation)(PA, PB), A first, B second,
                                                                  bool waitUntilDone) {
    if (!receiver || !operation) return;
    if (fnd::isMainThread()) {
        ((*receiver).*operation)(first, second);
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    fnd::RunLoop::main().post([receiver, operation, first, second, done] {
        ((*receiver).*operation)(first, second);
        done->set_value();
    });
    if (waitUntilDone) finished.wait();
}
