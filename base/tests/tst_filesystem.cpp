/*
 * Exercises the Base::FileSystem helpers: cleaning and cropping names, swapping extensions,
 * building unique and part-file paths, looking up standard locations, copying and removing trees,
 * and showing or opening paths. Every test that touches disk builds its fixture in its own
 * QTemporaryDir, so rows never see each other's files. makeTree supplies the shared source tree of
 * copy and remove tests: a hidden file, a sub-folder and three symlinks (one relative, one
 * absolute into the tree, one leading outside it). show and open are observed by routing file URLs
 * to UrlRecorder, so nothing reaches the desktop.
 */
#include "base/filesystem.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QtTest>

using Base::FileSystem;

namespace {

// Lowercase hex UUID without braces; it is matched inside names built when no usable name is given
// and inside part-file names.
const QString kUuid = QStringLiteral(
    "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

// Parent folders are made first so a path such as "folder/file.txt" can be written in an empty
// dir; a failed QVERIFY2 returns only from this helper but still marks the running test as failed.
void writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// A missing or unreadable file yields an empty array, so a content comparison fails cleanly
// instead of aborting.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Records what would have gone to the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the handler, in call order; showAndOpen expects either none or exactly
    // one.
    QList<QUrl> urls;
public slots:
    // Called by name through QDesktopServices::setUrlHandler, so it must stay a slot taking a
    // const QUrl reference.
    void handle(const QUrl &url) { urls << url; }
};

class TestFileSystem : public QObject
{
    Q_OBJECT

private slots:
    void filterInvalidSymbols_data();
    void filterInvalidSymbols();
    void cropBaseName_data();
    void cropBaseName();
    void changeFilePathExt_data();
    void changeFilePathExt();
    void generateUniqueFilePath_data();
    void generateUniqueFilePath();
    void generateUniqueFilePathWithoutName();
    void generateUniqueFilePathAllTaken();
    void generatePartFilePath();
    void locationWritable();
    void locationThatCannotBeMade();
    void resourcesLocation();
    void copyTreeWithLinks();
    void copyOntoExisting();
    void copyNonRecursive();
    void removeModes_data();
    void removeModes();
    void removeLinkKeepsTarget();
    void showAndOpen_data();
    void showAndOpen();

private:
    // Builds the shared tree under root and returns the path of its src folder.
    QString makeTree(const QString &root);
};

// Rows show that colon and question mark vanish, while a run of slashes, backslashes, angle
// brackets, bars, stars, quotes, tabs or returns becomes one blank, and the result is trimmed: "
// a:b?c  " gives "abc", "a/\\b" gives "a b". The same output is expected with the second argument
// defaulted and set to true.
void TestFileSystem::filterInvalidSymbols_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("colon and question mark dropped") << "  a:b?c  " << "abc";
    QTest::newRow("slash and backslash run") << "a/\\b" << "a b";
    QTest::newRow("only dropped characters") << ":?:??" << "";
    QTest::newRow("band name") << "AC/DC" << "AC DC";
    QTest::newRow("angle brackets and bar") << "x<>|y" << "x y";
    QTest::newRow("trailing line feed") << "Title\n" << "Title";
    QTest::newRow("star quote tab return") << "a*\"b\tc\rd" << "a b c d";
    // Accented letters and the en dash pass through untouched.
    QTest::newRow("unicode kept") << QString::fromUtf8("Café – été") << QString::fromUtf8("Café – été");
}

void TestFileSystem::filterInvalidSymbols()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(FileSystem::filterInvalidSymbols(name), expected);
    QCOMPARE(FileSystem::filterInvalidSymbols(name, true), expected);
}

// Rows show the result is shorter by extra overall, with '~' taking the last kept slot: "abcdef"
// with 2 gives 6-2=4 characters, "abc~"; "abcd" with 2 gives "a~". When no original character
// would remain ("abc" with 2), or extra is zero or negative, the name comes back unchanged.
void TestFileSystem::cropBaseName_data()
{
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<int>("extra");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cut two") << "abcdef" << 2 << "abc~";
    QTest::newRow("too short to cut") << "abc" << 2 << "abc";
    QTest::newRow("one character left") << "abcd" << 2 << "a~";
    QTest::newRow("nothing to cut") << "abcdef" << 0 << "abcdef";
    QTest::newRow("negative") << "abcdef" << -3 << "abcdef";
}

