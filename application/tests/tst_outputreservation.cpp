#include "application/outputreservation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <thread>
#include <vector>

using ViewModel::OutputPlaceholder;
using ViewModel::OutputReservation;
using Outcome = ViewModel::OutputReservation::Outcome;

Q_DECLARE_METATYPE(ViewModel::OutputReservation::Outcome)

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Puts `path` in place of whatever is at `target` in one step, as a converter commits its
// result or another program saves a file.
bool renameOver(const QString &path, const QString &target)
{
    return std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0;
}

// Every file and folder below `folder`, relative to it, sorted.
QStringList allEntries(const QString &folder)
{
    QStringList result;
    QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        result << QDir(folder).relativeFilePath(walk.next());
    result.sort();
    return result;
}

// The relative paths with every folder above them, sorted; a trailing "/" is dropped.
QStringList withParents(const QStringList &paths)
{
    QSet<QString> result;
    for (QString path : paths) {
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        for (; !path.isEmpty(); path = path.section(QLatin1Char('/'), 0, -2))
            result.insert(path);
    }
    QStringList sorted = result.values();
    sorted.sort();
    return sorted;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

} // namespace

class TestOutputReservation : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void reserve_data();
    void reserve();
    void removesOnlyItsOwnEmptyPlaceholder_data();
    void removesOnlyItsOwnEmptyPlaceholder();
    void concurrentReservationsTakeDistinctNames();
    void longTitlesFitTheNameLimit_data();
    void longTitlesFitTheNameLimit();

private:
    std::unique_ptr<QTemporaryDir> mDir;
};

void TestOutputReservation::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
}

void TestOutputReservation::reserve_data()
{
    QTest::addColumn<QString>("folder");    // below the test folder; "/" starts an absolute one
    QTest::addColumn<QStringList>("before"); // files ("name") and folders ("name/") made first
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("reserved"); // the reserved file below the test folder

    QTest::newRow("free name") << "/out" << QStringList() << Outcome::Reserved << "out/t.mp3";
    QTest::newRow("missing parents are made")
        << "/a/b/c" << QStringList() << Outcome::Reserved << "a/b/c/t.mp3";
    QTest::newRow("taken by a file") << "/out" << QStringList{"out/t.mp3"} << Outcome::Reserved
                                     << "out/t (2).mp3";
    QTest::newRow("taken by a folder") << "/out" << QStringList{"out/t.mp3/"} << Outcome::Reserved
                                       << "out/t (2).mp3";
    QTest::newRow("first gaps are filled")
        << "/out" << QStringList{"out/t.mp3", "out/t (3).mp3"} << Outcome::Reserved
        << "out/t (2).mp3";
    QTest::newRow("folder below a file")
        << "/plain/below" << QStringList{"plain"} << Outcome::FolderRefused << "";
    QTest::newRow("relative folder") << "rel/x" << QStringList() << Outcome::FolderRefused << "";
    QTest::newRow("empty folder") << "" << QStringList() << Outcome::FolderRefused << "";
    QStringList full{"full/t.mp3"};
    for (int i = 2; i <= 9999; ++i)
        full << QStringLiteral("full/t (%1).mp3").arg(i);
    QTest::newRow("every name taken") << "/full" << full << Outcome::NameUnavailable << "";
}

