/*
 * Drives MediaItem end to end on generated clips from TestSupport. It covers conversion into each
 * output format, choosing free output names, error states, pause and resume, cancelling by
 * destroying the item, and XML save and load. start builds OutputSettings for the temporary
 * folder, or a given one, and calls MediaItem::create, which works asynchronously, so each test
 * polls with QTRY until the item reaches Done or Error. StateLog records the sequence of states,
 * and filesIn lists everything in a folder, so a leftover placeholder or temporary file fails the
 * checks.
 */
#include "application/mediaitem.h"

#include "base/transform.h"
#include "testsupport.h"

#include <QDir>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

using ViewModel::MediaItem;
using ViewModel::OutputSettings;
using ViewModel::OutputFormat;

namespace {

// Sixty seconds per wait, in milliseconds, which leaves room for the 60-second clip to convert.
constexpr int ConversionTimeout = 60000;

bool isFinal(MediaItem::State state)
{
    // Done and Error are the states the tests treat as the end of an item's work.
    return state == MediaItem::DoneState || state == MediaItem::ErrorState;
}

// The states an item passes through, in order, starting with the one it has when watched.
class StateLog : public QObject
{
public:
    // The list is seeded with the state the item already has, so a log made right after create
    // begins with OpenState.
    explicit StateLog(const QSharedPointer<MediaItem> &item)
        : states{item->state()}
    {
        // The lambda keeps a raw pointer instead of the shared pointer so the log does not hold
        // the item alive, and using the log as context drops the connection when the log is
        // destroyed.
        connect(item.data(), &MediaItem::stateChanged, this,
                [this, raw = item.data()] { states.append(raw->state()); });
    }
    QList<MediaItem::State> states;
};

QStringList filesIn(const QString &folder)
{
    // Hidden entries and folders are included so that hidden temporary files or stray directories
    // also count.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestMediaItem : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void convertsGeneratedClip_data();
    void convertsGeneratedClip();
    void audioOnlyFileConvertsWithoutThumbnail();
    void brokenFileIsInvalidInput();
    void videoOnlyFileFailsAndLeavesNoFile();
    void folderBelowFileReservesNothing();
    void relativeFolderIsRefused();
    void sameTitleTakesNextFreeName();
    void sourceNamedAtTheLimitConvertsTwice();
    void existingFileIsNeverTouched();
    void noFreeNameIsInvalidOutput();
    void pauseAndResumeFollowConverterReports();
    void removedItemCancelsAndLeavesNothing_data();
    void removedItemCancelsAndLeavesNothing();
    void xmlRoundTripKeepsLongDuration();
    void loadOfMissingOutputFails();
    void progressPostsNoEventPerReport();
    void savedThumbnailRoundTrip_data();
    void savedThumbnailRoundTrip();

private:
    QSharedPointer<MediaItem> start(const QString &clip,
                                    OutputFormat::Format format = OutputFormat::MP3Format,
                                    OutputFormat::Quality quality = OutputFormat::HighQuality,
                                    const QString &folder = {});

    std::unique_ptr<QTemporaryDir> mDir;
};

void TestMediaItem::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
}

QSharedPointer<MediaItem> TestMediaItem::start(const QString &clip, OutputFormat::Format format,
                                               OutputFormat::Quality quality,
                                               const QString &folder)
{
    OutputSettings settings;
    // An empty folder argument means the per-test temporary folder.
    settings.path = folder.isEmpty() ? mDir->path() : folder;
    settings.format = format;
    settings.quality = quality;
    return MediaItem::create(TestSupport::clip(clip), settings, {});
}

