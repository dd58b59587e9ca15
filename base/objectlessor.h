#pragma once

#include <QObject>
#include <QPointer>

namespace Base {

class IObjectLessee;

// Lends one object to one lessee at a time; a new lease first asks the current lessee to
// give the object back. The lessor does not own the object. GUI thread only.
class ObjectLessor : public QObject
{
public:
    explicit ObjectLessor(QObject *object, QObject *parent = nullptr);
    ~ObjectLessor() override;

    // The object, or null when the current lessee refuses to give it back or the object
    // is gone.
    [[nodiscard]] QObject *lease(IObjectLessee *lessee);
    // Ends the lease of lessee when it holds the object and agrees; otherwise nothing.
    void release(IObjectLessee *lessee);

private:
    QPointer<QObject> mObject;
    IObjectLessee *mLessee = nullptr;
};

} // namespace Base