void TestFileSystem::cropBaseName()
{
    QFETCH(QString, baseName);
    QFETCH(int, extra);
    QFETCH(QString, expected);
    QCOMPARE(FileSystem::cropBaseName(baseName, extra), expected);
}

// Only the last suffix is replaced ("b.tar.gz" becomes "b.tar.txt"); ext carries its own dot, and
// an empty ext just strips the suffix.
void TestFileSystem::changeFilePathExt_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected");
    QTest::newRow("last suffix replaced") << "/a/b.tar.gz" << ".txt" << "/a/b.tar.txt";
    QTest::newRow("empty drops suffix") << "/a/b.mp4" << "" << "/a/b";
    QTest::newRow("no suffix") << "/a/b" << ".mp3" << "/a/b.mp3";
    QTest::newRow("file in root") << "/b.ogg" << ".m4a" << "/b.m4a";
}

void TestFileSystem::changeFilePathExt()
{
    QFETCH(QString, path);
    QFETCH(QString, ext);
    QFETCH(QString, expected);
    QCOMPARE(FileSystem::changeFilePathExt(path, ext), expected);
}

// files and folders are created in a fresh temporary dir before the call, and expected is relative
// to it. Rows show that a taken name gets " (n)" with n counting from 2, that the lowest free n
// wins (2 is reused even when 3 is taken), that a folder of the same name counts as taken, that
// another extension does not collide, and that the name is cleaned as filterInvalidSymbols cleans
// it. A name cleaned to nothing yields just the extension.
void TestFileSystem::generateUniqueFilePath_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList() << QStringList() << "Song" << ".mp3" << "Song.mp3";
    QTest::newRow("taken once") << QStringList{"Song.mp3"} << QStringList() << "Song" << ".mp3"
                                << "Song (2).mp3";
    QTest::newRow("taken twice") << QStringList{"Song.mp3", "Song (2).mp3"} << QStringList()
                                 << "Song" << ".mp3" << "Song (3).mp3";
    QTest::newRow("gap is reused") << QStringList{"Song.mp3", "Song (3).mp3"} << QStringList()
                                   << "Song" << ".mp3" << "Song (2).mp3";
    QTest::newRow("folder blocks name") << QStringList() << QStringList{"x.mp3"} << "x" << ".mp3"
                                        << "x (2).mp3";
    QTest::newRow("other extension free") << QStringList{"Song.m4a"} << QStringList() << "Song"
                                          << ".mp3" << "Song.mp3";
    QTest::newRow("name cleaned") << QStringList() << QStringList() << "AC/DC: Live?" << ".ogg"
                                  << "AC DC Live.ogg";
    QTest::newRow("name cleaned away") << QStringList() << QStringList() << "??" << ".mp3"
                                       << ".mp3";
}

void TestFileSystem::generateUniqueFilePath()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &file : files)
        writeFile(dir.filePath(file));
    for (const QString &folder : folders)
        QVERIFY(QDir().mkpath(dir.filePath(folder)));

    // Compared as a full path, so the result must be the folder joined with the chosen file name.
    QCOMPARE(FileSystem::generateUniqueFilePath(dir.path(), name, ext), dir.filePath(expected));
}

// An empty name is replaced by a UUID base name, unlike a name that only cleans to empty.
void TestFileSystem::generateUniqueFilePathWithoutName()
{
    QTemporaryDir dir;
    const QString path = FileSystem::generateUniqueFilePath(dir.path(), QString(), ".mp3");
    const QRegularExpression pattern("^" + QRegularExpression::escape(dir.path()) + "/" + kUuid
                                     + "\\.mp3$");
    QVERIFY2(pattern.match(path).hasMatch(), qPrintable(path));
}