void TestMediaItem::convertsGeneratedClip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("container");
    // The exact bit rate is compared only for MP3 rows.
    QTest::addColumn<qint64>("bitRate"); // 0: not checked
    QTest::addColumn<QString>("qualityText");

    QTest::newRow("mp3 high at 320 kb/s")
        << int(OutputFormat::MP3Format) << int(OutputFormat::HighQuality) << ".mp3"
        << "mp3" << "mp3" << qint64(320000) << "MP3 \u00B7 320k";
    // Original quality keeps the source's 128 kb/s, and the quality text then carries no rate.
    QTest::newRow("mp3 original at the source's rate")
        << int(OutputFormat::MP3Format) << int(OutputFormat::OriginalQuality) << ".mp3"
        << "mp3" << "mp3" << qint64(128000) << "MP3";
    QTest::newRow("m4a") << int(OutputFormat::M4AFormat) << int(OutputFormat::MediumQuality)
                         << ".m4a" << "aac" << "mov,mp4,m4a,3gp,3g2,mj2" << qint64(0)
                         << "M4A \u00B7 256k";
    QTest::newRow("ogg") << int(OutputFormat::OGGFormat) << int(OutputFormat::LowQuality)
                         << ".ogg" << "vorbis" << "ogg" << qint64(0) << "OGG \u00B7 128k";
}

void TestMediaItem::convertsGeneratedClip()
{
    QFETCH(int, format);
    QFETCH(int, quality);
    QFETCH(QString, extension);
    QFETCH(QString, codec);
    QFETCH(QString, container);
    QFETCH(qint64, bitRate);
    QFETCH(QString, qualityText);

    const auto item = start(QStringLiteral("h264_aac_2s.mp4"), OutputFormat::Format(format),
                            OutputFormat::Quality(quality));
    StateLog log(item);
    QList<MediaItem::State> stateAtCompletion;
    // Records the state at the moment converterCompleted fires; the test expects DoneState to be
    // set already, so receivers see the final state.
    connect(item.data(), &MediaItem::converterCompleted, this,
            [&] { stateAtCompletion.append(item->state()); });

    QTRY_VERIFY_WITH_TIMEOUT(isFinal(item->state()), ConversionTimeout);
    QCOMPARE(log.states, (QList<MediaItem::State>{MediaItem::OpenState, MediaItem::ConvertState,
                                                  MediaItem::DoneState}));
    QCOMPARE(stateAtCompletion, QList<MediaItem::State>{MediaItem::DoneState});
    QCOMPARE(item->error(), MediaItem::NoError);
    QCOMPARE(item->quality(), qualityText);
    QCOMPARE(item->title(), QStringLiteral("h264_aac_2s"));
    // Duration is in milliseconds and must be within 100 of the clip's 2000.
    QVERIFY2(qAbs(item->duration() - 2000) < 100, qPrintable(QString::number(item->duration())));
    QVERIFY(!item->thumbnail().isEmpty());
    QCOMPARE(item->thumbnailPixmap().width(), 160);
    // Once done, completeness returns to 0 and the time to -1.
    QCOMPARE(item->converterCompleteness(), 0);
    QCOMPARE(item->converterTime(), qint64(-1));
    QCOMPARE(item->outputPath(), mDir->filePath(QStringLiteral("h264_aac_2s") + extension));

    const auto probe = TestSupport::probe(item->outputPath());
    QCOMPARE(probe.codec, codec);
    QCOMPARE(probe.formatName, container);
    QVERIFY2(qAbs(probe.duration - 2.0) < 0.2, qPrintable(QString::number(probe.duration)));
    if (bitRate != 0)
        QCOMPARE(probe.bitRate, bitRate);
    // Nothing beside the result: no placeholder, no temporary file.
    QCOMPARE(filesIn(mDir->path()), QStringList{QFileInfo(item->outputPath()).fileName()});
}

void TestMediaItem::audioOnlyFileConvertsWithoutThumbnail()
{
    // A source without video still converts, but produces no thumbnail.
    const auto item = start(QStringLiteral("aac_only_2s.m4a"));
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(item->state()), ConversionTimeout);
    QCOMPARE(item->state(), MediaItem::DoneState);
    QVERIFY(item->thumbnail().isEmpty());
    QCOMPARE(TestSupport::probe(item->outputPath()).codec, QStringLiteral("mp3"));
}

