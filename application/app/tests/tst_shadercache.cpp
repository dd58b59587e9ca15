#include "application/app/shadercache.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Mesa's shader cache stays on with its index allocated whole wherever its folder can take
// it, goes off for the run where it cannot, and the user's own switch is never changed. Each
// row prepares the cache's folder, then runs the start's step in a probe program of its own
// (as another account where this test is root, so that permission bits count, and in a mount
// namespace of its own for a small file system) and reads what it left: the step, the
// switches in its environment and in a program it started, and the index.
namespace {

// Mesa 22.3's index (Debian 12): the cache's size and 65,536 keys of 20 bytes.
constexpr int IndexSize = 1310728;
// The account the probe runs as where this test is root.
constexpr int OtherUid = 65534;
// Bytes an earlier run wrote into an index with holes: the cache's size and a key.
const QByteArray kCounter("\x10\x27");
constexpr int KeyAt = 655360;
const QByteArray kKey("a key written earlier");

// What lies where Mesa's variable points.
enum class Folder {
    Fresh,
    // An index of Mesa's size, grown as Mesa grows it, with a few bytes written into it.
    IndexWithHoles,
    // The cache's folder, closed to writing.
    ReadOnly,
    // A small file system, full to its last byte.
    Full,
    // The same, with an index allocated whole before it filled.
    FullIndexWhole,
    // An index of another account's.
    OthersIndex,
};

enum class Index { Whole, Absent, Any };

bool isRoot()
{
    return geteuid() == 0;
}

// Shell lines that make `Folder` at "$home" (the folder Mesa's variable names) in "$row".
QString preparation(Folder folder)
{
    const QString mesa = QStringLiteral("\"$home/mesa_shader_cache\"");
    const QString fill = QStringLiteral(
        "dd if=/dev/zero of=\"$home/filler\" bs=4k 2>/dev/null || true\n"
        "[ \"$(stat -f -c %a \"$home\")\" = 0 ] || exit 9\n");
    const QString small = QStringLiteral(
                              "mkdir -p \"$home\" && mount -t tmpfs -o "
                              "size=2m,mode=0755,uid=%1,gid=%1 tmpfs \"$home\" || exit 9\n")
                              .arg(OtherUid);
    switch (folder) {
    case Folder::Fresh:
        return {};
    case Folder::IndexWithHoles:
        return "mkdir -p " + mesa + "\ncd " + mesa
            + " && printf '\\020\\047' > index && truncate -s " + QString::number(IndexSize)
            + " index && printf '" + QString::fromLatin1(kKey)
            + "' | dd of=index bs=1 seek=" + QString::number(KeyAt)
            + " conv=notrunc 2>/dev/null || exit 9\n"
            // Holes, or the row shows nothing.
            + "[ $(($(stat -c %b index) * 512)) -lt " + QString::number(IndexSize)
            + " ] || exit 9\n";
    case Folder::ReadOnly:
        return "mkdir -p " + mesa + " && chmod 0555 " + mesa + " || exit 9\n";
    case Folder::Full:
        return small + fill;
    case Folder::FullIndexWhole:
        return small + "mkdir " + mesa + " && fallocate -l " + QString::number(IndexSize) + ' '
            + mesa + "/index || exit 9\n" + fill;
    case Folder::OthersIndex:
        return "mkdir -p " + mesa + QStringLiteral(" && chown -R %1:%1 \"$row\"").arg(OtherUid)
            + " && truncate -s " + QString::number(IndexSize) + ' ' + mesa + "/index && chown 0:0 "
            + mesa + "/index || exit 9\n";
    }
    return {};
}

bool needsMounts(Folder folder)
{
    return folder == Folder::Full || folder == Folder::FullIndexWhole;
}

bool canMount()
{
    static const bool can = isRoot()
        && QProcess::execute(QStringLiteral("unshare"),
                             {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                              QStringLiteral("private"), QStringLiteral("true")})
            == 0;
    return can;
}

QByteArray expectedIndexHash(Folder folder)
{
    QByteArray bytes(IndexSize, '\0');
    if (folder == Folder::IndexWithHoles) {
        bytes.replace(0, kCounter.size(), kCounter);
        bytes.replace(KeyAt, kKey.size(), kKey);
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

} // namespace

Q_DECLARE_METATYPE(Folder)
Q_DECLARE_METATYPE(Index)

class TestShaderCache : public QObject
{
    Q_OBJECT

private slots:
    void onWhereItsIndexCanBeAllocated_data();
    void onWhereItsIndexCanBeAllocated();
};

void TestShaderCache::onWhereItsIndexCanBeAllocated_data()
{
    // The variable that names Mesa's folder.
    QTest::addColumn<QByteArray>("place");
    QTest::addColumn<Folder>("folder");
    // The user's own switch, "" for none, under its name or its older one.
    QTest::addColumn<QByteArray>("userSwitch");
    QTest::addColumn<bool>("olderName");
    // Another setting of the user's, "" for none.
    QTest::addColumn<QByteArray>("userSetting");
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<Index>("index");

    const QByteArray dir("MESA_SHADER_CACHE_DIR");
    const QByteArray on("On");
    const QByteArray off("OffForThisRun");
    const QByteArray users("UsersChoice");
    const QByteArray none;
    QTest::newRow("Mesa's folder named")
        << dir << Folder::Fresh << none << false << none << on << Index::Whole;
    QTest::newRow("Mesa's folder under its older name")
        << QByteArray("MESA_GLSL_CACHE_DIR") << Folder::Fresh << none << false << none << on
        << Index::Whole;
    QTest::newRow("the cache home") << QByteArray("XDG_CACHE_HOME") << Folder::Fresh << none
                                    << false << none << on << Index::Whole;
    QTest::newRow("an index with holes")
        << dir << Folder::IndexWithHoles << none << false << none << on << Index::Whole;
    QTest::newRow("a full file system, the index allocated before")
        << dir << Folder::FullIndexWhole << none << false << none << on << Index::Whole;
    QTest::newRow("a read-only folder")
        << dir << Folder::ReadOnly << none << false << none << off << Index::Any;
    QTest::newRow("a full file system")
        << dir << Folder::Full << none << false << none << off << Index::Any;
    QTest::newRow("another account's index")
        << dir << Folder::OthersIndex << none << false << none << off << Index::Any;
    QTest::newRow("the cache in one file")
        << dir << Folder::Fresh << none << false << QByteArray("MESA_DISK_CACHE_SINGLE_FILE=1")
        << off << Index::Absent;
    QTest::newRow("the user keeps it on")
        << dir << Folder::Fresh << QByteArray("false") << false << none << users << Index::Whole;
    QTest::newRow("the user keeps it on, a full file system")
        << dir << Folder::Full << QByteArray("false") << false << none << users << Index::Any;
    QTest::newRow("the user keeps it on, older name, read-only")
        << dir << Folder::ReadOnly << QByteArray("0") << true << none << users << Index::Any;
    QTest::newRow("the user turned it off")
        << dir << Folder::Fresh << QByteArray("true") << false << none << users << Index::Absent;
    QTest::newRow("the user turned it off, older name, a full file system")
        << dir << Folder::Full << QByteArray("Yes") << true << none << users << Index::Any;
}

void TestShaderCache::onWhereItsIndexCanBeAllocated()
{
    QFETCH(QByteArray, place);
    QFETCH(Folder, folder);
    QFETCH(QByteArray, userSwitch);
    QFETCH(bool, olderName);
    QFETCH(QByteArray, userSetting);
    QFETCH(QByteArray, step);
    QFETCH(Index, index);
    if (needsMounts(folder) && !canMount())
        QSKIP("needs a mount namespace of the test's own");
    if (folder == Folder::OthersIndex && !isRoot())
        QSKIP("needs root, to run as another account");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The probe's account passes through to its own folder.
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                      | QFile::ExeGroup | QFile::ExeOther));
    const QString row = dir.filePath(QStringLiteral("row"));
    const QString home = row + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(row));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR",
          "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME", "MESA_DISK_CACHE_SINGLE_FILE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), row);
    environment.insert(QString::fromLatin1(place), home);
    const QString switchName = QString::fromLatin1(olderName ? "MESA_GLSL_CACHE_DISABLE"
                                                             : "MESA_SHADER_CACHE_DISABLE");
    if (!userSwitch.isEmpty())
        environment.insert(switchName, QString::fromLatin1(userSwitch));
    if (!userSetting.isEmpty())
        environment.insert(QString::fromLatin1(userSetting.left(userSetting.indexOf('='))),
                           QString::fromLatin1(userSetting.mid(userSetting.indexOf('=') + 1)));
    environment.insert(QStringLiteral("row"), row);
    environment.insert(QStringLiteral("home"), home);

    const QString indexPath = home + QStringLiteral("/mesa_shader_cache/index");
    QString script = QStringLiteral("set -e\n") + preparation(folder);
    QStringList command;
    if (isRoot()) {
        if (folder != Folder::OthersIndex)
            script += QStringLiteral("chown -R %1:%1 \"$row\"\n").arg(OtherUid);
        script += QStringLiteral("exec setpriv --reuid=%1 --regid=%1 --clear-groups -- \"$@\"\n")
                      .arg(OtherUid);
    } else {
        script += QStringLiteral("exec \"$@\"\n");
    }
    if (needsMounts(folder))
        command << QStringLiteral("unshare") << QStringLiteral("--mount")
                << QStringLiteral("--propagation") << QStringLiteral("private")
                << QStringLiteral("--");
    command << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh")
            << QStringLiteral(SHADERCACHE_PROBE) << indexPath
            << row + QStringLiteral("/started.txt");

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(command.takeFirst(), command);
    QVERIFY(probe.waitForFinished(120000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QMap<QByteArray, QByteArray> said;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            said.insert(line.left(line.indexOf(' ')), line.mid(line.indexOf(' ') + 1));
    }

    QCOMPARE(said.value("step"), step);
    // The process itself: the switch set for this run where the cache goes off, else the
    // user's as it was.
    const QByteArray users = userSwitch.isEmpty() ? QByteArray("-") : userSwitch;
    const QByteArray mine = olderName ? QByteArray("-") + ' ' + users : users + " -";
    QCOMPARE(said.value("here"), step == "OffForThisRun" ? QByteArray("true -") : mine);
    // What it starts: only ever the user's.
    QCOMPARE(said.value("started"), mine);
    switch (index) {
    case Index::Whole: {
        const QList<QByteArray> facts = said.value("index").split(' ');
        QCOMPARE(facts.size(), 3);
        QCOMPARE(facts.at(0).toLongLong(), IndexSize);
        QVERIFY2(facts.at(1).toLongLong() >= IndexSize, "the index has holes: " + facts.at(1));
        QCOMPARE(facts.at(2), expectedIndexHash(folder));
        break;
    }
    case Index::Absent:
        QCOMPARE(said.value("index"), QByteArray("-"));
        break;
    case Index::Any:
        break;
    }
}

QTEST_GUILESS_MAIN(TestShaderCache)
#include "tst_shadercache.moc"