// With x.mp3 and x (2) through x (9999) all present, the call must give up with an empty string.
// Freeing only x (9999) shows that 9999 is still a candidate, so the bound is inclusive.
void TestFileSystem::generateUniqueFilePathAllTaken()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("x.mp3"));
    for (int n = 2; n <= 9999; ++n)
        QVERIFY(QFile(dir.filePath(QStringLiteral("x (%1).mp3").arg(n))).open(QIODevice::WriteOnly));
    QCOMPARE(FileSystem::generateUniqueFilePath(dir.path(), "x", ".mp3"), QString());

    QVERIFY(QFile::remove(dir.filePath("x (9999).mp3")));
    QCOMPARE(FileSystem::generateUniqueFilePath(dir.path(), "x", ".mp3"),
             dir.filePath("x (9999).mp3"));
}

// The part file sits beside the target and takes its cleaned base name ("a:b?" becomes "ab"),
// drops the extension and adds a UUID and ".part"; two calls for the same target give different
// names.
void TestFileSystem::generatePartFilePath()
{
    const QString first = FileSystem::generatePartFilePath("/music/out/a:b?.mp3");
    const QRegularExpression pattern("^/music/out/ab\\." + kUuid + "\\.part$");
    QVERIFY2(pattern.match(first).hasMatch(), qPrintable(first));
    QVERIFY(first != FileSystem::generatePartFilePath("/music/out/a:b?.mp3"));
}

// Requires the app-named folder to be absent at the start. With the third argument false the path
// under the writable location is only computed; with true it is also created. The one-argument
// form returns the first standard location unchanged.
void TestFileSystem::locationWritable()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString expected = QDir(data).filePath(QCoreApplication::applicationName());
    QVERIFY(!QFileInfo::exists(expected));

    QCOMPARE(FileSystem::location(QStandardPaths::AppLocalDataLocation, true, false), expected);
    QVERIFY(!QFileInfo::exists(expected));
    QCOMPARE(FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(FileSystem::location(QStandardPaths::AppLocalDataLocation),
             QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation).first());
}

// XDG_DATA_HOME is pointed below a regular file, so the folder can never be made: asking to create
// gives an empty string, while only computing still gives a path under that variable. The old
// value is restored before any comparison, so a failing row cannot leave the environment changed.
void TestFileSystem::locationThatCannotBeMade()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("file"));
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("file/data").toLocal8Bit());
    const QString made = FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true);
    const QString unmade = FileSystem::location(QStandardPaths::AppLocalDataLocation, true, false);
    qputenv("XDG_DATA_HOME", saved);
    QCOMPARE(made, QString());
    QVERIFY(unmade.startsWith(dir.filePath("file/data")));
}

// With no Resources folder beside the executable (checked first), the resources location falls
// back to the application folder, even when a sub-folder name is passed.
void TestFileSystem::resourcesLocation()
{
    const QString appDir = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    QVERIFY(!QFileInfo::exists(QDir(appDir).filePath("Resources")));
    QCOMPARE(FileSystem::location(FileSystem::ResourcesLocation), appDir);
    QCOMPARE(FileSystem::location(FileSystem::ResourcesLocation, "no-such-folder"), appDir);
    // Location(7) yields an empty path.
    QCOMPARE(FileSystem::location(FileSystem::Location(7)), QString());
}

