/*
 * Checks that MakeSharedHelper lets a class with a protected constructor be built through
 * QSharedPointer::create and boost::make_shared. The object must still act as the class itself:
 * sharedFromThis returns the same pointer, the meta-object is the class's own, and the boost-owned
 * object is freed with its last pointer.
 */
#include "util/make_shared_helper.h"

#include <QtTest>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

namespace {

// Made only through its factory, as the view models and services are.
class Service : public QObject, public QEnableSharedFromThis<Service>
{
    Q_OBJECT
public:
    static QSharedPointer<Service> create(int id)
    {
        // The pointer to the helper converts to a pointer to Service on return.
        return QSharedPointer<vantel::MakeSharedHelper<Service>>::create(id);
    }
    static boost::shared_ptr<Service> createBoost(int id)
    {
        return boost::make_shared<vantel::MakeSharedHelper<Service>>(id);
    }
    int id() const { return mId; }

protected:
    explicit Service(int id) : mId(id) {}

private:
    int mId;
};

} // namespace

class TestMakeSharedHelper : public QObject
{
    Q_OBJECT

private slots:
    void qtSharedPointer();
    void boostSharedPointer();
};

void TestMakeSharedHelper::qtSharedPointer()
{
    const QSharedPointer<Service> service = Service::create(7);

    QCOMPARE(service->id(), 7);
    QCOMPARE(service->sharedFromThis(), service);
    QCOMPARE(service->metaObject(), &Service::staticMetaObject);
}

void TestMakeSharedHelper::boostSharedPointer()
{
    boost::weak_ptr<Service> weak;
    {
        const boost::shared_ptr<Service> service = Service::createBoost(3);
        weak = service;
        QCOMPARE(service->id(), 3);
        QCOMPARE(service->metaObject()->className(), "Service");
    }
    QVERIFY(weak.expired());
}

QTEST_GUILESS_MAIN(TestMakeSharedHelper)
#include "tst_makesharedhelper.moc"
