/*
 * Makes every QML type of the product's modules in one probe view and checks that each either
 * succeeds or fails with exactly its expected text. The cases join a hand-kept table of types
 * registered from C++ with the types read from each QML module's qmldir. Each case becomes a name
 * and a few lines of QML source, which ProbeRecorder hands to ModuleProbe.qml; the recorder then
 * keeps, per name, an empty string or the error. The probe view loads once in initTestCase, so the
 * data-driven test and the theme test only read what it recorded. Live singletons are made before
 * the load and released after the windows close.
 */
#include "application/app/qmlsetup.h"

#include "base/httpreachabilityprobe.h"
#include "base/networkreachability.h"
#include "gui/dialog.h"
#include "gui/notification/usernotificationcenter.h"
#include "gui/translator.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

namespace {

// Decides the probe source: Singleton and Script are only referenced from a QtObject property,
// while Creatable and Uncreatable are written as an element, the latter expected to fail with its
// refusal text.
enum class Kind { Creatable, Singleton, Script, Uncreatable };

struct TypeCase
{
    QString module;
    QString version;
    QString name;
    Kind kind;
    QString refusal{};     // the exact text of an uncreatable type
    QStringList required{}; // required properties, given null
};

// What the libraries register from C++; the QML types come from the modules' qmldir files.
const QList<TypeCase> registeredTypes{
    {"vantel.base", "1.0", "Platform", Kind::Singleton, {}},
    {"vantel.base", "1.0", "Sandbox", Kind::Singleton, {}},
    {"vantel.base", "1.0", "Version", Kind::Singleton, {}},
    {"vantel.base", "1.0", "FileSystem", Kind::Singleton, {}},
    {"vantel.base", "1.0", "Transform", Kind::Singleton, {}},
    {"vantel.base", "1.0", "NetworkReachability", Kind::Singleton, {}},
    {"vantel.base", "1.0", "Action", Kind::Uncreatable, "Cant'create Base::Action!"},
    {"vantel.base", "1.0", "NotifyListModel", Kind::Uncreatable,
     "Cant'create Base::NotifyListModel!"},
    {"vantel.base", "1.0", "NotifySelectionModel", Kind::Uncreatable,
     "Cant'create Base::NotifySelectionModel!"},
    {"vantel.base", "1.0", "Screen", Kind::Creatable, {}},
    {"vantel.base", "1.0", "SignalReturnValue", Kind::Creatable, {}},
    {"vantel.base", "1.0", "ListModelWithIndex", Kind::Uncreatable,
     "Cant'create ListModelWithIndex!"},
    {"vantel.gui", "1.0", "TooltipArea", Kind::Creatable, {}},
    {"vantel.gui", "1.0", "SlowGrowthHyperbole", Kind::Creatable, {}},
    {"vantel.gui", "1.0", "LinearFunc", Kind::Creatable, {}},
    {"vantel.gui", "1.0", "QAction", Kind::Uncreatable, "Cant'create QAction!"},
    {"vantel.gui", "1.0", "GlobalCursorShape", Kind::Singleton, {}},
    {"vantel.gui", "1.0", "Translator", Kind::Singleton, {}},
    {"vantel.gui", "1.1", "TooltipArea", Kind::Creatable, {}},
    {"vantel.gui", "1.1", "SlowGrowthHyperbole", Kind::Creatable, {}},
    {"vantel.gui", "1.1", "LinearFunc", Kind::Creatable, {}},
    {"vantel.gui", "1.1", "QAction", Kind::Uncreatable, "Cant'create QAction!"},
    {"vantel.gui", "1.1", "GlobalCursorShape", Kind::Singleton, {}},
    {"vantel.gui", "1.1", "Translator", Kind::Singleton, {}},
    {"vantel.mvvm", "1.0", "Dialog", Kind::Creatable, {}},
    {"vantel.notification", "1.0", "NotificationType", Kind::Uncreatable,
     "Cant'create NotificationType enum!"},
    {"vantel.notification", "1.0", "UserNotificationCenterViewModel", Kind::Singleton, {}},
    {"vantel.multimedia", "1.0", "Player", Kind::Uncreatable, "Can't create Player!"},
    {"vantel.multimedia", "1.0", "VideoSurface", Kind::Creatable, {}},
    {"vantel.application", "1.0", "MediaItemViewModel", Kind::Uncreatable,
     "Cant'create MediaItemViewModel!"},
    {"vantel.application", "1.0", "SettingsViewModel", Kind::Uncreatable,
     "Cant'create SettingsViewModel!"},
    {"vantel.application", "1.0", "PlayerViewModel", Kind::Uncreatable,
     "Cant'create PlayerViewModel!"},
    {"vantel.quill", "1.0", "Transform", Kind::Singleton, {}},
};

// Modules written in QML, by the resource folder of their qmldir.
const QList<QPair<QString, QString>> qmlModules{
    {"vantel.base", ":/base/qml/vantel/base/qmldir"},
    {"vantel.gui", ":/gui/qml/vantel/gui/qmldir"},
    {"vantel.gui.orvik", ":/Orvik/Qml/vantel/gui/orvik/qmldir"},
    {"vantel.gui.orvik.singletones", ":/Orvik/Qml/vantel/gui/orvik/singletones/qmldir"},
    {"vantel.notification", ":/notification/View/vantel/notification/qmldir"},
    {"vantel.quill", ":/quillbase/Qml/vantel/quill/qmldir"},
    {"vantel.quill.gui", ":/quillbase/Qml/vantel/quill/gui/qmldir"},
};

// The names of the "required property" lines of a QML file.
QStringList requiredProperties(const QString &path)
{
    // An unreadable file yields no names, so its element is written without any required property.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    // Anchored at the line start and taking the word after the type. For example, "  required
    // property list<Item> items" gives "items".
    const QRegularExpression required(QStringLiteral("^\\s*required property \\S+ (\\w+)"));
    while (!file.atEnd()) {
        const QRegularExpressionMatch match = required.match(QString::fromUtf8(file.readLine()));
        if (match.hasMatch())
            names << match.captured(1);
    }
    return names;
}

// "Name 1.0 File.qml", "singleton Name 1.0 File.qml", "Name 1.0 file.js".
QList<TypeCase> qmldirTypes(const QString &module, const QString &qmldir)
{
    // An unreadable qmldir gives an empty list, which initTestCase fails on, naming the path.
    QFile file(qmldir);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<TypeCase> types;
    while (!file.atEnd()) {
        // simplified() collapses whitespace. For example, "singleton Theme 1.0 Theme.qml" splits
        // into four words, and three remain once "singleton" is dropped.
        QStringList words = QString::fromUtf8(file.readLine()).simplified().split(QLatin1Char(' '));
        const bool singleton = words.value(0) == QLatin1String("singleton");
        if (singleton)
            words.removeFirst();
        // Keeps only name, version, file lines with an upper-case name. "module vantel.gui" has
        // two words and "internal Foo Foo.qml" starts lower-case, so both are skipped.
        if (words.size() != 3 || !words.at(0).at(0).isUpper())
            continue;
        // A .js file counts as a Script even when marked singleton.
        const Kind kind = words.at(2).endsWith(QLatin1String(".js")) ? Kind::Script
                          : singleton                              ? Kind::Singleton
                                                                   : Kind::Creatable;
        // The file is resolved beside its qmldir in the resources, so its required properties can
        // be read.
        const QString source = QFileInfo(qmldir).path() + QLatin1Char('/') + words.at(2);
        types.append({module, words.at(1), words.at(0), kind, {}, requiredProperties(source)});
    }
    return types;
}

QString caseName(const TypeCase &type)
{
    // For example, "vantel.gui 1.1 TooltipArea". This is both the row name and the key the probe
    // records under, so two cases with the same text would share one result.
    return type.module + QLatin1Char(' ') + type.version + QLatin1Char(' ') + type.name;
}

QString caseSource(const TypeCase &type)
{
    // Importing the case's own version is what tells the 1.0 and 1.1 cases of a module apart.
    const QString imports = QStringLiteral("import QtQuick 2.15\nimport %1 %2\n")
                                .arg(type.module, type.version);
    switch (type.kind) {
    case Kind::Singleton:
        // For example, "QtObject { property bool ok: !!Platform }" fails to load if the singleton
        // cannot be made.
        return imports + QStringLiteral("QtObject { property bool ok: !!%1 }").arg(type.name);
    case Kind::Script:
        return imports
               + QStringLiteral("QtObject { property bool ok: typeof %1 === 'object' }").arg(type.name);
    case Kind::Creatable:
    case Kind::Uncreatable:
        break;
    }
    // Each required property is set to null so the element can be made. For example,
    // ["model","index"] gives "Name { model: null; index: null; }".
    QString body;
    for (const QString &property : type.required)
        body += property + QStringLiteral(": null; ");
    return imports + type.name + QStringLiteral(" { ") + body + QStringLiteral("}");
}

} // namespace