// src: a.txt (0640), .hidden, sub/b.txt, a link to a.txt, a link into sub, a link outside.
QString TestFileSystem::makeTree(const QString &root)
{
    const QDir dir(root);
    writeFile(dir.filePath("src/a.txt"), "alpha");
    // Owner read and write plus group read, so the copy test can tell that permissions are carried
    // over.
    QFile::setPermissions(dir.filePath("src/a.txt"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    writeFile(dir.filePath("src/.hidden"), "hidden");
    writeFile(dir.filePath("src/sub/b.txt"), "beta");
    writeFile(dir.filePath("outside.txt"), "outside");
    // The link text is just the file name, so this link is relative; into-sub and out are
    // absolute.
    QFile::link("a.txt", dir.filePath("src/same"));
    QFile::link(dir.filePath("src/sub/b.txt"), dir.filePath("src/into-sub"));
    QFile::link(dir.filePath("outside.txt"), dir.filePath("src/out"));
    return dir.filePath("src");
}

void TestFileSystem::copyTreeWithLinks()
{
    QTemporaryDir dir;
    const QString source = makeTree(dir.path());
    // Two levels below a folder that does not exist yet, so copy must create the missing parents.
    const QDir target(dir.filePath("copy/deep"));
    // Relative links keep their own text, so they lead into the copy wherever they lead.
    QVERIFY(QFile::link("../a.txt", QDir(source).filePath("sub/up")));
    // ".." from sub, which in the copy has to resolve to the copy's root.
    QVERIFY(QFile::link("..", QDir(source).filePath("sub/parent")));

    QVERIFY(FileSystem::copy(source, target.path()));

    QCOMPARE(readFile(target.filePath("a.txt")), QByteArray("alpha"));
    QCOMPARE(QFile::permissions(target.filePath("a.txt")),
             QFile::permissions(QDir(source).filePath("a.txt")));
    QCOMPARE(readFile(target.filePath(".hidden")), QByteArray("hidden"));
    QCOMPARE(readFile(target.filePath("sub/b.txt")), QByteArray("beta"));

    // Links into the copied tree now point into the copy; the outside link stays absolute.
    const QFileInfo same(target.filePath("same"));
    QVERIFY(same.isSymLink());
    // The absolute link into the source tree has been rewritten to the matching path in the copy.
    QCOMPARE(same.symLinkTarget(), target.filePath("a.txt"));
    const QFileInfo intoSub(target.filePath("into-sub"));
    QVERIFY(intoSub.isSymLink());
    QCOMPARE(intoSub.symLinkTarget(), target.filePath("sub/b.txt"));
    const QFileInfo out(target.filePath("out"));
    QVERIFY(out.isSymLink());
    // A link leading outside the copied tree keeps its absolute target.
    QCOMPARE(out.symLinkTarget(), dir.filePath("outside.txt"));

    // With the source gone, the relative links can only resolve if they lead into the copy.
    QVERIFY(QDir(source).removeRecursively());
    QCOMPARE(QFile::symLinkTarget(target.filePath("sub/up")), target.filePath("a.txt"));
    QCOMPARE(readFile(target.filePath("sub/up")), QByteArray("alpha"));
    QCOMPARE(QFile::symLinkTarget(target.filePath("sub/parent")), target.path());

    // A source that does not exist makes copy return false.
    QVERIFY(!FileSystem::copy(dir.filePath("missing"), dir.filePath("other")));
}

// The existing target file is left readable by its owner only. Without overwrite, copy fails and
// the old content stays; with overwrite, the file is replaced anyway.
void TestFileSystem::copyOntoExisting()
{
    QTemporaryDir dir;
    const QString source = makeTree(dir.path());
    const QDir target(dir.filePath("target"));
    writeFile(target.filePath("a.txt"), "old");
    QFile::setPermissions(target.filePath("a.txt"), QFileDevice::ReadOwner);

    QVERIFY(!FileSystem::copy(source, target.path(), false));
    QCOMPARE(readFile(target.filePath("a.txt")), QByteArray("old"));

    QVERIFY(FileSystem::copy(source, target.path(), true));
    QCOMPARE(readFile(target.filePath("a.txt")), QByteArray("alpha"));
    QCOMPARE(readFile(target.filePath("sub/b.txt")), QByteArray("beta"));
    QVERIFY(QFileInfo(target.filePath("same")).isSymLink());

    // A second overwrite replaces the links themselves, not the files they point to.
    QVERIFY(FileSystem::copy(source, target.path(), true));
    // outside.txt would have been overwritten had the second copy written through the out link
    // already in the target.
    QCOMPARE(readFile(dir.filePath("outside.txt")), QByteArray("outside"));
}

// With recursion off, the files directly in src are copied, hidden ones included, and no sub
// folder is made.
void TestFileSystem::copyNonRecursive()
{
    QTemporaryDir dir;
    const QString source = makeTree(dir.path());
    const QDir target(dir.filePath("flat"));
    QVERIFY(FileSystem::copy(source, target.path(), false, false));
    QVERIFY(QFileInfo::exists(target.filePath("a.txt")));
    QVERIFY(QFileInfo::exists(target.filePath(".hidden")));
    QVERIFY(!QFileInfo::exists(target.filePath("sub")));
}

// Rows: contentOnly keeps src itself, and without recursion only direct entries go, leaving sub
// and its file. When src itself must also go, that fails because it is not empty, so remove
// returns false. The links are gone in every row while outside.txt survives, so links are removed
// without following them.
void TestFileSystem::removeModes_data()
{
    QTest::addColumn<bool>("contentOnly");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("everything") << false << true << true << QStringList();
    QTest::newRow("content") << true << true << true << QStringList{"src"};
    QTest::newRow("direct files only") << true << false << true
                                       << QStringList{"src", "src/sub", "src/sub/b.txt"};
    QTest::newRow("not recursive keeps sub-folder") << false << false << false
                                                    << QStringList{"src", "src/sub", "src/sub/b.txt"};
}

void TestFileSystem::removeModes()
{
    QFETCH(bool, contentOnly);
    QFETCH(bool, recursive);
    QFETCH(bool, result);
    QFETCH(QStringList, left);

    QTemporaryDir dir;
    const QString source = makeTree(dir.path());
    QCOMPARE(FileSystem::remove(source, contentOnly, recursive), result);

    QStringList found;
    // Hidden lists .hidden, and System lists broken symlinks, so leftovers of either kind would
    // still show up in found.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir.path()).relativeFilePath(it.next());
    // outside.txt lies outside src; it is taken out of the listing here and checked by content
    // below.
    found.removeAll("outside.txt");
    found.sort();
    QCOMPARE(found, left);
    QCOMPARE(readFile(dir.filePath("outside.txt")), QByteArray("outside"));
}

// Removing a symlink to a folder deletes only the link and leaves the folder and its file; a
// second remove on the vanished link returns false.
void TestFileSystem::removeLinkKeepsTarget()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("real/file.txt"));
    QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("link")));
    QVERIFY(FileSystem::remove(dir.filePath("link")));
    QVERIFY(!QFileInfo(dir.filePath("link")).isSymLink());
    QVERIFY(QFileInfo::exists(dir.filePath("real/file.txt")));
    QVERIFY(!FileSystem::remove(dir.filePath("link")));
}