void TestMediaItem::brokenFileIsInvalidInput()
{
    const auto item = start(QStringLiteral("broken.mp4"));
    StateLog log(item);
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(item->state()), ConversionTimeout);
    // Opening fails, so the item never enters ConvertState.
    QCOMPARE(log.states, (QList<MediaItem::State>{MediaItem::OpenState, MediaItem::ErrorState}));
    QCOMPARE(item->error(), MediaItem::InvalidInputError);
    QCOMPARE(item->converterCompleteness(), 0);
    QCOMPARE(item->converterTime(), qint64(-1));
    // No output name is reserved, so the folder stays empty.
    QVERIFY(item->outputPath().isEmpty());
    QVERIFY(filesIn(mDir->path()).isEmpty());
}

void TestMediaItem::videoOnlyFileFailsAndLeavesNoFile()
{
    const auto item = start(QStringLiteral("video_only_2s.mp4"));
    StateLog log(item);
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(item->state()), ConversionTimeout);
    // Converting a source that has no audio starts, then fails.
    QCOMPARE(log.states, (QList<MediaItem::State>{MediaItem::OpenState, MediaItem::ConvertState,
                                                  MediaItem::ErrorState}));
    QCOMPARE(item->error(), MediaItem::ConvertError);
    // A name was reserved, but the file must be gone when the item fails.
    QVERIFY(!item->outputPath().isEmpty());
    QVERIFY2(filesIn(mDir->path()).isEmpty(), qPrintable(filesIn(mDir->path()).join(',')));
}

void TestMediaItem::folderBelowFileReservesNothing()
{
    const QString file = mDir->filePath(QStringLiteral("plain"));
    QFile(file).open(QIODevice::WriteOnly);
    const auto item = start(QStringLiteral("h264_aac_2s.mp4"), OutputFormat::MP3Format,
                            OutputFormat::HighQuality, file + QStringLiteral("/below"));
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(item->state()), ConversionTimeout);
    QCOMPARE(item->error(), MediaItem::InvalidOutputFolderError);
    QVERIFY(item->outputPath().isEmpty());
    // Only the plain file remains, which shows that nothing else was created.
    QCOMPARE(filesIn(mDir->path()), QStringList{QStringLiteral("plain")});
}

void TestMediaItem::relativeFolderIsRefused()
{
    const QString previous = QDir::currentPath();
    // The current folder is set to the temporary one so that anything created through the relative
    // path would show up in filesIn.
    QVERIFY(QDir::setCurrent(mDir->path()));
    const auto item = start(QStringLiteral("h264_aac_2s.mp4"), OutputFormat::MP3Format,
                            OutputFormat::HighQuality, QStringLiteral("rel/x"));
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(item->state()), ConversionTimeout);
    // Restored before the checks, so a failed comparison does not leave the process inside the
    // temporary folder.
    QDir::setCurrent(previous);
    QCOMPARE(item->error(), MediaItem::InvalidOutputFolderError);
    QVERIFY(filesIn(mDir->path()).isEmpty());
}

