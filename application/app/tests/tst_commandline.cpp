/*
 * Tests CommandLine parsing and ServiceAddresses::resolve with data rows. Each row's arguments are
 * parsed after a fixed program path. The first test compares the locale, the log items and the
 * feed options. The second writes settings keys, resolves against fixed product defaults and
 * compares the five addresses in order, together with offline.
 */
#include "application/app/commandline.h"

#include "application/app/serviceaddresses.h"

#include <QSettings>
#include <QtTest>

#include <memory>

using AppUtils::CommandLine;
using AppUtils::ServiceAddresses;

namespace {

const QString program = QStringLiteral("/opt/quillsonvex/quillsonvex");

std::unique_ptr<CommandLine> parsed(const QStringList &arguments)
{
    auto commandLine = std::make_unique<CommandLine>();
    // parse takes the full argument list with the program first, so the path is prepended to each
    // row.
    commandLine->parse(QStringList{program} + arguments);
    return commandLine;
}

ServiceAddresses productDefaults()
{
    // Each field gets a different value, so a row can tell which source won.
    ServiceAddresses defaults;
    defaults.appcast = QStringLiteral("https://download.quillsoft.example/app/appcast/sonvex.xml");
    defaults.messages = QStringLiteral("https://download.quillsoft.example/app/messages/sonvex.xml");
    defaults.advertisement =
        QStringLiteral("https://download.quillsoft.example/app/advertisement/sonvex.xml");
    defaults.collector = QStringLiteral("https://stats.quillsoft.example/collect");
    defaults.probe = QStringLiteral("http://quillsoft.example");
    return defaults;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
        QCoreApplication::setApplicationName(QStringLiteral("CommandLine"));
    }
    // Runs before every row, so settings keys written by one row cannot reach the next.
    void init() { QSettings().clear(); }
    void parsesOptions_data();
    void parsesOptions();
    void addresses_data();
    void addresses();
};

void TestCommandLine::parsesOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("logItems");
    QTest::addColumn<bool>("messagesSet");
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QString>("appcast");

    const QStringList none;
    QTest::newRow("nothing") << none << "" << none << false << "" << "";
    QTest::newRow("--log=app=f") << QStringList{"--log=app=f"} << "" << QStringList{"app=f"}
                                 << false << "" << "";
    // The log value is split at ';', and an empty part is kept as an empty item.
    QTest::newRow("--lg with an empty part")
        << QStringList{"--lg", "app_Gui=w;;Feedback=d"} << ""
        << QStringList{"app_Gui=w", "", "Feedback=d"} << false << "" << "";
    // A single dash works with a long name too.
    QTest::newRow("-lg is the log option") << QStringList{"-lg", "x"} << "" << QStringList{"x"}
                                           << false << "" << "";
    QTest::newRow("-l de") << QStringList{"-l", "de"} << "de" << none << false << "" << "";
    QTest::newRow("--locale=pt_BR") << QStringList{"--locale=pt_BR"} << "pt_BR" << none << false
                                    << "" << "";
    QTest::newRow("last value wins") << QStringList{"-l", "de", "--locale", "fr"} << "fr" << none
                                     << false << "" << "";
    // -m at the end, with no value, is set but empty, and the earlier -l is unaffected.
    QTest::newRow("-m last without value") << QStringList{"-l", "de", "-m"} << "de" << none
                                           << true << "" << "";
    QTest::newRow("-m and -a with values")
        << QStringList{"-m", "http://127.0.0.1:1/m.xml", "-a", "http://127.0.0.1:1/a.xml"} << ""
        << none << true << "http://127.0.0.1:1/m.xml" << "http://127.0.0.1:1/a.xml";
    // Unknown options are ignored, as are positional arguments such as "es" and the file path, and
    // none of them swallows the following "-l de".
    QTest::newRow("unknown options and positional arguments ignored")
        << QStringList{"--suinstall", "/tmp/x", "-opengl", "es", "/home/me/movie.mp4", "-l", "de",
                       "--bogus"}
        << "de" << none << false << "" << "";
    // --help and --version do not end the parse; the options after them still count.
    QTest::newRow("--help starts normally") << QStringList{"--help", "-l", "de"} << "de" << none
                                            << false << "" << "";
    QTest::newRow("--version starts normally") << QStringList{"--version", "--lg=app=d"} << ""
                                               << QStringList{"app=d"} << false << "" << "";
}

