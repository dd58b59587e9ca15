// Lets boost::make_shared build classes whose constructors are protected, in one allocation
// with the reference count; enable_shared_from_this works as soon as the creating call returns.
#pragma once

#include <utility>

namespace vantel {
namespace http {

template <class T>
class MakeSharedHelper : public T {
public:
    template <class... Args>
    explicit MakeSharedHelper(Args&&... args) : T(std::forward<Args>(args)...) {}
};

}  // namespace http
}  // namespace vantel
