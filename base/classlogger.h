#pragma once

#include "base/log.h"

#include "log/class_name.h"
#include "log/logger.h"

#include <QString>

#include <boost/core/demangle.hpp>

#include <string>
#include <typeinfo>

namespace Base {

// A logger of its own for a service class: every record carries the channel named by the
// tag type `Channel` (a type with `static constexpr const char name[]`) and the short name
// of `Owner`, the class that derives from this one ("Translator" for Gui::Translator), so
// the channel's level from the "log" option applies. `Reserved` has no effect;
// `SingleThread` picks the logger without a lock of its own. Usable from any thread unless
// `SingleThread`.
template <class Channel, class Owner, bool Reserved = false, bool SingleThread = false>
class Logger : public vantel::logger_t<SingleThread>
{
public:
    Logger()
        : vantel::logger_t<SingleThread>(Channel::name, ownerLabel().c_str())
    {
    }

    // One record at severity `level` (a `Log::Level` value); dropped silently when the level
    // test rejects it or logging is off. The named writers below are the usual way in; this
    // one serves a level chosen at run time.
    void write(int level, const QString &message)
    {
        vantel::logger_t<SingleThread>::write(level, message.toStdString());
    }

    void trace(const QString &message) { write(Log::TraceLevel, message); }
    void debug(const QString &message) { write(Log::DebugLevel, message); }
    void info(const QString &message) { write(Log::InfoLevel, message); }
    void warning(const QString &message) { write(Log::WarningLevel, message); }
    void error(const QString &message) { write(Log::ErrorLevel, message); }
    void fatal(const QString &message) { write(Log::FatalLevel, message); }

private:
    static std::string ownerLabel()
    {
        std::string name = boost::core::demangle(typeid(Owner).name());
        return vantel::log::ShortClassName(name);
    }
};

} // namespace Base
