#include "application/app/shadercache.h"

#include <QTemporaryDir>
#include <QtTest>

#include <iterator>

// The shader cache goes off for every run, wherever it lies and however much room is left
// there, and never against the user's own choice.
class TestShaderCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void offUnlessTheUserSetIt_data();
    void offUnlessTheUserSetIt();

private:
    QTemporaryDir mDir;
};

namespace {
const char *const kVariables[] = {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE",
                                  "MESA_SHADER_CACHE_DIR", "XDG_CACHE_HOME", "HOME"};
QByteArray saved[std::size(kVariables)];
bool wasSet[std::size(kVariables)];
} // namespace

void TestShaderCache::init()
{
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
        wasSet[i] = qEnvironmentVariableIsSet(kVariables[i]);
        saved[i] = qgetenv(kVariables[i]);
        qunsetenv(kVariables[i]);
    }
}

void TestShaderCache::cleanup()
{
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
        if (wasSet[i])
            qputenv(kVariables[i], saved[i]);
        else
            qunsetenv(kVariables[i]);
    }
}

void TestShaderCache::offUnlessTheUserSetIt_data()
{
    // The user's own switch, "" for none, under its name or its older one.
    QTest::addColumn<QByteArray>("userSwitch");
    QTest::addColumn<bool>("olderName");
    // Where the cache would lie: "" Mesa's default in the home, else a folder named under the
    // scratch folder, on a file system with room to spare.
    QTest::addColumn<QByteArray>("cacheVariable");
    QTest::addColumn<bool>("turnedOff");

    QTest::newRow("the home's cache, room to spare")
        << QByteArray() << false << QByteArray() << true;
    QTest::newRow("a named folder, room to spare")
        << QByteArray() << false << QByteArray("MESA_SHADER_CACHE_DIR") << true;
    QTest::newRow("a cache home named, room to spare")
        << QByteArray() << false << QByteArray("XDG_CACHE_HOME") << true;
    QTest::newRow("the user keeps it on") << QByteArray("false") << false << QByteArray() << false;
    QTest::newRow("the user keeps it on, older name")
        << QByteArray("0") << true << QByteArray() << false;
    QTest::newRow("the user turned it off") << QByteArray("true") << false << QByteArray() << false;
}

void TestShaderCache::offUnlessTheUserSetIt()
{
    QFETCH(QByteArray, userSwitch);
    QFETCH(bool, olderName);
    QFETCH(QByteArray, cacheVariable);
    QFETCH(bool, turnedOff);

    QVERIFY(mDir.isValid());
    qputenv("HOME", QFile::encodeName(mDir.path()));
    if (!cacheVariable.isEmpty())
        qputenv(cacheVariable.constData(), QFile::encodeName(mDir.filePath("cache")));
    const char *name = olderName ? "MESA_GLSL_CACHE_DISABLE" : "MESA_SHADER_CACHE_DISABLE";
    if (!userSwitch.isEmpty())
        qputenv(name, userSwitch);

    QCOMPARE(AppUtils::keepShaderCacheOff(), turnedOff);
    QCOMPARE(qgetenv("MESA_SHADER_CACHE_DISABLE"),
             turnedOff ? QByteArray("true") : olderName ? QByteArray() : userSwitch);
    QCOMPARE(qgetenv("MESA_GLSL_CACHE_DISABLE"), olderName ? userSwitch : QByteArray());
}

QTEST_GUILESS_MAIN(TestShaderCache)
#include "tst_shadercache.moc"
