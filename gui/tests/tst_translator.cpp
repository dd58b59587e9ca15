/*
 * Checks Translator against catalogue folders from the build: which codes and native names it
 * lists, and how the asked code, the stored "locale" setting and the English fallback decide the
 * start-up language. It also covers how a pick in the list or a write from QML changes the
 * language, and how process-wide Translator and BaseTranslator instances replace each other.
 * init() clears the settings before every test. main() checks that both instances die with the
 * application object.
 */
#include "gui/translator.h"

#include "gui/listmodelwithindex.h"
#include "testlog.h"

#include <QLocale>
#include <QSettings>
#include <QtTest>

using Gui::Translator;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a change that never comes
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// The folder holding the test catalogue sets, one subfolder each, such as "full", "noenglish" and
// "empty".
const QString kCatalogues = QStringLiteral(SONVEX_CATALOGUE_DIR);

QString folder(const QString &name)
{
    return kCatalogues + QLatin1Char('/') + name;
}

// Untranslated, this is "Hello"; its result tells which catalogue is installed.
QString hello()
{
    return QCoreApplication::translate("Probe", "Hello");
}

QString storedLocale()
{
    // "<absent>" tells a missing key apart from a stored empty code.
    return QSettings().value("locale", "<absent>").toString();
}

// (code, name) pairs of the language list, which lists entry i for code i.
QList<QPair<QString, QString>> entries(const Translator &translator)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList codes = translator.languageCodes();
    const QStringList names = translator.languageModel()->list();
    // The codes drive the loop, so a name list shorter than the code list shows up as "<missing>".
    for (int i = 0; i < codes.size(); ++i)
        pairs.append({codes.at(i), names.value(i, "<missing>")});
    return pairs;
}

} // namespace

class TestTranslator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void findsTheCatalogues();
    void startsWithTheStoredLanguage();
    void startupLanguage_data();
    void startupLanguage();
    void noCataloguesOfferOnlyTheSystem();
    void pickInstallsAndRemembers();
    void noChoiceInTheListChangesNothing();
    void unknownCodeWrittenFromQmlFallsBackWithoutStoring();
    void processWideInstance();
    void baseTranslatorHasItsOwnInstance();
};

void TestTranslator::initTestCase()
{
    // QSettings() takes its storage place from these names. The log is set up so that TestLog can
    // read the start-up lines.
    QCoreApplication::setOrganizationName("VantelTest");
    QCoreApplication::setApplicationName("TranslatorTest");
    Base::Log::initialize({});
}

void TestTranslator::init()
{
    QSettings().clear();
}

void TestTranslator::findsTheCatalogues()
{
    const Translator translator("app", QString(), nullptr, folder("full"));

    // Code 0 is the empty "System" entry. The rest are found in the folder, so only the sorted set
    // is compared.
    QCOMPARE(translator.languageCodes().value(0), QString());
    QStringList codes = translator.languageCodes();
    codes.sort();
    QCOMPARE(codes, (QStringList{"", "de", "en", "pt_br"}));

    const auto pairs = entries(translator);
    QCOMPARE(pairs.value(0).second, QString("System"));
    for (const auto &[code, name] : pairs) {
        if (code == "de")
            QCOMPARE(name, QString("Deutsch"));
        if (code == "en")
            QCOMPARE(name, QString("English"));
        // pt_br is named by the locale database as the native language name plus the country, so
        // only the start is compared.
        if (code == "pt_br") // not in the product's own table
            QVERIFY2(name.startsWith(QLocale("pt_BR").nativeLanguageName()), qPrintable(name));
    }

    QStringList prefixes = translator.cataloguePrefixes();
    prefixes.sort();
    QCOMPARE(prefixes, (QStringList{"app", "qtbase"}));
}

void TestTranslator::startsWithTheStoredLanguage()
{
    QSettings().setValue("locale", "de");

    // An empty asked code makes the stored "de" the language. That installs its catalogue, sets
    // the default QLocale and selects its list entry.
    const Translator translator("app", QString(), nullptr, folder("full"));

    QCOMPARE(translator.currentLanguage(), QString("de"));
    QCOMPARE(hello(), QString("Hallo"));
    QCOMPARE(QLocale().language(), QLocale::German);
    QVERIFY(!TestLog::linesContaining("[app_Gui] [BaseTranslator] Using locale de").isEmpty());
    QCOMPARE(translator.languageModel()->index(), translator.languageCodes().indexOf("de"));
}

void TestTranslator::startupLanguage_data()
{
    QTest::addColumn<QString>("catalogues");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("storedAfter");

    // An asked code wins and is stored. An unknown asked or stored code falls back to "en" and
    // leaves the setting as it was. Without an English catalogue, an unknown code gives the system
    // language "" and untranslated text.
    QTest::newRow("asked code wins and is stored")
        << "full" << "de" << "pt_br" << "pt_br" << QString("Olá") << "pt_br";
    QTest::newRow("unknown code falls back to en, choice kept")
        << "full" << "de" << "xx" << "en" << "Hello (en)" << "de";
    QTest::newRow("unknown stored code falls back to en, left alone")
        << "full" << "xx" << "" << "en" << "Hello (en)" << "xx";
    QTest::newRow("unknown code without English is ignored")
        << "noenglish" << "de" << "xx" << "" << "Hello" << "de";
}

