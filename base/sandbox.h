#pragma once

#include <QObject>
#include <QString>

namespace Base {

// Hook for sandboxed file access; on this platform every resource is accessible. The
// resources stored under "Sandbox/resources" in the settings are loaded once, on the first
// call, into a process-wide map. Belongs to the GUI thread.
class Sandbox : public QObject
{
    Q_OBJECT
public:
    // Always true; `resource` does not change the result.
    Q_INVOKABLE static bool startAccessingResource(const QString &resource);
    Q_INVOKABLE static void stopAccessingResource(const QString &resource);
};

} // namespace Base