// Hands the cases to the probe view and keeps what it reports.
class ProbeRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList cases READ cases CONSTANT)
public:
    // The probe view reads these once through the constant cases property.
    explicit ProbeRecorder(QVariantList cases) : mCases(std::move(cases)) {}
    QVariantList cases() const { return mCases; }

    Q_INVOKABLE void record(const QString &name, bool made, const QString &error)
    {
        // A failure with no message is stored as "?", so it can never match the empty refusal of a
        // type expected to succeed.
        results.insert(name, made ? QString() : error.isEmpty() ? QStringLiteral("?") : error);
    }
    Q_INVOKABLE void recordTheme(QObject *theme)
    {
        // The base URL of the context the theme was made in names the file it came from; a null
        // theme leaves an empty URL.
        const QQmlContext *context = theme ? QQmlEngine::contextForObject(theme) : nullptr;
        themeUrl = context ? context->baseUrl() : QUrl();
    }

    QHash<QString, QString> results; // case name -> "" when made, else the error
    QUrl themeUrl;

private:
    const QVariantList mCases;
};

class TestQmlModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTypeOfEveryModule_data();
    void everyTypeOfEveryModule();
    void themeIsTheProducts();
    void cleanupTestCase();

private:
    // Filled in initTestCase, which QtTest runs before everyTypeOfEveryModule_data reads it.
    QList<TypeCase> mCases;
    std::unique_ptr<ProbeRecorder> mRecorder;
    // Both services are held so the singletons answering them outlive the probe view, and are
    // released only in cleanupTestCase.
    QSharedPointer<Base::NetworkReachability> mReachability;
    QSharedPointer<Notification::ViewModel::UserNotificationCenter> mCentre;
};