void TestMediaItem::sameTitleTakesNextFreeName()
{
    const QString first = mDir->filePath(QStringLiteral("h264_aac_2s.mp3"));
    const QString second = mDir->filePath(QStringLiteral("h264_aac_2s (2).mp3"));

    const auto a = start(QStringLiteral("h264_aac_2s.mp4"));
    // Leaving OpenState is enough; the name is already reserved at that point.
    QTRY_VERIFY_WITH_TIMEOUT(a->state() != MediaItem::OpenState, ConversionTimeout);
    QCOMPARE(a->outputPath(), first);
    // Reserved at once, before the converter writes anything.
    QVERIFY(QFileInfo::exists(first));

    const auto b = start(QStringLiteral("h264_aac_2s.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(a->state()) && isFinal(b->state()), ConversionTimeout);
    // The second item with the same title gets the numbered name, because the first file already
    // exists.
    QCOMPARE(b->outputPath(), second);
    for (const auto &item : {a, b}) {
        QCOMPARE(item->state(), MediaItem::DoneState);
        QCOMPARE(TestSupport::probe(item->outputPath()).codec, QStringLiteral("mp3"));
    }
}

// A source whose name fills the file-system limit, with a shorter extension than the output's:
// both conversions end done, the second under a title cut for its number.
void TestMediaItem::sourceNamedAtTheLimitConvertsTwice()
{
    QTemporaryDir sources;
    QVERIFY(sources.isValid());
    // 252 characters plus ".ts" make 255, filling the name. The output extension ".mp3" is one
    // character longer, so the first output is 250 'v' plus "~" plus ".mp3", again 255; the second
    // is expected to be cut further, to 243 'v'.
    const QString stem(252, QLatin1Char('v'));
    const QString source = sources.filePath(stem + QStringLiteral(".ts"));
    QVERIFY(QFile::copy(TestSupport::clip(QStringLiteral("h264_aac_2s.mp4")), source));

    OutputSettings settings;
    settings.path = mDir->path();
    settings.format = OutputFormat::MP3Format;
    settings.quality = OutputFormat::HighQuality;
    const auto a = MediaItem::create(source, settings, {});
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(a->state()), ConversionTimeout);
    const auto b = MediaItem::create(source, settings, {});
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(b->state()), ConversionTimeout);

    QCOMPARE(QFileInfo(a->outputPath()).fileName(), QString(250, QLatin1Char('v')) + "~.mp3");
    QCOMPARE(QFileInfo(b->outputPath()).fileName(), QString(243, QLatin1Char('v')) + "~.mp3");
    for (const auto &item : {a, b}) {
        QCOMPARE(item->state(), MediaItem::DoneState);
        QCOMPARE(TestSupport::probe(item->outputPath()).codec, QStringLiteral("mp3"));
    }
    // Two outputs and nothing else in the folder.
    QCOMPARE(filesIn(mDir->path()).size(), 2);
}

void TestMediaItem::existingFileIsNeverTouched()
{
    const QString existing = mDir->filePath(QStringLiteral("h264_aac_2s.mp3"));
    {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Content that the item must leave alone.
        file.write("keep");
    }
    const auto item = start(QStringLiteral("h264_aac_2s.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(item->state()), ConversionTimeout);
    // The taken plain name makes the item use the "(2)" name.
    QCOMPARE(item->outputPath(), mDir->filePath(QStringLiteral("h264_aac_2s (2).mp3")));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

void TestMediaItem::noFreeNameIsInvalidOutput()
{
    // The copied source is named "t" so that its output names are short and easy to fill.
    const QString source = mDir->filePath(QStringLiteral("t.mp4"));
    QVERIFY(QFile::copy(TestSupport::clip(QStringLiteral("h264_aac_2s.mp4")), source));
    const QString folder = mDir->filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile(folder + QStringLiteral("/t.mp3")).open(QIODevice::WriteOnly));
    // Together with "t.mp3" this makes 9999 taken names, "t (2)" up to "t (9999)".
    for (int i = 2; i <= 9999; ++i)
        QVERIFY(QFile(folder + QStringLiteral("/t (%1).mp3").arg(i)).open(QIODevice::WriteOnly));

    OutputSettings settings;
    settings.path = folder;
    const auto item = MediaItem::create(source, settings, {});
    StateLog log(item);
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(item->state()), ConversionTimeout);
    // Naming fails before conversion starts, so the state goes straight from Open to Error.
    QCOMPARE(log.states, (QList<MediaItem::State>{MediaItem::OpenState, MediaItem::ErrorState}));
    QCOMPARE(item->error(), MediaItem::InvalidOutputError);
    // Still 9999 files, so the failed item added nothing.
    QCOMPARE(QDir(folder).entryList(QDir::Files).count(), 9999);
}

void TestMediaItem::pauseAndResumeFollowConverterReports()
{
    // A 60-second clip gives time to pause before the conversion ends.
    const auto item = start(QStringLiteral("h264_aac_60s.mp4"));
    StateLog log(item);
    int highestCompleteness = 0;
    bool offGuiThread = false;
    connect(item.data(), &MediaItem::converterCompletenessChanged, this, [&] {
        highestCompleteness = qMax(highestCompleteness, item->converterCompleteness());
        offGuiThread |= QThread::currentThread() != qApp->thread();
    }, Qt::DirectConnection);
    QTRY_VERIFY_WITH_TIMEOUT(item->state() != MediaItem::OpenState, ConversionTimeout);
    QCOMPARE(item->state(), MediaItem::ConvertState);

    item->pauseConverter();
    QCOMPARE(item->state(), MediaItem::ConvertState); // only the converter's report moves it
    QTRY_COMPARE_WITH_TIMEOUT(item->state(), MediaItem::PauseState, ConversionTimeout);

    item->resumeConverter();
    // Resuming, like pausing, changes the state only once the converter reports back.
    QCOMPARE(item->state(), MediaItem::PauseState);
    QTRY_VERIFY_WITH_TIMEOUT(isFinal(item->state()), ConversionTimeout);
    QCOMPARE(log.states, (QList<MediaItem::State>{MediaItem::OpenState, MediaItem::ConvertState,
                                                  MediaItem::PauseState, MediaItem::ConvertState,
                                                  MediaItem::DoneState}));
    QVERIFY2(qAbs(TestSupport::probe(item->outputPath()).duration - 60.0) < 0.5,
             qPrintable(item->outputPath()));
    // Progress arrived, and only ever on the item's own thread.
    QVERIFY(highestCompleteness > 0);
    QVERIFY(!offGuiThread);
}

void TestMediaItem::removedItemCancelsAndLeavesNothing_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("while converting") << false;
    QTest::newRow("while paused") << true;
}

