#pragma once

#include <utility>

namespace vantel {

// Lets factories of classes with protected constructors use the make-shared routines
// (boost::make_shared, Qt's QSharedPointer::create), which need a public constructor, so that
// object and count block share one allocation. Adds nothing else: no meta-object of its
// own, every virtual operation is T's. Hand the result out as a pointer to T.
template <typename T>
class MakeSharedHelper : public T {
public:
    template <typename... Args>
    explicit MakeSharedHelper(Args&&... args) : T(std::forward<Args>(args)...) {}
};

}  // namespace vantel