// expected is relative to the temporary dir, and empty means no URL. Showing a file reveals its
// folder, showing a folder opens it, open passes the file itself, and missing paths send nothing.
void TestFileSystem::showAndOpen_data()
{
    QTest::addColumn<bool>("show");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("show file reveals its folder") << true << "folder/file.txt" << "folder";
    QTest::newRow("show folder opens it") << true << "folder" << "folder";
    QTest::newRow("show missing does nothing") << true << "missing.txt" << "";
    QTest::newRow("open file") << false << "folder/file.txt" << "folder/file.txt";
    QTest::newRow("open missing does nothing") << false << "missing.txt" << "";
}

void TestFileSystem::showAndOpen()
{
    QFETCH(bool, show);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    writeFile(dir.filePath("folder/file.txt"));
    UrlRecorder recorder;
    // Unset right after the call, while the local recorder still exists, so the handler never
    // points at a destroyed object and the next row starts clean.
    QDesktopServices::setUrlHandler("file", &recorder, "handle");
    if (show)
        FileSystem::show(dir.filePath(path));
    else
        FileSystem::open(dir.filePath(path));
    QDesktopServices::unsetUrlHandler("file");

    // An empty list when nothing may be sent, otherwise the single local-file URL of expected.
    const QList<QUrl> want = expected.isEmpty() ? QList<QUrl>()
                                                : QList<QUrl>{QUrl::fromLocalFile(dir.filePath(expected))};
    QCOMPARE(recorder.urls, want);
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
