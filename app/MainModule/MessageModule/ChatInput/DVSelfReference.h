#pragma once
// Lets a view hand itself to its own collection view as data source and delegate while it
// is being constructed (before any shared_ptr to it exists). The collection view holds
// those weakly; the pointers given out here share the lifetime of this member, so they
// lock exactly while the owning view lives, and the view never keeps itself alive.
#include <memory>

class DVSelfReference {
public:
    template <class T>
    std::shared_ptr<T> of(T* self) const {
        return std::shared_ptr<T>(token_, self);
    }

private:
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};