void TestTranslator::startupLanguage()
{
    QFETCH(QString, catalogues);
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, storedAfter);
    QSettings().setValue("locale", stored);

    const Translator translator("app", asked, nullptr, folder(catalogues));

    QCOMPARE(translator.currentLanguage(), language);
    QCOMPARE(hello(), text);
    QCOMPARE(storedLocale(), storedAfter);
}

void TestTranslator::noCataloguesOfferOnlyTheSystem()
{
    const Translator translator("app", "de", nullptr, folder("empty"));

    // With no catalogues, the list holds only the system entry, and the asked "de" installs
    // nothing.
    QCOMPARE(translator.languageCodes(), QStringList{QString()});
    QCOMPARE(translator.languageModel()->list(), QStringList{"System"});
    QCOMPARE(hello(), QString("Hello"));
}

void TestTranslator::pickInstallsAndRemembers()
{
    Translator translator("app", "de", nullptr, folder("full"));
    QSignalSpy changed(&translator, &Translator::languageChanged);
    // The constructor's setIndex reaches the translator through a queued connection. This lets
    // that echo of "de" pass before the pick.
    QCoreApplication::processEvents(); // the queued echo of the start-up index

    translator.languageModel()->setIndex(translator.languageCodes().indexOf("en"));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, EventTimeout);
    // A second event round must bring no further change, which rules out a loop between the list
    // and the language.
    QCoreApplication::processEvents();

    QCOMPARE(changed.count(), 1);
    QCOMPARE(translator.currentLanguage(), QString("en"));
    QCOMPARE(storedLocale(), QString("en"));
    QCOMPARE(hello(), QString("Hello (en)"));
}

void TestTranslator::noChoiceInTheListChangesNothing()
{
    Translator translator("app", "de", nullptr, folder("full"));
    QCoreApplication::processEvents();
    QSignalSpy changed(&translator, &Translator::languageChanged);

    // Index -1 lies outside the code list, so the pick is ignored.
    translator.languageModel()->setIndex(-1);
    QCoreApplication::processEvents();

    QCOMPARE(changed.count(), 0);
    QCOMPARE(translator.currentLanguage(), QString("de"));
    QCOMPARE(storedLocale(), QString("de"));
}

void TestTranslator::unknownCodeWrittenFromQmlFallsBackWithoutStoring()
{
    Translator translator("app", "de", nullptr, folder("full"));
    QSignalSpy changed(&translator, &Translator::languageChanged);

    // A property write changes the language at once, with no event round, unlike a list pick, and
    // the fallback is not stored.
    QVERIFY(translator.setProperty("currentLanguage", "xx"));

    QCOMPARE(translator.currentLanguage(), QString("en"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(storedLocale(), QString("de"));
}

void TestTranslator::processWideInstance()
{
    QVERIFY(!Translator::instance());
    QPointer<Translator> first = Translator::create("app", "de", folder("full"));
    QCOMPARE(Translator::instance(), first.data());

    // Creating again deletes the earlier instance, which the QPointer then sees as null.
    Translator *second = Translator::create("app", "en", folder("full"));

    QVERIFY(first.isNull());
    QCOMPARE(Translator::instance(), second);
    QCOMPARE(hello(), QString("Hello (en)"));
}

void TestTranslator::baseTranslatorHasItsOwnInstance()
{
    QVERIFY(!Gui::BaseTranslator::instance());
    Translator *const translator = Translator::create("app", "de", folder("full"));
    // BaseTranslator keeps an instance of its own, separate from Translator's, and create on the
    // base class makes a plain BaseTranslator.
    QPointer<Gui::BaseTranslator> first = Gui::BaseTranslator::create("app", "de", folder("full"));
    QCOMPARE(Gui::BaseTranslator::instance(), first.data());
    QVERIFY(!qobject_cast<Translator *>(first.data()));

    Gui::BaseTranslator *second = Gui::BaseTranslator::create("app", "en", folder("full"));

    QVERIFY(first.isNull());
    QCOMPARE(Gui::BaseTranslator::instance(), second);
    QCOMPARE(Translator::instance(), translator);
    QCOMPARE(second->currentLanguage(), QString("en"));
    delete second;
    QVERIFY(!Gui::BaseTranslator::instance());
    // This instance stays alive so that main() has a BaseTranslator to watch at exit. Slots run in
    // declared order, so this one runs last.
    Gui::BaseTranslator::create("app", "de", folder("full"));
}

// Both process-wide translators must be gone once the application object is.
int main(int argc, char **argv)
{
    QPointer<Gui::BaseTranslator> base;
    QPointer<Translator> translator;
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        TestTranslator test;
        result = QTest::qExec(&test, argc, argv);
        base = Gui::BaseTranslator::instance();
        translator = Translator::instance();
        // Without both instances, the check after the scope would pass without testing anything.
        if (!base || !translator) {
            qCritical("the tests left no process-wide translator to check");
            return 1;
        }
    }
    if (base || translator) {
        qCritical("a process-wide translator outlived the application object");
        return 1;
    }
    return result;
}
#include "tst_translator.moc"
