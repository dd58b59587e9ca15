#include "application/app/shadercache.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>

#include <pwd.h>
#include <unistd.h>

// The shader cache goes off only where its file system lacks room, judged at every folder a
// Mesa version may pick, and never against the user's own choice.
class TestShaderCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void turnedOffOnlyWithoutRoom_data();
    void turnedOffOnlyWithoutRoom();
    void foldersFromTheEnvironment();

private:
    QTemporaryDir mDir;
};

namespace {
const char *const kVariables[] = {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE",
                                  "MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR",
                                  "XDG_CACHE_HOME", "HOME"};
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

void TestShaderCache::turnedOffOnlyWithoutRoom_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("below"); // the folder named, under the scratch folder
    QTest::addColumn<QByteArray>("userSwitch");
    QTest::addColumn<bool>("lacksRoom");
    QTest::addColumn<bool>("turnedOff");

    QTest::newRow("named folder, full") << QByteArray("MESA_SHADER_CACHE_DIR") << "cache"
                                        << QByteArray() << true << true;
    QTest::newRow("named folder, room") << QByteArray("MESA_SHADER_CACHE_DIR") << "cache"
                                        << QByteArray() << false << false;
    // Not made yet, as on a first start: its nearest folder that exists tells.
    QTest::newRow("folder not made yet, full")
        << QByteArray("MESA_SHADER_CACHE_DIR") << "a/b/c" << QByteArray() << true << true;
    QTest::newRow("the user's switch stays") << QByteArray("MESA_SHADER_CACHE_DIR") << "cache"
                                             << QByteArray("false") << true << false;
}

void TestShaderCache::turnedOffOnlyWithoutRoom()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, below);
    QFETCH(QByteArray, userSwitch);
    QFETCH(bool, lacksRoom);
    QFETCH(bool, turnedOff);

    QVERIFY(mDir.isValid());
    qputenv(variable.constData(), QFile::encodeName(mDir.filePath(below)));
    if (!userSwitch.isEmpty())
        qputenv("MESA_SHADER_CACHE_DISABLE", userSwitch);
    // No file system has more room than this, every one has at least none.
    const std::uint64_t minimum = lacksRoom ? UINT64_MAX : 0;

    QCOMPARE(AppUtils::keepShaderCacheOffAFullDisk(minimum), turnedOff);
    const QByteArray expected = turnedOff ? QByteArray("true") : userSwitch;
    QCOMPARE(qgetenv("MESA_SHADER_CACHE_DISABLE"), expected);
}

void TestShaderCache::foldersFromTheEnvironment()
{
    const passwd *entry = ::getpwuid(::getuid());
    QVERIFY(entry && entry->pw_dir);
    const QString account = QFile::decodeName(entry->pw_dir) + "/.cache/mesa_shader_cache";

    qputenv("XDG_CACHE_HOME", "/x");
    qputenv("HOME", "/h");
    QCOMPARE(AppUtils::shaderCacheFolders(),
             (QStringList{"/x/mesa_shader_cache", "/h/.cache/mesa_shader_cache", account}));
    // A folder the user names is the only one.
    qputenv("MESA_GLSL_CACHE_DIR", "/g");
    QCOMPARE(AppUtils::shaderCacheFolders(), QStringList{"/g"});
    qputenv("MESA_SHADER_CACHE_DIR", "/s");
    QCOMPARE(AppUtils::shaderCacheFolders(), QStringList{"/s"});
}

QTEST_GUILESS_MAIN(TestShaderCache)
#include "tst_shadercache.moc"
