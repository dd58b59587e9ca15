/*
 * Tests the settings view model against real QSettings storage under a test organisation and
 * application name, with a new software-update manager for each Settings object. initTestCase
 * fixes the music folder through an XDG user-dirs file in the test home. init clears the stored
 * settings before each test, so each case starts from a first start unless it writes keys itself.
 * The cases check what loading stores, how stored and typed paths are normalised or refused, how
 * format and quality rows round-trip, and how the beta access switch follows the manager.
 */
#include "application/settings.h"

#include "application/outputsettings.h"

#include "gui/listmodelwithindex.h"
#include "http/http_application_context.h"
#include "softwareupdate/manager.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using ViewModel::OutputSettings;
using ViewModel::Settings;

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void firstStartWritesDefaults();
    void laterStartLeavesTheFileAlone();
    void oldOutputPathMigrates();
    void storedPath_data();
    void storedPath();
    void typedPath_data();
    void typedPath();
    void samePathIsWrittenAgain();
    void qualityChoiceIsStoredAndAnswered();
    void invalidStoredIndexFallsBack();
    void storedBetaReachesManagerSilently();
    void betaSwitchReachesManager();
    void unchangedBetaWritesNothing();

private:
    QSharedPointer<SoftwareUpdate::Manager> makeManager();

    // Built once per run and passed by reference to every manager, so it must outlive all of them.
    std::unique_ptr<vantel::http::HttpApplicationContext> mContext;
    // Expected default output folder: the XDG music folder with the application name appended.
    QString mMusic;
};

