/*
 * Checks Base::Qml::ImageProvider, a store of named pixmaps that a QML engine fetches from. The
 * tests cover scaling to the requested size, a count-bounded least-recently-used clean-up timed by
 * an injected clock, replacing and removing ids, and use from the engine's loading thread.
 * WatchedProvider counts requests made off the GUI thread. The last test reaches it through a
 * ProxyImageProvider registered with a QQuickView's engine, while the GUI thread adds and removes
 * pixmaps.
 */
#include "base/imageprovider.h"

#include "base/proxyimageprovider.h"

#include <QtTest>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <atomic>

using Base::Qml::ImageProvider;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: an image that never loads
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Only the size matters to the tests; the colour just makes the pixmap non-null.
QPixmap filledPixmap(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::darkCyan);
    return pixmap;
}

// Notes which threads the engine asks from.
class WatchedProvider : public ImageProvider
{
public:
    WatchedProvider()
        : ImageProvider(Qt::IgnoreAspectRatio)
    {
    }

    // Counts before delegating, so lookup and scaling stay exactly those of the base class.
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        if (QThread::currentThread() != qApp->thread())
            mOffGuiThreadRequests.fetch_add(1);
        return ImageProvider::requestPixmap(id, size, requestedSize);
    }

    // Atomic because the engine's loading thread increments it while the GUI thread reads it at
    // the end.
    std::atomic<int> mOffGuiThreadRequests{0};
};

} // namespace

class TestImageProvider : public QObject
{
    Q_OBJECT

private slots:
    void requestScalesToTheAskedSize_data();
    void requestScalesToTheAskedSize();
    void cleanUpKeepsTheMostRecentlyUsed();
    void cleanupIntervalFollowsTheMaximum_data();
    void cleanupIntervalFollowsTheMaximum();
    void removedIdIsGone();
    void viewLoadsWhileThePixmapsChange();
};

// On a stored 160x90 pixmap, a request of 80x80 gives 80x80 when ignoring aspect and 80x45 when
// keeping it. A null or zero-width request returns the pixmap unscaled. reported is always the
// stored size, not the scaled one, and an unknown id gives a null pixmap with the size set to 0x0.
void TestImageProvider::requestScalesToTheAskedSize_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QSize>("reported");

    const int ignore = Qt::IgnoreAspectRatio;
    QTest::newRow("ignoring the aspect") << ignore << "thumb" << QSize(80, 80) << QSize(80, 80)
                                         << QSize(160, 90);
    QTest::newRow("keeping the aspect") << int(Qt::KeepAspectRatio) << "thumb" << QSize(80, 80)
                                        << QSize(80, 45) << QSize(160, 90);
    QTest::newRow("invalid size") << ignore << "thumb" << QSize() << QSize(160, 90)
                                  << QSize(160, 90);
    QTest::newRow("zero width") << ignore << "thumb" << QSize(0, 80) << QSize(160, 90)
                                << QSize(160, 90);
    QTest::newRow("unknown id") << ignore << "other" << QSize(80, 80) << QSize() << QSize(0, 0);
}

void TestImageProvider::requestScalesToTheAskedSize()
{
    QFETCH(int, mode);
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    QFETCH(QSize, reported);

    ImageProvider provider{Qt::AspectRatioMode(mode)};
    provider.addPixmap(QStringLiteral("thumb"), filledPixmap(160, 90));

    // Starts at -7x-7 so each row shows that requestPixmap wrote the size, the unknown id
    // included.
    QSize size(-7, -7);
    const QPixmap pixmap = provider.requestPixmap(id, &size, requested);
    QCOMPARE(pixmap.isNull(), !expected.isValid());
    if (expected.isValid())
        QCOMPARE(pixmap.size(), expected);
    QCOMPARE(size, reported);
    QCOMPARE(provider.contains(id), !pixmap.isNull());
    // The engine may pass no size at all.
    QCOMPARE(provider.requestPixmap(id, nullptr, requested).isNull(), pixmap.isNull());
}

// Each step is 10 clock units: a=10, b=20, c=30, the request moves a to 40, d=50, e=60, f=70. At f
// the five entries are trimmed to three by dropping the oldest, c (30) and then a (40).
void TestImageProvider::cleanUpKeepsTheMostRecentlyUsed()
{
    auto clock = std::make_shared<Base::ManualClock>();
    ImageProvider provider(Qt::IgnoreAspectRatio, clock);
    provider.setMaximumCount(3); // a clean-up every second insertion
    // The clock advances before each insertion, so no two entries share a time and the order of
    // eviction is fixed.
    const auto add = [&](const char *id) {
        clock->advance(10);
        provider.addPixmap(QLatin1String(id), filledPixmap(4, 4));
    };
    // The ids still held, in a fixed order, joined into one string, so a single comparison shows
    // the whole state.
    const auto kept = [&] {
        QString ids;
        for (const char *id : {"a", "b", "c", "d", "e", "f"})
            ids += provider.contains(QLatin1String(id)) ? QLatin1String(id) : QLatin1String("");
        return ids;
    };

    add("a");
    add("b");
    add("c");
    clock->advance(10);
    QVERIFY(!provider.requestPixmap(QStringLiteral("a"), nullptr, QSize()).isNull());
    add("d"); // clean-up: b is the least recently used
    QCOMPARE(kept(), QStringLiteral("acd"));
    add("e");
    QCOMPARE(kept(), QStringLiteral("acde"));
    add("f"); // clean-up: c, then the requested a
    QCOMPARE(kept(), QStringLiteral("def"));
}