// A reservation makes exactly one new empty file, never writes into one that was there, and
// makes nothing at all when it fails.
void TestOutputReservation::reserve()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, before);
    QFETCH(Outcome, outcome);
    QFETCH(QString, reserved);

    for (const auto &entry : before) {
        const QString path = mDir->filePath(entry);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (entry.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(path));
        else
            writeFile(path, "theirs");
    }
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(mDir->path()));
    const QString setting = folder.startsWith(QLatin1Char('/')) ? mDir->path() + folder : folder;
    auto reservation = OutputReservation::reserve(setting, QStringLiteral("t"), QStringLiteral(".mp3"));
    QDir::setCurrent(previous);

    QCOMPARE(reservation->outcome(), outcome);
    const QString expected = reserved.isEmpty() ? QString() : mDir->filePath(reserved);
    QCOMPARE(reservation->path(), expected);
    QCOMPARE(reservation->problem().isEmpty(), outcome == Outcome::Reserved);
    if (outcome == Outcome::Reserved) {
        QVERIFY(QFileInfo(expected).isFile());
        QCOMPARE(QFileInfo(expected).size(), qint64(0));
    }
    for (const auto &entry : before) {
        if (!entry.endsWith(QLatin1Char('/')))
            QCOMPARE(readFile(mDir->filePath(entry)), QByteArray("theirs"));
    }
    // Nothing but what was there and the reserved file with its folders.
    QStringList expectedEntries = before;
    if (!reserved.isEmpty())
        expectedEntries << reserved;
    QCOMPARE(allEntries(mDir->path()), withParents(expectedEntries));
}

void TestOutputReservation::removesOnlyItsOwnEmptyPlaceholder_data()
{
    QTest::addColumn<QString>("change"); // what happens at the reserved name meanwhile
    QTest::addColumn<bool>("taken");     // the placeholder was handed over before the change
    QTest::addColumn<bool>("removed");

    const struct
    {
        const char *change;
        const char *name;
        bool removed;
    } changes[] = {
        {"none", "untouched placeholder", true},
        {"written", "the conversion wrote into the placeholder", false},
        {"result", "a result renamed over it", false},
        {"foreign empty file", "an empty file someone else made in its place", false},
        {"folder", "a folder in its place", false},
        {"gone", "already gone", false},
    };
    for (const auto &row : changes) {
        for (const bool taken : {false, true}) {
            QTest::addRow("%s, %s", row.name, taken ? "taken" : "dropped with the reservation")
                << QString::fromLatin1(row.change) << taken << row.removed;
        }
    }
}

// Whoever lets go of the name, the reservation or the item that took the placeholder, removes
// it only while it is still the very empty file the reservation made.
void TestOutputReservation::removesOnlyItsOwnEmptyPlaceholder()
{
    QFETCH(QString, change);
    QFETCH(bool, taken);
    QFETCH(bool, removed);

    auto reservation = OutputReservation::reserve(mDir->path(), QStringLiteral("t"),
                                                  QStringLiteral(".mp3"));
    QCOMPARE(reservation->outcome(), Outcome::Reserved);
    const QString path = reservation->path();
    std::optional<OutputPlaceholder> placeholder;
    if (taken) {
        placeholder = reservation->takePlaceholder();
        QVERIFY(placeholder);
        QCOMPARE(placeholder->path(), path);
        QVERIFY(!reservation->takePlaceholder());
        reservation.reset();
        QVERIFY(QFileInfo(path).isFile()); // the taker decides now
    }

    QByteArray content;
    if (change == QLatin1String("written")) {
        content = "audio";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(content);
    } else if (change == QLatin1String("result")) {
        content = "result";
        writeFile(mDir->filePath(QStringLiteral("t.part")), content);
        QVERIFY(renameOver(mDir->filePath(QStringLiteral("t.part")), path));
    } else if (change == QLatin1String("foreign empty file")) {
        // Made before the placeholder goes, so it cannot reuse the placeholder's inode.
        writeFile(mDir->filePath(QStringLiteral("other")), QByteArray());
        QVERIFY(renameOver(mDir->filePath(QStringLiteral("other")), path));
    } else if (change == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    } else if (change == QLatin1String("gone")) {
        QVERIFY(QFile::remove(path));
    }

    if (taken)
        QCOMPARE(placeholder->removeIfUnchanged(), removed);
    else
        reservation.reset();

    const QFileInfo info(path);
    if (removed || change == QLatin1String("gone")) {
        QVERIFY(!info.exists());
        QVERIFY(entries(mDir->path()).isEmpty());
    } else if (change == QLatin1String("folder")) {
        QVERIFY(info.isDir());
    } else {
        QVERIFY(info.isFile());
        QCOMPARE(readFile(path), content);
    }
}