void TestMediaItem::removedItemCancelsAndLeavesNothing()
{
    QFETCH(bool, paused);
    auto item = start(QStringLiteral("h264_aac_60s.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(item->state() != MediaItem::OpenState, ConversionTimeout);
    QCOMPARE(item->state(), MediaItem::ConvertState);
    // The output name is already reserved on disk while the conversion runs.
    QVERIFY(QFileInfo::exists(item->outputPath()));
    if (paused) {
        item->pauseConverter();
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), MediaItem::PauseState, ConversionTimeout);
    }

    int signalsAfterRemoval = 0;
    bool removed = false;
    // Counting adds one only after removed is set, so signals from before the removal are ignored.
    connect(item.data(), &MediaItem::stateChanged, this, [&] { signalsAfterRemoval += removed; });
    connect(item.data(), &MediaItem::converterCompletenessChanged, this,
            [&] { signalsAfterRemoval += removed; });
    connect(item.data(), &MediaItem::converterCompleted, this, [&] { signalsAfterRemoval += removed; });
    connect(item.data(), &MediaItem::errorChanged, this, [&] { signalsAfterRemoval += removed; });

    // Set before the reset, so any signal emitted while the item is destroyed counts as well.
    removed = true;
    // The test holds the only reference shown here, so resetting it destroys the item.
    item.reset();
    // The job notices the cancel, drops its temporary file, and the placeholder goes with it.
    QTRY_VERIFY_WITH_TIMEOUT(filesIn(mDir->path()).isEmpty(), ConversionTimeout);
    QCOMPARE(signalsAfterRemoval, 0);
}

void TestMediaItem::xmlRoundTripKeepsLongDuration()
{
    // The output file has to exist for load to succeed.
    const QString output = mDir->filePath(QStringLiteral("done.mp3"));
    {
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Item"));
    element.setAttribute(QStringLiteral("title"), QStringLiteral("Long"));
    element.setAttribute(QStringLiteral("outputPath"), output);
    // Five billion milliseconds exceed the 32-bit int range, so the value survives only if the
    // duration is kept as 64 bits.
    element.setAttribute(QStringLiteral("duration"), QStringLiteral("5000000000"));
    element.setAttribute(QStringLiteral("quality"), QStringLiteral("MP3"));

    const auto restored = MediaItem::createRestored({});
    QVERIFY(restored->load(document, element));
    // A successfully loaded item is considered already converted.
    QCOMPARE(restored->state(), MediaItem::DoneState);
    QCOMPARE(restored->duration(), qint64(5000000000));
    QCOMPARE(restored->title(), QStringLiteral("Long"));
    QCOMPARE(restored->outputPath(), output);

    QDomElement saved = document.createElement(QStringLiteral("Item"));
    QVERIFY(restored->save(document, saved));
    const auto again = MediaItem::createRestored({});
    QVERIFY(again->load(document, saved));
    QCOMPARE(again->duration(), qint64(5000000000));
    QCOMPARE(again->quality(), QStringLiteral("MP3"));
    // The saved attribute keeps the full digits.
    QCOMPARE(saved.attribute(QStringLiteral("duration")), QStringLiteral("5000000000"));
}

void TestMediaItem::loadOfMissingOutputFails()
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Item"));
    element.setAttribute(QStringLiteral("outputPath"), mDir->filePath(QStringLiteral("gone.mp3")));
    const auto item = MediaItem::createRestored({});
    QVERIFY(!item->load(document, element));
    // A failed load leaves the item without a state.
    QCOMPARE(item->state(), MediaItem::NoState);
}

