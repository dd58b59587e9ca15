#pragma once

#include <QCoreApplication>

#include <utility>

namespace Gui {

// The one process-wide object of T: create makes it, deleting the one made before, and the
// application object's destruction deletes the last one. T's destructor calls forget, so
// that instance never hands out a deleted object. GUI thread only.
template <typename T>
class ProcessWideInstance
{
public:
    template <typename... Args>
    static T *create(Args &&...args)
    {
        static const bool releasedAtExit = [] {
            qAddPostRoutine(&ProcessWideInstance::release);
            return true;
        }();
        Q_UNUSED(releasedAtExit)
        release();
        sInstance = new T(std::forward<Args>(args)...);
        return sInstance;
    }

    // Null before the first create and after the object is gone.
    [[nodiscard]] static T *instance() { return sInstance; }

    static void forget(const T *object)
    {
        if (sInstance == object)
            sInstance = nullptr;
    }

private:
    static void release() { delete std::exchange(sInstance, nullptr); }

    static inline T *sInstance = nullptr;
};

} // namespace Gui
