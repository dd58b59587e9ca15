#include "base/log.h"

#include <QTemporaryDir>
#include <QtTest>

#include <boost/log/core/core.hpp>

using Base::Log;

// The application-data folder cannot be made: the log goes to the temporary folder, never
// to a relative name in the working folder or to the file-system root.
class TestLogFallback : public QObject
{
    Q_OBJECT

private slots:
    void logsToTemporaryFolder();
};

void TestLogFallback::logsToTemporaryFolder()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", dir.filePath("not-a-folder/data").toLocal8Bit());
    QVERIFY(QDir::setCurrent(dir.path()));

    Log::initialize({});
    Log::debug("after the fallback");
    boost::log::core::get()->flush();

    const QString path = Log::logFilePath();
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.contains("[debug] after the fallback"));
    QVERIFY(content.contains("[warning] The application data folder cannot be created"));

    QCOMPARE(QDir("/").entryList({"app_*.log"}, QDir::Files), QStringList());
    QCOMPARE(QDir(dir.path()).entryList({"app_*.log"}, QDir::Files), QStringList());
    Log::shutdown();
}

QTEST_GUILESS_MAIN(TestLogFallback)
#include "tst_logfallback.moc"