namespace {

// Counts the queued calls delivered to an object.
class MetaCallCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // MetaCall events are queued slot calls posted to the object.
        count += event->type() == QEvent::MetaCall;
        // Returning false lets each event through after it is counted.
        return false;
    }
};

} // namespace

// A conversion reports its progress many times a second; the item reads it on its own poll,
// so the GUI thread receives only the open, thumbnail and state results, however long the
// conversion.
void TestMediaItem::progressPostsNoEventPerReport()
{
    const auto item = start(QStringLiteral("h264_aac_60s.mp4"), OutputFormat::MP3Format,
                            OutputFormat::HighQuality);
    MetaCallCounter calls;
    item->installEventFilter(&calls);

    QTRY_VERIFY_WITH_TIMEOUT(isFinal(item->state()), ConversionTimeout);
    QCOMPARE(item->state(), MediaItem::DoneState);
    // Opened, thumbnail, done; with room for a pause and resume report the job may add.
    QVERIFY2(calls.count <= 5, qPrintable(QString::number(calls.count)));
}

void TestMediaItem::savedThumbnailRoundTrip_data()
{
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<bool>("showBeforeSaving");

    QTest::newRow("picture, saved unseen") << true << false;
    QTest::newRow("picture, shown then saved") << true << true;
    QTest::newRow("no picture") << false << false;
}

// A restored picture comes back as saved, and saving it again writes the very same text
// instead of encoding it anew; an item saved without one has none after the restart.
void TestMediaItem::savedThumbnailRoundTrip()
{
    QFETCH(bool, withPicture);
    QFETCH(bool, showBeforeSaving);
    const QString output = mDir->filePath(QStringLiteral("done.mp3"));
    {
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Each pixel gets its own colour, so any change made by encoding and decoding shows up. x
    // times 16 peaks at 240 and y times 28 at 224, both within 0 to 255.
    QImage image(16, 9, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 16, y * 28, (x * y) % 256));
    }
    const QString text = Base::Transform::pixmapToBase64(QPixmap::fromImage(image));

    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Item"));
    element.setAttribute(QStringLiteral("outputPath"), output);
    // The row with no picture leaves the attribute out entirely.
    if (withPicture)
        element.setAttribute(QStringLiteral("thumbnail"), text);
    const auto restored = MediaItem::createRestored({});
    QVERIFY(restored->load(document, element));

    QCOMPARE(restored->thumbnail().isEmpty(), !withPicture);
    if (showBeforeSaving)
        QCOMPARE(restored->thumbnailPixmap().toImage().convertToFormat(QImage::Format_RGB32), image);
    QDomElement saved = document.createElement(QStringLiteral("Item"));
    // Saving after showing checks that decoding the picture does not make the item encode it anew.
    QVERIFY(restored->save(document, saved));
    QCOMPARE(saved.hasAttribute(QStringLiteral("thumbnail")), withPicture);
    if (!withPicture) {
        // Without a saved picture, asking for the pixmap yields a null one.
        QVERIFY(restored->thumbnailPixmap().isNull());
        return;
    }
    // Identical text, not just an equal picture.
    QCOMPARE(saved.attribute(QStringLiteral("thumbnail")), text);
    QCOMPARE(restored->thumbnailPixmap().toImage().convertToFormat(QImage::Format_RGB32), image);
}

QTEST_MAIN(TestMediaItem)
#include "tst_mediaitem.moc"