void TestSettings::initTestCase()
{
    // These names set where QSettings keeps its file and supply the folder name that ends mMusic.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SettingsViewModel"));
    mContext = std::make_unique<vantel::http::HttpApplicationContext>();

    // The isolated HOME gets its own music folder through the XDG user dirs, so the test
    // shows the folder comes from there and not from a fixed name.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    QVERIFY(QDir().mkpath(config));
    QFile dirs(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // $HOME is written literally and expanded when the file is read, so the music folder resolves
    // to Tunes under the test home.
    dirs.write("XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    dirs.close();
    mMusic = QDir::homePath() + QStringLiteral("/Tunes/SettingsViewModel");
}

void TestSettings::init()
{
    // Removes every stored key, as on a first start.
    QSettings().clear();
}

QSharedPointer<SoftwareUpdate::Manager> TestSettings::makeManager()
{
    // Each call gives a separate manager, so a test's beta flag never carries over to another
    // Settings object.
    return QSharedPointer<SoftwareUpdate::Manager>::create(
        "quillsonvex", "Quill Sonvex", "1.0", "https://127.0.0.1:1/appcast.xml", *mContext,
        nullptr);
}

void TestSettings::firstStartWritesDefaults()
{
    // musicFolder is static and computed, so it gives the default before any Settings exists.
    QCOMPARE(Settings::musicFolder(), mMusic);
    Settings settings(makeManager());

    QCOMPARE(settings.path(), mMusic);
    QSettings stored;
    QCOMPARE(stored.value("Settings/path").toString(), mMusic);
    // Defaults are stored as the index string 0, the first row of each list; the beta key stays
    // unset and reads as off.
    QCOMPARE(stored.value("Settings/format").toString(), QStringLiteral("0"));
    QCOMPARE(stored.value("Settings/quality").toString(), QStringLiteral("0"));
    QVERIFY(!stored.contains("Settings/betaAccessEnabled"));
    QVERIFY(!settings.betaAccessEnabled());
    QVERIFY(!QFileInfo::exists(mMusic)); // named, not created

    const OutputSettings output = settings.outputSettings();
    QCOMPARE(output.path, mMusic);
    QCOMPARE(output.format, Settings::MP3Format);
    QCOMPARE(output.quality, Settings::OriginalQuality);
}

// Loading writes back only what differs: with the keys in place the settings file is not
// replaced (a write makes a new file under the old name).
void TestSettings::laterStartLeavesTheFileAlone()
{
    { Settings first(makeManager()); }
    // The path is encoded for the system stat call; the inode is compared because a replaced file
    // gets a new one, however quickly the write follows.
    const QByteArray file = QFile::encodeName(QSettings().fileName());
    struct stat before {};
    QCOMPARE(::stat(file.constData(), &before), 0);

    Settings again(makeManager());
    QCOMPARE(again.path(), mMusic);
    struct stat after {};
    QCOMPARE(::stat(file.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);

    // A stored value that differs from what loading settles on is still written back.
    QSettings().setValue("Settings/path", "rel/x");
    Settings fixed(makeManager());
    // rel/x is relative, so loading settles on the music folder and writes it over the stored
    // value.
    QCOMPARE(QSettings().value("Settings/path").toString(), mMusic);
}

void TestSettings::oldOutputPathMigrates()
{
    // Only the old key exists here; loading copies its value into the new key.
    QSettings().setValue("Download/outputPath", "/srv/old-output");
    Settings settings(makeManager());

    QCOMPARE(settings.path(), QStringLiteral("/srv/old-output"));
    QCOMPARE(QSettings().value("Settings/path").toString(), QStringLiteral("/srv/old-output"));
    // The old key is only read.
    QCOMPARE(QSettings().value("Download/outputPath").toString(),
             QStringLiteral("/srv/old-output"));

    // Once the new key exists, it wins over the old one.
    QSettings().setValue("Settings/path", "/srv/new-output");
    Settings again(makeManager());
    QCOMPARE(again.path(), QStringLiteral("/srv/new-output"));
}

void TestSettings::storedPath_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected"); // "<music>" and "<home>" are replaced

    QTest::newRow("empty gives the music folder") << "" << "<music>";
    QTest::newRow("tilde expands") << "~/x" << "<home>/x";
    QTest::newRow("absolute is cleaned") << "/srv/a/../b/" << "/srv/b";
    QTest::newRow("relative gives the music folder") << "rel/x" << "<music>";
    // ~other is not under home, so it falls back like any relative path.
    QTest::newRow("tilde name is relative") << "~other/x" << "<music>";
}

void TestSettings::storedPath()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // The placeholders are filled in at run time because home and the music folder depend on the
    // test environment.
    expected.replace("<music>", mMusic).replace("<home>", QDir::homePath());

    QSettings().setValue("Settings/path", stored);
    Settings settings(makeManager());
    QCOMPARE(settings.path(), expected);
    // Loading writes the normalised value back, so storage matches path() afterwards.
    QCOMPARE(QSettings().value("Settings/path").toString(), expected);
}

void TestSettings::typedPath_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("emitted");

    QTest::newRow("empty gives the music folder") << "" << "<music>" << true;
    QTest::newRow("tilde alone is home") << "~" << "<home>" << true;
    QTest::newRow("tilde expands") << "~/x" << "<home>/x" << true;
    QTest::newRow("absolute") << "/srv/music" << "/srv/music" << true;
    // A refused text keeps the previous path and emits pathRefused with that text and no
    // pathChanged.
    QTest::newRow("relative is refused") << "rel/x" << "/srv/start" << false;
    // A single dot counts as relative too.
    QTest::newRow("dot is refused") << "." << "/srv/start" << false;
}

void TestSettings::typedPath()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(bool, emitted);
    expected.replace("<music>", mMusic).replace("<home>", QDir::homePath());

    // Starts from a known absolute path so a refusal can be told apart from a reset to the music
    // folder.
    QSettings().setValue("Settings/path", "/srv/start");
    Settings settings(makeManager());
    QCOMPARE(settings.path(), QStringLiteral("/srv/start"));

    QSignalSpy changed(&settings, &Settings::pathChanged);
    QSignalSpy refused(&settings, &Settings::pathRefused);
    settings.setPath(typed);
    QCOMPARE(settings.path(), expected);
    QCOMPARE(changed.count(), emitted ? 1 : 0);
    // The view says why the text went; a kept one is not refused.
    QCOMPARE(refused.count(), emitted ? 0 : 1);
    if (!emitted)
        QCOMPARE(refused.first().first().toString(), typed);
    // Storage and outputSettings follow path() in every row, refused or not.
    QCOMPARE(QSettings().value("Settings/path").toString(), expected);
    QCOMPARE(settings.outputSettings().path, expected);
}

void TestSettings::samePathIsWrittenAgain()
{
    Settings settings(makeManager());
    settings.setPath("/srv/music");
    // Removing the key behind the object's back shows that setPath writes and signals even when
    // the value equals the one already held.
    QSettings().remove("Settings/path");

    QSignalSpy changed(&settings, &Settings::pathChanged);
    settings.setPath("/srv/music");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QSettings().value("Settings/path").toString(), QStringLiteral("/srv/music"));
}