void TestCommandLine::parsesOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(QStringList, logItems);
    QFETCH(bool, messagesSet);
    QFETCH(QString, messages);
    QFETCH(QString, appcast);

    const auto commandLine = parsed(arguments);
    QCOMPARE(commandLine->locale(), locale);
    QCOMPARE(commandLine->logItems(), logItems);
    QCOMPARE(commandLine->isSet(CommandLine::messagesOption), messagesSet);
    // An option that is not given reads as "", the same as one given without a value, which is why
    // isSet is checked separately.
    QCOMPARE(commandLine->value(CommandLine::messagesOption), messages);
    QCOMPARE(commandLine->value(CommandLine::appcastOption), appcast);
    // No row passes --offline, so offline must stay false for every one of them.
    QVERIFY(!commandLine->offline());
}

void TestCommandLine::addresses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QStringList>("expected"); // appcast, messages, advertisement, collector, probe
    QTest::addColumn<bool>("offline");

    const ServiceAddresses d = productDefaults();
    const QString local = QStringLiteral("http://127.0.0.1:8080/");
    QTest::newRow("defaults") << QStringList() << QVariantMap()
                              << QStringList{d.appcast, d.messages, d.advertisement, d.collector, d.probe}
                              << false;
    // Mixes the forms: a separate value, "=value" and a single-dash long name.
    QTest::newRow("every option")
        << QStringList{"--appcast", local + "a", "--messages=" + local + "m", "-advertisement",
                       local + "ad", "--collector", local + "collect", "--probe", local}
        << QVariantMap()
        << QStringList{local + "a", local + "m", local + "ad", local + "collect", local} << false;
    QTest::newRow("empty -m empties the message feed")
        << QStringList{"-m"} << QVariantMap()
        << QStringList{d.appcast, "", d.advertisement, d.collector, d.probe} << false;
    // The settings keys replace only the collector's and the probe's defaults.
    QTest::newRow("settings keys")
        << QStringList() << QVariantMap{{ServiceAddresses::collectorKey, local + "collect"},
                                        {ServiceAddresses::probeKey, local}}
        << QStringList{d.appcast, d.messages, d.advertisement, local + "collect", local} << false;
    QTest::newRow("option beats settings key")
        << QStringList{"--probe", local + "p"} << QVariantMap{{ServiceAddresses::probeKey, local}}
        << QStringList{d.appcast, d.messages, d.advertisement, d.collector, local + "p"} << false;
    // Offline empties even the explicitly given --collector.
    QTest::newRow("--offline") << QStringList{"--offline", "--collector", local} << QVariantMap()
                               << QStringList{"", "", "", "", ""} << true;
    // The offline key in settings is enough, and it beats "-a".
    QTest::newRow("offline key") << QStringList{"-a", local}
                                 << QVariantMap{{ServiceAddresses::offlineKey, true}}
                                 << QStringList{"", "", "", "", ""} << true;
}

void TestCommandLine::addresses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QVariantMap, settings);
    QFETCH(QStringList, expected);
    QFETCH(bool, offline);

    {
        // The scope destroys this QSettings, which saves it, before resolve reads through its own
        // QSettings.
        QSettings store;
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            store.setValue(it.key(), it.value());
    }
    // The parsed CommandLine is a temporary that lives until the end of this statement, which is
    // long enough for resolve.
    const ServiceAddresses result = ServiceAddresses::resolve(*parsed(arguments), productDefaults());
    QCOMPARE((QStringList{result.appcast, result.messages, result.advertisement, result.collector,
                          result.probe}),
             expected);
    QCOMPARE(result.offline, offline);
}

// Only a QCoreApplication is needed, because nothing here draws.
QTEST_GUILESS_MAIN(TestCommandLine)

#include "tst_commandline.moc"