void TestQmlModules::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("QmlModules"));
    QuillSonvex::initProductQml();
    // The singletons that answer the application's live services.
    mReachability = Base::NetworkReachability::create(nullptr, {});
    mCentre = Notification::ViewModel::UserNotificationCenter::create();
    Gui::Translator::create(QStringLiteral("quillSonvex"), QStringLiteral("en"));

    // The hand-kept table comes first, then the qmldir types module by module, in the order the
    // rows will run.
    mCases = registeredTypes;
    for (const auto &module : qmlModules) {
        const QList<TypeCase> types = qmldirTypes(module.first, module.second);
        // An empty result, from an unreadable qmldir or one with no type lines, fails here with
        // its path.
        QVERIFY2(!types.isEmpty(), qPrintable(module.second));
        mCases += types;
    }
    QVariantList cases;
    for (const TypeCase &type : mCases)
        cases.append(QVariantMap{{"name", caseName(type)}, {"source", caseSource(type)}});
    mRecorder = std::make_unique<ProbeRecorder>(cases);

    Mvvm::Qml::Dialog dialog;
    // The recorder is handed to the probe view here. The results are filled during this load, and
    // the tests below only read them.
    QVERIFY(dialog.showDialog(QStringLiteral("qrc:/apptests/ModuleProbe.qml"), mRecorder.get(),
                              Mvvm::Qml::Dialog::FloatingDialog, nullptr, true)
            != Mvvm::Qml::Dialog::kLoadFailed);
}

void TestQmlModules::everyTypeOfEveryModule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    for (const TypeCase &type : mCases)
        QTest::newRow(qPrintable(caseName(type))) << caseName(type) << type.refusal;
}

void TestQmlModules::everyTypeOfEveryModule()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    // A missing name means the probe stopped or skipped before this case, which is distinct from a
    // wrong result.
    QVERIFY2(mRecorder->results.contains(name), "the probe never reached this case");
    // Types meant to be made expect an empty string, so any error fails. Uncreatable ones must
    // report exactly their text, for example "Cant'create QAction!".
    QCOMPARE(mRecorder->results.value(name), refusal);
}

void TestQmlModules::themeIsTheProducts()
{
    // The Theme the probe saw must come from the gui resource file.
    QCOMPARE(mRecorder->themeUrl, QUrl(QStringLiteral("qrc:/gui/Theme.qml")));
}

void TestQmlModules::cleanupTestCase()
{
    // Floating windows the dialog service opened belong to the application until it ends.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        window->close();
    // The recorder goes before the services its view used.
    mRecorder.reset();
    mCentre.reset();
    mReachability.reset();
}

QTEST_MAIN(TestQmlModules)

#include "tst_qmlmodules.moc"
