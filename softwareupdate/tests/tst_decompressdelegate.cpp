/*
 * Checks how DecompressDelegate and ZipDecompressDelegate turn extraction callbacks into
 * DecompressEvents for a manager object, with Receiver playing that manager. Reports reach the
 * Receiver only when posted events are sent, so each test calls sendPostedEvents before it reads
 * the log. The delegate also reads a shared atomic cancel flag, which the tests set before any
 * extraction starts. Extraction runs both inline and on a std::thread, and the cancel cases also
 * check each front end's return code and what ended up on disk.
 */
#include "softwareupdate/decompressdelegate.h"

#include "softwareupdate/decompressevent.h"
#include "softwareupdate/extract/lzma_decode.h"
#include "softwareupdate/extract/minizip_unzip.h"
#include "softwareupdate/extract/tests/archive_test_support.h"

#include <QtTest>

#include <memory>
#include <thread>

namespace {

// Stands in for the update manager: writes down every DecompressEvent it receives into a
// list that outlives it.
class Receiver : public QObject
{
public:
    explicit Receiver(QStringList *log)
        : mLog(log)
    {
    }

protected:
    // Events of any other type are ignored, so the static_cast below only ever sees a
    // DecompressEvent. Progress is logged with its completeness and an error with its message.
    void customEvent(QEvent *event) override
    {
        if (event->type() != SoftwareUpdate::DecompressEvent::EventType)
            return;
        const auto *decompress = static_cast<SoftwareUpdate::DecompressEvent *>(event);
        *mLog << (decompress->isProgress()
                      ? QStringLiteral("progress %1").arg(decompress->completeness())
                      : QStringLiteral("error %1").arg(decompress->message()));
    }

private:
    // Not owned: the list belongs to the test and stays valid after the Receiver is destroyed,
    // which the manager-gone row relies on.
    QStringList *mLog;
};

} // namespace

class TestDecompressDelegate : public QObject
{
    Q_OBJECT
private slots:
    void postsReportsWhileTheManagerWaits_data();
    void postsReportsWhileTheManagerWaits();
    void carriesAnExtractionFromAWorkerThread();
    void cancelledExtractionStopsWithoutEvents_data();
    void cancelledExtractionStopsWithoutEvents();
};

void TestDecompressDelegate::postsReportsWhileTheManagerWaits_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("managerGone");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("isCancelled");

    // A report of 99.9 is logged as progress 99, so the fraction is dropped rather than rounded.
    QTest::newRow("reports") << false << false << false
                             << QStringList{"progress 99", "error caf\u00e9 broken"} << false;
    // Silent mode drops progress but still lets errors through.
    QTest::newRow("silent keeps failures")
        << true << false << false << QStringList{"error caf\u00e9 broken"} << false;
    // A flag set before reporting suppresses both reports, and isCancelled answers true.
    QTest::newRow("cancelled") << false << true << false << QStringList{} << true;
    // Destroying the manager before any report makes the delegate post nothing and count as
    // cancelled, even though the flag itself stays false.
    QTest::newRow("manager gone") << false << false << true << QStringList{} << true;
}

void TestDecompressDelegate::postsReportsWhileTheManagerWaits()
{
    QFETCH(bool, silent);
    QFETCH(bool, cancelled);
    QFETCH(bool, managerGone);
    QFETCH(QStringList, events);
    QFETCH(bool, isCancelled);

    QStringList log;
    auto manager = std::make_unique<Receiver>(&log);
    std::atomic<bool> cancelFlag{cancelled};
    SoftwareUpdate::DecompressDelegate delegate(manager.get(), &cancelFlag, silent);
    if (managerGone)
        manager.reset();

    delegate.progress(99.9);
    // The byte string handed to error must reach the log as the row's text, with its accented
    // letter intact.
    delegate.error("caf\xc3\xa9 broken");
    QCOMPARE(delegate.isCancelled(), isCancelled);
    // Reports are queued, so the log fills only once posted events are sent here.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(log, events);
}

void TestDecompressDelegate::carriesAnExtractionFromAWorkerThread()
{
    archive_test::scratch_dir work;
    archive_test::archive_maker(archive_test::format::zip, work.path() / "a.zip")
        .file("one", "1")
        .file("two", "2")
        .file("../three", "3")
        .file("four", "4");

    QStringList log;
    Receiver manager(&log);
    std::atomic<bool> cancelFlag{false};
    const QString archive = QString::fromStdString(work.path() / "a.zip");
    const QString output = QString::fromStdString(work.path() / "out");
    SoftwareUpdate::ZipDecompressDelegate delegate(&manager, &cancelFlag, false);
    int result = -1;
    // The delegate is called on this worker thread while the Receiver lives on the test thread.
    // Its events wait in the queue until sendPostedEvents after join, and join also makes result
    // safe to read.
    std::thread job([&] {
        result = vantel::minizipcxx::unzip(delegate, archive.toStdString(), output.toStdString());
    });
    job.join();
    QCoreApplication::sendPostedEvents();

    // The refused '../three' entry ends with a named error. Nothing is logged for 'four', and
    // nothing follows the error.
    QCOMPARE(result, 3);
    QCOMPARE(log, (QStringList{"progress 0", "progress 25",
                               "error refused entry name '../three': leads outside the folder"}));
}

void TestDecompressDelegate::cancelledExtractionStopsWithoutEvents_data()
{
    QTest::addColumn<bool>("sevenZip");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("extracted");
    // The 7z front end asks while it reads the header, before the first entry.
    QTest::newRow("7z") << true << 1 << QStringList{};
    QTest::newRow("zip") << false << 5 << QStringList{"one"};
}

void TestDecompressDelegate::cancelledExtractionStopsWithoutEvents()
{
    QFETCH(bool, sevenZip);
    QFETCH(int, result);
    QFETCH(QStringList, extracted);
    archive_test::scratch_dir work;
    const auto archive = work.path() / (sevenZip ? "a.7z" : "a.zip");
    archive_test::archive_maker(sevenZip ? archive_test::format::seven_zip
                                         : archive_test::format::zip,
                                archive)
        .file("one", "1")
        .file("two", "2");

    QStringList log;
    Receiver manager(&log);
    // The manager's cancel sets the flag; an entry in hand is still finished.
    std::atomic<bool> cancelFlag{true};
    SoftwareUpdate::DecompressDelegate delegate(&manager, &cancelFlag, false);
    const auto output = work.path() / "out";
    // Both front ends run inline with the flag already set, so their first cancel check sees it.
    const int code = sevenZip ? vantel::lzmacxx::decode(delegate, archive, output)
                              : vantel::minizipcxx::unzip(delegate, archive, output);
    QCoreApplication::sendPostedEvents();

    QCOMPARE(code, result);
    // A cancelled extraction posts neither progress nor an error.
    QCOMPARE(log, QStringList{});
    QStringList found;
    // The 7z case may leave no output folder at all, so the tree is listed only when it exists.
    if (std::filesystem::exists(output)) {
        for (const auto &path : archive_test::list_tree(output))
            found << QString::fromStdString(path);
    }
    QCOMPARE(found, extracted);
}

QTEST_GUILESS_MAIN(TestDecompressDelegate)
#include "tst_decompressdelegate.moc"
