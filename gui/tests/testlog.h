#pragma once

#include "base/log.h"

#include <QFile>
#include <QStringList>

#include <boost/log/core/core.hpp>

namespace TestLog {

// The records of the "app" log file written so far whose line contains `text`. Needs
// Base::Log::initialize first.
inline QStringList linesContaining(const QString &text)
{
    boost::log::core::get()->flush();
    QFile file(Base::Log::logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.contains(text))
            found << line;
    }
    return found;
}

} // namespace TestLog
