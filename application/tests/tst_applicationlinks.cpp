/*
 * Tests ApplicationLinks. Quill::ApplicationLinks::instance is found only when the installed
 * Feedback::Links object is an ApplicationLinks. Opened addresses carry "source" and
 * "redirect-locale" parameters that depend on language and link. A settings key overrides a
 * built-in fetched address. The social-link icon bundle can be registered, removed and registered
 * again. The getters table lets data-driven rows choose an address by name. cleanup clears the
 * links instance and the settings, so each test starts with neither.
 */
#include "application/applicationlinks.h"

#include "application/quill/familyqml.h"
#include "assets/assets.h"
#include "feedback/urlparams.h"
#include "feedbacktesting.h"

#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QUrlQuery>
#include <QtTest>

#include <functional>
#include <memory>

using QuillSonvex::ApplicationLinks;

namespace {

using Getter = std::function<QString(const ApplicationLinks &)>;

// Built once as a function-local static and returned by reference. An unknown name gives an empty
// std::function, and calling that throws.
const QMap<QString, Getter> &getters()
{
    static const QMap<QString, Getter> table{
        {QStringLiteral("site"), [](const ApplicationLinks &l) { return l.siteUrl(); }},
        {QStringLiteral("store"), [](const ApplicationLinks &l) { return l.storeUrl(); }},
        {QStringLiteral("help"), [](const ApplicationLinks &l) { return l.helpCenterUrl(); }},
        {QStringLiteral("thanks"), [](const ApplicationLinks &l) { return l.thanksPageUrl(); }},
        {QStringLiteral("feedback"), [](const ApplicationLinks &l) { return l.feedbackUrl(); }},
        {QStringLiteral("tutorial"), [](const ApplicationLinks &l) { return l.videoTutorialUrl(); }},
        {QStringLiteral("plain site"), [](const ApplicationLinks &l) { return l.plainSiteUrl(); }},
        {QStringLiteral("facebook"), [](const ApplicationLinks &l) { return l.facebookUrl(); }},
        {QStringLiteral("appcast"), [](const ApplicationLinks &l) { return l.appcastUrl(); }},
        {QStringLiteral("messages"), [](const ApplicationLinks &l) { return l.messagesUrl(); }},
        {QStringLiteral("ads"), [](const ApplicationLinks &l) { return l.advertisementUrl(); }},
        {QStringLiteral("crash"), [](const ApplicationLinks &l) { return l.crashReportUrl(); }},
        {QStringLiteral("donation"), [](const ApplicationLinks &l) { return l.donationUrl(); }},
    };
    return table;
}

// A links object that is not of the family.
class ForeignLinks : public FeedbackTesting::TestLinks
{
};

} // namespace

class TestApplicationLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void instanceOnlyForFamilyLinks();
    // Before any parameters object exists: keep it first.
    void trackedWithoutParametersObject();
    void openedAddressCarriesParameters_data();
    void openedAddressCarriesParameters();
    void settingOverridesFetchedAddress_data();
    void settingOverridesFetchedAddress();
    void socialLinkIconsComeAndGoWithTheirBundle();
};

void TestApplicationLinks::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("ApplicationLinks"));
    // ApplicationLinks reads override keys from QSettings, so settings left over from an earlier
    // run are removed before any test.
    QSettings().clear();
}

void TestApplicationLinks::cleanup()
{
    // Removing the instance lets each test rely on starting without one, as
    // instanceOnlyForFamilyLinks checks first.
    Feedback::Links::setInstance(nullptr);
    QSettings().clear();
}

void TestApplicationLinks::instanceOnlyForFamilyLinks()
{
    // With a foreign Links installed the generic instance exists but the family lookup gives null.
    // Installing an ApplicationLinks makes both lookups return the same object.
    QVERIFY(!Quill::ApplicationLinks::instance());
    Feedback::Links::setInstance(std::make_unique<ForeignLinks>());
    QVERIFY(Feedback::Links::instance());
    QVERIFY(!Quill::ApplicationLinks::instance());
    Feedback::Links::setInstance(std::make_unique<ApplicationLinks>());
    QCOMPARE(Quill::ApplicationLinks::instance(), Feedback::Links::instance());
}

void TestApplicationLinks::openedAddressCarriesParameters_data()
{
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("locale");

    // English rows expect no redirect-locale and German rows expect "de". The plain site, Facebook
    // and donation links expect no source either, so they carry no parameters at all.
    QTest::newRow("site, English") << "site" << "en" << "sonvex" << "";
    QTest::newRow("site, German") << "site" << "de" << "sonvex" << "de";
    QTest::newRow("store, German") << "store" << "de" << "sonvex" << "de";
    QTest::newRow("help, German") << "help" << "de" << "sonvex" << "de";
    QTest::newRow("thanks, English") << "thanks" << "en" << "sonvex" << "";
    QTest::newRow("feedback, German") << "feedback" << "de" << "sonvex" << "de";
    QTest::newRow("tutorial, German") << "tutorial" << "de" << "sonvex" << "de";
    QTest::newRow("plain site, German") << "plain site" << "de" << "" << "";
    QTest::newRow("facebook, German") << "facebook" << "de" << "" << "";
    QTest::newRow("donation, German") << "donation" << "de" << "" << "";
}

