/*
 * Qt Test cases for UrlParams and for replacing the installed Links object. The addParams case is
 * table-driven: each row gives a URL, an option mask, a language and the exact expected text, and
 * runs with the config directory pointed at a temporary folder holding a "fedora-release" file,
 * which the row expecting os=fedora relies on. The other cases cover percent-encoding of awkward
 * values, the package choice made from a "portable" folder beside the executable, and how create
 * and Links::setInstance replace and destroy the previous object. cleanup runs after every case so
 * no case sees another's config directory or installed Links.
 */
#include "feedback/urlparams.h"

#include "base/platform.h"
#include "feedback/links.h"
#include "feedbacktesting.h"

#include <QtTest>

using Feedback::Links;
using Feedback::UrlParams;

namespace {

// Counts destructions, and remembers what was installed while it died.
class CountedLinks : public FeedbackTesting::TestLinks
{
public:
    // Both pointers must outlive this object, because the destructor writes through them.
    explicit CountedLinks(int *destroyed, Links **installedAtDeath)
        : mDestroyed(destroyed)
        , mInstalledAtDeath(installedAtDeath)
    {
    }
    ~CountedLinks() override
    {
        // Records which Links was installed at the moment of destruction, so the test can tell
        // whether replacement installs before or after destroying.
        ++*mDestroyed;
        *mInstalledAtDeath = Links::instance();
    }

private:
    int *mDestroyed;
    Links **mInstalledAtDeath;
};

} // namespace

class TestUrlParams : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void addParams_data();
    void addParams();
    void valuesAreEncoded();
    void packageFollowsPortableBesideExecutable();
    void createReplacesInstance();
    void secondLinksDestroysFirst();
};

// Resets the shared state after each case; secondLinksDestroysFirst starts by checking that no
// Links is installed.
void TestUrlParams::cleanup()
{
    Base::Platform::setConfigDirectory(QStringLiteral("/etc"));
    Links::setInstance(nullptr);
}

void TestUrlParams::addParams_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    const QString store = QStringLiteral("https://127.0.0.1/store");
    // Mask 3, the same set that the one-argument addParams uses.
    const int standard = UrlParams::SourceOption | UrlParams::LocaleOption;

    QTest::newRow("no query") << store << standard << "de"
                              << store + "?source=sonvex&redirect-locale=de";
    // An existing "source" key suppresses the added one, but the locale is still appended.
    QTest::newRow("source= present") << store + "?source=mail" << standard << "de"
                                     << store + "?source=mail&redirect-locale=de";
    // Keys are matched whole, so "resource" does not count as "source".
    QTest::newRow("source= in another key")
        << store + "?resource=x" << standard << "de"
        << store + "?resource=x&source=sonvex&redirect-locale=de";
    // Once the query is rebuilt, the "=" inside the existing value comes back as %3D.
    QTest::newRow("source= as a value") << store + "?from=source=x" << standard << "de"
                                        << store + "?from=source%3Dx&source=sonvex&redirect-locale=de";
    // The key check is case-sensitive, so "Source" does not block "source".
    QTest::newRow("Source= in capitals") << store + "?Source=x" << standard << "de"
                                         << store + "?Source=x&source=sonvex&redirect-locale=de";
    // "en" is never sent, because addParams skips it by exact comparison.
    QTest::newRow("en sends no locale") << store << standard << "en" << store + "?source=sonvex";
    // "EN" differs from "en" in that case-sensitive comparison, so it is sent.
    QTest::newRow("EN is sent") << store << standard << "EN"
                                << store + "?source=sonvex&redirect-locale=EN";
    // "en_US" is not in localesWithRegion, so it is cut to "en" and then dropped.
    QTest::newRow("en_US cut to en") << store << standard << "en_US" << store + "?source=sonvex";
    QTest::newRow("pt-br whole") << store << standard << "pt-br"
                                 << store + "?source=sonvex&redirect-locale=pt-br";
    // The list check ignores case, and the code keeps its original capitals.
    QTest::newRow("PT-BR whole in capitals") << store << standard << "PT-BR"
                                             << store + "?source=sonvex&redirect-locale=PT-BR";
    // The underscore form does not match "pt-br", so left(2) gives "pt".
    QTest::newRow("pt_BR is not in the list") << store << standard << "pt_BR"
                                              << store + "?source=sonvex&redirect-locale=pt";
    QTest::newRow("zh_HK cut to zh") << store << standard << "zh-hk"
                                     << store + "?source=sonvex&redirect-locale=zh";
    // A code shorter than two characters is kept whole by left(2).
    QTest::newRow("C") << store << standard << "C" << store + "?source=sonvex&redirect-locale=C";
    QTest::newRow("existing query") << store + "?a=1&b=2" << standard << "de"
                                    << store + "?a=1&b=2&source=sonvex&redirect-locale=de";
    QTest::newRow("fragment stays last")
        << "https://127.0.0.1/help#top" << standard << "de"
        << "https://127.0.0.1/help?source=sonvex&redirect-locale=de#top";
    QTest::newRow("query and fragment")
        << "https://127.0.0.1/help?a=1#top" << standard << "de"
        << "https://127.0.0.1/help?a=1&source=sonvex&redirect-locale=de#top";
    // With no option set, nothing is added, so even malformed text is returned unparsed.
    QTest::newRow("options 0 leave the text alone") << "https://127.0.0.1/a b#x?" << 0 << "de"
                                                    << "https://127.0.0.1/a b#x?";
    // Source is already present and "en" is skipped, so no item is added and the text is returned
    // as given.
    QTest::newRow("en with source present adds nothing")
        << store + "?source=x" << standard << "en" << store + "?source=x";
    QTest::newRow("locale alone") << store << int(UrlParams::LocaleOption) << "fr"
                                  << store + "?redirect-locale=fr";
    // Expects x64, so this row assumes the platform reports X64.
    QTest::newRow("system facts and download")
        << store
        << int(UrlParams::OsOption | UrlParams::ArchitectureOption | UrlParams::DownloadOption)
        << "de" << store + "?os=fedora&architecture=x64&download=true";
}

