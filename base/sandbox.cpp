/*
 * Implements the sandbox hook with every resource accessible; the first start call also loads the
 * stored resource entries from settings into a file-local map.
 */
#include "base/sandbox.h"

#include <QByteArray>
#include <QHash>
#include <QSettings>

namespace Base {

namespace {

QHash<QString, QByteArray> resources;
bool resourcesLoaded = false;

void loadResources()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Sandbox/resources"));
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys) {
        // Each key is the resource name in Base64, decoded and read as UTF-8 up to its first zero
        // byte; the value is kept as raw bytes.
        const QByteArray name = QByteArray::fromBase64(key.toLatin1());
        resources.insert(QString::fromUtf8(name.constData()), settings.value(key).toByteArray());
    }
    settings.endGroup();
    // Set after the loop so that later calls skip loading; an empty group still counts as loaded.
    resourcesLoaded = true;
}

} // namespace

bool Sandbox::startAccessingResource(const QString &resource)
{
    Q_UNUSED(resource)
    if (!resourcesLoaded)
        loadResources();
    return true;
}

void Sandbox::stopAccessingResource(const QString &resource)
{
    Q_UNUSED(resource)
}

} // namespace Base