// Rows show the interval is half the maximum, rounded down but at least 1 (10 gives 5, 3 and 1
// give 1). Zero or negative turns the limit off and gives back the default interval of 1000.
void TestImageProvider::cleanupIntervalFollowsTheMaximum_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("interval");

    QTest::newRow("1") << 1 << 1;
    QTest::newRow("3") << 3 << 1;
    QTest::newRow("10") << 10 << 5;
    QTest::newRow("0") << 0 << 1000;
    QTest::newRow("negative") << -5 << 1000;
}

void TestImageProvider::cleanupIntervalFollowsTheMaximum()
{
    QFETCH(int, maximum);
    QFETCH(int, interval);

    ImageProvider provider(Qt::IgnoreAspectRatio);
    QCOMPARE(provider.maximumCount(), -1);
    QCOMPARE(provider.cleanupInterval(), 1000);
    provider.setMaximumCount(maximum);
    QCOMPARE(provider.maximumCount(), maximum);
    QCOMPARE(provider.cleanupInterval(), interval);
}

// Adding an existing id replaces the earlier pixmap (16x8 wins over 8x8); after removal, contains
// and requestPixmap both report it gone.
void TestImageProvider::removedIdIsGone()
{
    ImageProvider provider(Qt::IgnoreAspectRatio);
    provider.addPixmap(QStringLiteral("x"), filledPixmap(8, 8));
    provider.addPixmap(QStringLiteral("x"), filledPixmap(16, 8));
    QCOMPARE(provider.requestPixmap(QStringLiteral("x"), nullptr, QSize()).size(), QSize(16, 8));
    provider.removePixmap(QStringLiteral("x"));
    QVERIFY(!provider.contains(QStringLiteral("x")));
    QVERIFY(provider.requestPixmap(QStringLiteral("x"), nullptr, QSize()).isNull());
}

// The engine asks on its image-loading thread while the view model adds on the GUI thread.
void TestImageProvider::viewLoadsWhileThePixmapsChange()
{
    // Declared before the view, so it is destroyed after the engine that holds the proxy pointing
    // at it.
    WatchedProvider provider;
    constexpr int kImages = 24;
    constexpr int kRounds = 15;

    QQuickView view;
    view.engine()->addImageProvider(QStringLiteral("thumbs"),
                                    new Base::Qml::ProxyImageProvider(&provider));
    QQmlComponent component(view.engine());
    // Asynchronous loading with caching off makes every new source a request to the provider.
    // ready counts only images whose implicit width is 20, that is, 40x20 pixmaps scaled to
    // sourceSize.
    component.setData("import QtQuick 2.15\n"
                      "Item {\n"
                      "  property int round: 0\n"
                      "  property int ready: 0\n"
                      "  Repeater {\n"
                      "    model: " + QByteArray::number(kImages) + "\n"
                      "    Image {\n"
                      "      asynchronous: true; cache: false\n"
                      "      sourceSize: Qt.size(20, 10)\n"
                      "      source: 'image://thumbs/' + round + '-' + index\n"
                      "      onStatusChanged: if (status === Image.Ready && implicitWidth === 20)\n"
                      "                           ++parent.ready\n"
                      "    }\n"
                      "  }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/race.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // Not shown: loading needs no rendering, and the scene graph's process-wide texture
    // cache would outlive the test.
    qobject_cast<QQuickItem *>(root.get())->setParentItem(view.contentItem());

    // Each round adds its own ids before changing round, which rebinds all 24 sources at once.
    for (int round = 1; round <= kRounds; ++round) {
        for (int i = 0; i < kImages; ++i)
            provider.addPixmap(QStringLiteral("%1-%2").arg(round).arg(i), filledPixmap(40, 20));
        root->setProperty("ready", 0);
        root->setProperty("round", round);
        // Later rounds' pixmaps arrive while this round's loads run.
        for (int i = 0; i < kImages; ++i) {
            provider.addPixmap(QStringLiteral("%1-%2").arg(round + 1).arg(i), filledPixmap(40, 20));
            // Removes the previous round's ids; in round 1 those ids were never added, so removing
            // unknown ids is exercised too.
            provider.removePixmap(QStringLiteral("%1-%2").arg(round - 1).arg(i));
            // Lets the loading thread's results be delivered between changes, so additions,
            // removals and requests interleave.
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(root->property("ready").toInt(), kImages, EventTimeout);
    }
    // Shows that requests really came from another thread, without which the test would not have
    // exercised concurrent access.
    QVERIFY(provider.mOffGuiThreadRequests.load() > 0);
}

QTEST_MAIN(TestImageProvider)
#include "tst_imageprovider.moc"
