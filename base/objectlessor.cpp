/*
 * Grants the object to one lessee at a time; lease first asks the current holder to revoke, even
 * when it is the same lessee.
 */
#include "base/objectlessor.h"

#include "base/objectlessee.h"

namespace Base {

ObjectLessor::ObjectLessor(QObject *object, QObject *parent)
    : QObject(parent)
    , mObject(object)
{
}

ObjectLessor::~ObjectLessor()
{
    release(mLessee);
}

QObject *ObjectLessor::lease(IObjectLessee *lessee)
{
    release(mLessee);
    // mLessee still set here means the holder refused.
    if (mLessee || !mObject)
        return nullptr;
    mLessee = lessee;
    return mObject.data();
}

void ObjectLessor::release(IObjectLessee *lessee)
{
    if (lessee && lessee == mLessee && lessee->revokeLease(this))
        mLessee = nullptr;
}

} // namespace Base