void TestUrlParams::addParams()
{
    QFETCH(QString, url);
    QFETCH(int, options);
    QFETCH(QString, language);
    QFETCH(QString, expected);

    // The empty file is created by opening it for writing; the directory is removed at the end of
    // each row.
    QTemporaryDir etc;
    QVERIFY(QFile(etc.filePath("fedora-release")).open(QIODevice::WriteOnly));
    Base::Platform::setConfigDirectory(etc.path());

    const UrlParams params(QStringLiteral("sonvex"), language);
    QCOMPARE(params.addParams(url, UrlParams::Options(options)), expected);
}

void TestUrlParams::valuesAreEncoded()
{
    // Holds every character that could split a key, end the query or be read as a space or escape
    // if it were left unencoded.
    const QString source = QStringLiteral("a&b=c#d e+f%");
    const UrlParams params(source, QStringLiteral("de"));
    const QUrl result(params.addParams(QStringLiteral("https://127.0.0.1/store?x=1#top")));

    const QUrlQuery query(result);
    // Three items: x, source and redirect-locale=de.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 3);
    QCOMPARE(query.queryItemValue(QStringLiteral("source"), QUrl::FullyDecoded), source);
    QCOMPARE(result.fragment(), QStringLiteral("top"));
}

void TestUrlParams::packageFollowsPortableBesideExecutable()
{
    const UrlParams params(QStringLiteral("sonvex"), QStringLiteral("en"));
    const QString url = QStringLiteral("https://127.0.0.1/download");
    const QDir beside(QCoreApplication::applicationDirPath());
    // Clears a folder possibly left by an earlier run; rmdir simply fails if it is absent.
    beside.rmdir(QStringLiteral("portable"));

    // A "portable" entry in the working folder is someone else's.
    QTemporaryDir work;
    // The working folder is restored before comparing, so a mismatch cannot leave later cases in
    // the temporary folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("portable")));
    QVERIFY(QDir::setCurrent(work.path()));
    const QString fromWorkFolder = params.addParams(url, UrlParams::PackageOption);
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(fromWorkFolder, url + "?package=installer");

    // Only the folder beside the executable counts; it is removed again before the result is
    // compared.
    QVERIFY(beside.mkdir(QStringLiteral("portable")));
    const QString portable = params.addParams(url, UrlParams::PackageOption);
    QVERIFY(beside.rmdir(QStringLiteral("portable")));
    QCOMPARE(portable, url + "?package=portable");
    // The check runs on every call, so removing the folder switches back to installer.
    QCOMPARE(params.addParams(url, UrlParams::PackageOption), url + "?package=installer");
}

void TestUrlParams::createReplacesInstance()
{
    UrlParams::create(QStringLiteral("sonvex"), QStringLiteral("de"));
    // QPointer becomes null when the object is destroyed, which lets the test see that create
    // destroyed it.
    QPointer<UrlParams> first = UrlParams::instance();
    QVERIFY(first);

    UrlParams::create(QStringLiteral("other"), QStringLiteral("fr"));
    QVERIFY(!first);
    QCOMPARE(UrlParams::instance()->addParams(QStringLiteral("https://127.0.0.1/")),
             QStringLiteral("https://127.0.0.1/?source=other&redirect-locale=fr"));
}

void TestUrlParams::secondLinksDestroysFirst()
{
    QCOMPARE(Links::instance(), nullptr);

    int destroyed = 0;
    Links *installedAtDeath = nullptr;
    auto first = std::make_unique<CountedLinks>(&destroyed, &installedAtDeath);
    Links *firstAddress = first.get();
    Links::setInstance(std::move(first));
    // setInstance took ownership, leaving the moved-from pointer null.
    QVERIFY(!first);
    QCOMPARE(Links::instance(), firstAddress);

    auto second = std::make_unique<FeedbackTesting::TestLinks>();
    Links *secondAddress = second.get();
    Links::setInstance(std::move(second));
    QCOMPARE(destroyed, 1);
    // The old object saw the new one already installed while dying, so replacement installs first
    // and destroys afterwards.
    QCOMPARE(installedAtDeath, secondAddress);
    QCOMPARE(Links::instance(), secondAddress);
}

QTEST_GUILESS_MAIN(TestUrlParams)
#include "tst_urlparams.moc"
