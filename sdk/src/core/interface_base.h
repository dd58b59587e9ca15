// Bases of the SDK's object model: a public class derives non-publicly from interface_base and
// owns one pointer to its hidden Impl, which derives from impl_base and is destroyed through
// impl_base's virtual destructor. Neither side is copyable; objects travel as shared handles.
#pragma once

namespace vantel {

class interface_base {
public:
    interface_base(const interface_base&) = delete;
    interface_base& operator=(const interface_base&) = delete;

protected:
    interface_base() = default;
    ~interface_base() = default;
};

class impl_base {
public:
    impl_base(const impl_base&) = delete;
    impl_base& operator=(const impl_base&) = delete;
    virtual ~impl_base() = default;

protected:
    impl_base() = default;
};

}  // namespace vantel
