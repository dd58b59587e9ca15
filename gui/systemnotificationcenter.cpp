/*
 * Keeps one process-wide weak pointer to the latest centre. create builds a centre, installs it
 * and hands the caller the strong pointer, so instance() resolves to it only while some strong
 * reference lives. Every query answers false, and authorize and deliver do nothing.
 */
#include "gui/systemnotificationcenter.h"

#include "util/make_shared_helper.h"

#include <QCoreApplication>
#include <QWeakPointer>

namespace Gui {

namespace {

QWeakPointer<SystemNotificationCenter> &current()
{
    // Weak, so the registry alone never keeps a centre alive; the function-local static is built
    // on first use.
    static QWeakPointer<SystemNotificationCenter> center;
    return center;
}

} // namespace

SystemNotificationCenter::~SystemNotificationCenter() = default;

QSharedPointer<SystemNotificationCenter> SystemNotificationCenter::create()
{
    QSharedPointer<SystemNotificationCenter> center =
        QSharedPointer<vantel::MakeSharedHelper<SystemNotificationCenter>>::create();
    install(center);
    return center;
}

void SystemNotificationCenter::install(const QSharedPointer<SystemNotificationCenter> &center)
{
    current() = center;
}

SystemNotificationCenter *SystemNotificationCenter::instance()
{
    // toStrongRef is null once the last strong pointer is gone, so this returns nullptr then.
    return current().toStrongRef().data();
}

bool SystemNotificationCenter::isAvailable() const
{
    return false;
}

bool SystemNotificationCenter::isSoundSupported() const
{
    return false;
}

bool SystemNotificationCenter::isDelaySupported() const
{
    return false;
}

bool SystemNotificationCenter::isAuthorized() const
{
    return false;
}

void SystemNotificationCenter::authorize() {}

void SystemNotificationCenter::deliver(const SystemNotification &) {}

} // namespace Gui