void TestSettings::qualityChoiceIsStoredAndAnswered()
{
    Settings settings(makeManager());
    // Row 3 of the quality list is the low choice, whose label pairs the name with its rate.
    QCOMPARE(settings.qualityList()->list().value(3), QStringLiteral("Low \u00B7 128 kbps"));
    QCOMPARE(settings.formatList()->list(), (QStringList{"MP3", "M4A", "OGG"}));

    QSignalSpy quality(&settings, &Settings::qualityChanged);
    QSignalSpy format(&settings, &Settings::formatChanged);
    // Choices go through the list models' indices; each change emits its own signal once and is
    // stored as the row number in text.
    settings.qualityList()->setIndex(3);
    settings.formatList()->setIndex(2);

    QCOMPARE(quality.count(), 1);
    QCOMPARE(format.count(), 1);
    QCOMPARE(QSettings().value("Settings/quality").toString(), QStringLiteral("3"));
    QCOMPARE(QSettings().value("Settings/format").toString(), QStringLiteral("2"));
    QCOMPARE(settings.quality(), Settings::LowQuality);
    QCOMPARE(settings.format(), Settings::OGGFormat);
    QCOMPARE(settings.outputSettings().quality, Settings::LowQuality);

    // The next start takes the stored rows.
    Settings again(makeManager());
    QCOMPARE(again.quality(), Settings::LowQuality);
    QCOMPARE(again.format(), Settings::OGGFormat);
}

void TestSettings::invalidStoredIndexFallsBack()
{
    // 7 lies past the three format rows, and many is not a number.
    QSettings().setValue("Settings/format", "7");
    QSettings().setValue("Settings/quality", "many");
    Settings settings(makeManager());

    // An out-of-range index leaves the list unselected at -1, while format() still answers MP3.
    QCOMPARE(settings.formatList()->index(), -1);
    QCOMPARE(settings.format(), Settings::MP3Format);
    // Not a number reads as 0, a valid row.
    QCOMPARE(settings.qualityList()->index(), 0);
    QCOMPARE(settings.quality(), Settings::OriginalQuality);
}

void TestSettings::storedBetaReachesManagerSilently()
{
    QSettings().setValue("Settings/betaAccessEnabled", true);
    const auto manager = makeManager();
    QSignalSpy managerChanged(manager.data(), &SoftwareUpdate::Manager::betaAccessEnabledChanged);

    Settings settings(manager);
    QVERIFY(manager->betaAccessEnabled());
    QVERIFY(settings.betaAccessEnabled());
    // The manager reports exactly one change while loading applies the stored flag to it.
    QCOMPARE(managerChanged.count(), 1);
}

void TestSettings::betaSwitchReachesManager()
{
    const auto manager = makeManager();
    Settings settings(manager);
    QSignalSpy changed(&settings, &Settings::betaAccessEnabledChanged);

    // Each switch reaches the manager, is signalled once and is stored as a boolean.
    settings.setBetaAccessEnabled(true);
    QVERIFY(manager->betaAccessEnabled());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QSettings().value("Settings/betaAccessEnabled"), QVariant(true));

    settings.setBetaAccessEnabled(false);
    QVERIFY(!manager->betaAccessEnabled());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(QSettings().value("Settings/betaAccessEnabled"), QVariant(false));
}

void TestSettings::unchangedBetaWritesNothing()
{
    const auto manager = makeManager();
    Settings settings(manager);
    // The manager is switched directly, so Settings already agrees when it is asked for the same
    // value.
    manager->setBetaAccessEnabled(true);
    QSignalSpy changed(&settings, &Settings::betaAccessEnabledChanged);

    // An unchanged value emits nothing and leaves the key unset.
    settings.setBetaAccessEnabled(true);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QSettings().contains("Settings/betaAccessEnabled"));

    // Without a manager there is no switch to move.
    Settings alone(nullptr);
    // With a null manager the setter has no effect: the getter stays false and nothing is stored.
    alone.setBetaAccessEnabled(true);
    QVERIFY(!alone.betaAccessEnabled());
    QVERIFY(!QSettings().contains("Settings/betaAccessEnabled"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