void TestApplicationLinks::openedAddressCarriesParameters()
{
    QFETCH(QString, getter);
    QFETCH(QString, language);
    QFETCH(QString, source);
    QFETCH(QString, locale);

    // Makes the parameters object that every opened address draws its source and language from;
    // this test never removes it.
    Feedback::UrlParams::create(QStringLiteral("sonvex"), language);
    Feedback::Links::setInstance(std::make_unique<ApplicationLinks>());
    FeedbackTesting::PageCatcher catcher;
    const auto *links = static_cast<ApplicationLinks *>(Quill::ApplicationLinks::instance());
    // Opening is expected to succeed, and the catcher records the page that was opened.
    QVERIFY(QDesktopServices::openUrl(QUrl(getters().value(getter)(*links), QUrl::TolerantMode)));

    QCOMPARE(catcher.pages.size(), 1);
    const QUrl page = catcher.pages.first();
    // The host must end in ".example". The full address is printed on failure.
    QVERIFY2(page.host().endsWith(QLatin1String(".example")), qPrintable(page.toString()));
    const QUrlQuery query(page);
    QCOMPARE(query.queryItemValue(QStringLiteral("source")), source);
    QCOMPARE(query.queryItemValue(QStringLiteral("redirect-locale")), locale);
}

// Relies on running before openedAddressCarriesParameters, which creates the parameters object and
// never removes it.
void TestApplicationLinks::trackedWithoutParametersObject()
{
    // Start-up reads the crash addresses before it makes the parameters object.
    QVERIFY(!Feedback::UrlParams::instance());
    const ApplicationLinks links;
    // With no parameters object, the tracked site address equals the plain one, so no parameters
    // were added.
    QCOMPARE(links.siteUrl(), links.plainSiteUrl());
}

void TestApplicationLinks::settingOverridesFetchedAddress_data()
{
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("key");

    // Each row pairs an address getter with the settings key that overrides it.
    QTest::newRow("appcast") << "appcast" << ApplicationLinks::appcastKey;
    QTest::newRow("messages") << "messages" << ApplicationLinks::messagesKey;
    QTest::newRow("advertisement") << "ads" << ApplicationLinks::advertisementKey;
    QTest::newRow("crash upload") << "crash" << ApplicationLinks::crashReportKey;
}

void TestApplicationLinks::settingOverridesFetchedAddress()
{
    QFETCH(QString, getter);
    QFETCH(QString, key);

    const ApplicationLinks links;
    const Getter read = getters().value(getter);
    const QString builtIn = read(links);
    const QUrl builtInUrl(builtIn);
    // The built-in address must be https on a quillsoft.example host before any override is set.
    QCOMPARE(builtInUrl.scheme(), QStringLiteral("https"));
    QVERIFY2(builtInUrl.host().endsWith(QLatin1String("quillsoft.example")), qPrintable(builtIn));

    const QString local = QStringLiteral("http://127.0.0.1:8080/feed.xml");
    // Three cases in turn. A stored value is returned as given. A stored empty string is returned
    // as empty rather than falling back. Only removing the key brings back the built-in address.
    QSettings().setValue(key, local);
    QCOMPARE(read(links), local);
    QSettings().setValue(key, QString());
    QCOMPARE(read(links), QString());
    QSettings().remove(key);
    QCOMPARE(read(links), builtIn);
}

// The icons are a bundle apart from the other images: removing it takes them, and only them.
void TestApplicationLinks::socialLinkIconsComeAndGoWithTheirBundle()
{
    // Registers the main asset resources, which later supply the application logo that must
    // survive the icon bundle's removal.
    QuillSonvex::initAssetResources();
    const QStringList names{QStringLiteral("facebook"), QStringLiteral("globe"),
                            QStringLiteral("reddit"), QStringLiteral("twitter"),
                            QStringLiteral("youtube")};
    // True only if every icon exists at 16x16 and its "@2x" form at 32x32. A missing resource
    // loads as a null image, whose size fails the check.
    const auto iconsShown = [&names] {
        for (const QString &name : names) {
            const QString path = QStringLiteral(":/image/status-%1").arg(name);
            if (QImage(path + QStringLiteral(".png")).size() != QSize(16, 16)
                || QImage(path + QStringLiteral("@2x.png")).size() != QSize(32, 32))
                return false;
        }
        return true;
    };

    // Registered twice and then cleaned up once, the icons are still expected to be gone, so a
    // repeated registration does not leave them behind.
    Quill::ApplicationLinks::initResources();
    Quill::ApplicationLinks::initResources();
    QVERIFY(iconsShown());
    Quill::ApplicationLinks::cleanupResources();
    for (const QString &name : names) {
        QVERIFY2(!QFile::exists(QStringLiteral(":/image/status-%1.png").arg(name)), qPrintable(name));
        QVERIFY(!QFile::exists(QStringLiteral(":/image/status-%1@2x.png").arg(name)));
    }
    // The logo, from another bundle, must still be there after the icons are removed.
    QVERIFY(QFile::exists(QStringLiteral(":/image/application-logo.png")));

    // The family's QML set-up brings them back on each call.
    Quill::Qml::registerFamilyResources();
    // After the family's QML set-up, each icon is back at both sizes.
    QVERIFY(iconsShown());
}

QTEST_MAIN(TestApplicationLinks)
#include "tst_applicationlinks.moc"
