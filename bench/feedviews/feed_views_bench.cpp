// How long each hostile feed text keeps the GUI thread in the views that show it: the message
// card (UserNotificationView, 348 pixels wide as in the main window) and the update offer
// (UpdateView). A card's time runs from handing it the texts to its first frame; the offer's
// from constructing the dialog to its first frame. Texts go as the application hands them
// over: messages through the feed reader, the offer's texts through the dialog itself.
// Prints one line per shape: "<view> <shape> <ms>" (the median of --runs runs).
//
//   xvfb-run -a build/bench/feedviews/feed_views_bench [--runs 3] [--unbounded]
//
// --unbounded also hands the card each text as the feed holds it, as the application did
// before texts were bounded; the 1 MiB texts then take minutes each. --shape <name> runs the
// shapes of that name alone.
#include "application/quill/familyqml.h"
#include "feedback/message.h"
#include "softwareupdate/patch.h"
#include "softwareupdate/updateview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Shape
{
    const char *name;
    QString title;
    QString content;
};

QString marks(int count)
{
    return QString(count, QChar(0x0301));
}

std::vector<Shape> messageShapes()
{
    const int mib = 1000000; // as much as the feed's 1 MiB holds
    return {{"content-1MiB-of-a", "News", QString(mib, 'a')},
            {"content-1MiB-of-short-words", "News", QStringLiteral("ab ").repeated(mib / 3)},
            {"title-500000-characters", QString(500000, 'T'), "Body"},
            {"content-30000-marks-on-one-letter", "News", "a" + marks(30000)},
            {"content-10000-marks-on-one-letter", "News", "a" + marks(10000)},
            {"content-10000-marks-over-500-letters", "News", ("a" + marks(20)).repeated(500)},
            {"ordinary", "News", "New formats and a faster start."}};
}

struct Offer
{
    const char *name;
    QString minimumSystemVersion;
    QString note;
};

std::vector<Offer> offerShapes()
{
    return {{"requirement-200000-letters", QString(200000, 'v'), "notes"},
            {"requirement-50000-b-as-text", QStringLiteral("<b>").repeated(50000), "notes"},
            {"requirement-300000-words", QStringLiteral("word ").repeated(300000), "notes"},
            {"note-30000-marks-on-one-letter", "22.04", "a" + marks(30000)},
            {"note-10000-marks-on-one-letter", "22.04", "a" + marks(10000)},
            {"note-10000-marks-over-500-letters", "22.04", ("a" + marks(20)).repeated(500)},
            {"ordinary", "22.04", "<p>Faster <b>conversion</b></p>"}};
}

// The message as the feed reader gives it, or the texts as they are.
Feedback::Message read(const Shape &shape, bool bounded)
{
    if (!bounded)
        return {QStringLiteral("m"), shape.title, shape.content, false, {}, {}};
    const QString feed = "<messages><message><id>m</id><title>" + shape.title.toHtmlEscaped()
        + "</title><content>" + shape.content.toHtmlEscaped() + "</content></message></messages>";
    const QList<Feedback::Message> messages = Feedback::parseMessages(
        feed.toUtf8(), {"1.0.0.0", "ubuntu-64", 1, QDateTime::currentDateTimeUtc()});
    if (messages.size() != 1)
        qFatal("the feed of %s gives no message", shape.name);
    return messages.first();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeCard(QQmlEngine &engine, const Feedback::Message &message)
{
    QQuickWindow window;
    window.resize(400, 700);
    QQmlComponent component(&engine);
    component.setData("import vantel.quill 1.0\nUserNotificationView { width: 348 }", QUrl());
    std::unique_ptr<QQuickItem> card(qobject_cast<QQuickItem *>(component.create()));
    if (!card)
        qFatal("card: %s", qPrintable(component.errorString()));
    card->setParentItem(window.contentItem());
    window.show();
    while (!window.isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window.grabWindow();

    QElapsedTimer timer;
    timer.start();
    card->setProperty("title", message.title);
    card->setProperty("description", message.content);
    window.grabWindow();
    return timer.nsecsElapsed() / 1e6;
}

double timeOffer(const Offer &offer)
{
    SoftwareUpdate::Patch patch;
    patch.version = QStringLiteral("2.1.0.0");
    patch.minimumSystemVersion = offer.minimumSystemVersion;
    patch.releaseNotes = QStringList{offer.note};
    QElapsedTimer timer;
    timer.start();
    SoftwareUpdate::UpdateView view("Quill Sonvex", "2.0.3.0", patch);
    view.show();
    while (!view.windowHandle() || !view.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    view.grab();
    return timer.nsecsElapsed() / 1e6;
}

void report(const char *view, const char *shape, const std::function<double()> &run, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(run());
    std::printf("%s %s %.1f\n", view, shape, median(times));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Polish, layout and the frame on this thread, one after the other.
    qputenv("QSG_RENDER_LOOP", "basic");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"runs", "runs of each shape (median)", "n", "3"});
    parser.addOption({"unbounded", "also the card with the texts as the feed holds them"});
    parser.addOption({"shape", "only the shapes of this name", "name"});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());

    Quill::Qml::initFamilyQml();
    QQmlEngine engine;
    for (const QString &path : Gui::Qml::importPaths())
        engine.addImportPath(path);
    QQmlComponent theme(&engine);
    theme.setData("import vantel.gui.orvik 1.0\nTheme {}", QUrl());
    std::unique_ptr<QObject> themeObject(theme.create());
    if (!themeObject)
        qFatal("theme: %s", qPrintable(theme.errorString()));
    engine.rootContext()->setContextProperty(QStringLiteral("themeContext"), themeObject.get());

    // Fonts, glyph caches and the QML types load with the first view: not a shape's time.
    (void)timeCard(engine, read(messageShapes().back(), true));
    (void)timeOffer(offerShapes().back());

    const auto chosen = [&](const char *name) {
        return !parser.isSet("shape") || parser.value("shape") == QLatin1String(name);
    };
    for (const Shape &shape : messageShapes()) {
        if (!chosen(shape.name))
            continue;
        const Feedback::Message bounded = read(shape, true);
        report("card", shape.name, [&] { return timeCard(engine, bounded); }, runs);
        if (parser.isSet("unbounded")) {
            const Feedback::Message whole = read(shape, false);
            report("card-unbounded", shape.name, [&] { return timeCard(engine, whole); }, 1);
        }
    }
    for (const Offer &offer : offerShapes()) {
        if (chosen(offer.name))
            report("offer", offer.name, [&] { return timeOffer(offer); }, runs);
    }
    return 0;
}