// Many items reserving the same title at once each get a name of their own. Plain threads,
// whose start and join thread checkers see, unlike the hand-over inside Qt's pool.
void TestOutputReservation::concurrentReservationsTakeDistinctNames()
{
    constexpr int Reservations = 24;
    std::vector<std::shared_ptr<OutputReservation>> reservations(Reservations);
    std::vector<std::thread> threads;
    const QString folder = mDir->path();
    for (auto &reservation : reservations) {
        threads.emplace_back([&reservation, folder] {
            reservation = OutputReservation::reserve(folder, QStringLiteral("t"),
                                                     QStringLiteral(".mp3"));
        });
    }
    for (auto &thread : threads)
        thread.join();

    QSet<QString> paths;
    for (const auto &reservation : reservations) {
        QCOMPARE(reservation->outcome(), Outcome::Reserved);
        paths.insert(reservation->path());
    }
    QCOMPARE(paths.size(), Reservations);
    QCOMPARE(entries(mDir->path()).size(), Reservations);

    reservations.clear();
    QVERIFY(entries(mDir->path()).isEmpty());
}

void TestOutputReservation::longTitlesFitTheNameLimit_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("before"); // names taken first
    QTest::addColumn<QString>("reserved");

    const QString a251(251, QLatin1Char('a'));
    QTest::newRow("fits as it is") << a251 << QStringList() << a251 + ".mp3";
    // A source "<252 bytes>.ts" gives a title one byte too long with ".mp3".
    QTest::newRow("one byte over") << QString(252, QLatin1Char('a')) << QStringList()
                                   << QString(250, QLatin1Char('a')) + "~.mp3";
    QTest::newRow("taken: shorter for a number")
        << a251 << QStringList{a251 + ".mp3"} << QString(243, QLatin1Char('a')) + "~.mp3";
    QTest::newRow("taken twice")
        << a251 << QStringList{a251 + ".mp3", QString(243, QLatin1Char('a')) + "~.mp3"}
        << QString(243, QLatin1Char('a')) + "~ (2).mp3";
    // Three bytes a character: 83 fit with ".mp3"; 81 leave room for "~ (9999).mp3".
    const QString sun = QString::fromUtf8("\xe6\x97\xa5");
    QTest::newRow("wide characters fit") << sun.repeated(83) << QStringList() << sun.repeated(83) + ".mp3";
    QTest::newRow("wide characters taken")
        << sun.repeated(83) << QStringList{sun.repeated(83) + ".mp3"} << sun.repeated(81) + "~.mp3";
    // Four bytes and two UTF-16 units a character: never cut in half.
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");
    QTest::newRow("surrogate pairs") << smile.repeated(63) << QStringList() << smile.repeated(62) + "~.mp3";
}

// A title as long as a file name may be still gets a name the folder takes, first whole, then
// cut for a number; the cut never splits a character.
void TestOutputReservation::longTitlesFitTheNameLimit()
{
    QFETCH(QString, title);
    QFETCH(QStringList, before);
    QFETCH(QString, reserved);

    for (const auto &name : before)
        writeFile(mDir->filePath(name), "theirs");
    auto reservation = OutputReservation::reserve(mDir->path(), title, QStringLiteral(".mp3"));
    QCOMPARE(reservation->outcome(), Outcome::Reserved);
    QCOMPARE(QFileInfo(reservation->path()).fileName(), reserved);
    QVERIFY(QFileInfo(reservation->path()).isFile());
    QVERIFY(QFile::encodeName(reserved).size() <= 255);
}

QTEST_MAIN(TestOutputReservation)
#include "tst_outputreservation.moc"
