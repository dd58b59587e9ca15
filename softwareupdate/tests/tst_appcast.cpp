/*
 * Tests readAppcast, feedBodyForLog and ApplicationFolder's write-protection check. Small string
 * builders assemble a feed whose items carry a version, notes, link and enclosures, and
 * standardOffer builds the Patch such an item should yield. Each data row therefore pairs a feed
 * body and Rules with an expected AppcastOutcome. readsFeeds reads every row as if version 1.0
 * were installed on this platform, compares a one-line description, then the patch itself. The
 * folder tests point ApplicationFolder at temporary directories, reset its path to empty
 * afterwards, and fork an unprivileged child when run as root.
 */
#include "softwareupdate/appcast.h"

#include "base/platform.h"
#include "softwareupdate/applicationfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using SoftwareUpdate::AppcastOutcome;
using SoftwareUpdate::Patch;

namespace {

// Must stay in RFC 2822 form: standardOffer parses it with Qt::RFC2822Date, and the ISO row swaps
// it out to get an invalid date.
const QString pubDateText = QStringLiteral("Sat, 12 Dec 2026 10:00:00 +0000");

// "%OS%" in a snippet stands for this machine's platform string.
QByteArray feed(const QString &items, const QString &root = "rss")
{
    // The root name is a parameter because any root is accepted, as the "any root name" row
    // checks; only the channel directly beneath it matters.
    QString text = "<" + root + " version=\"2.0\"><channel><title>Quill Sonvex</title>" + items
                   + "</channel></" + root + ">";
    // Replacing after assembly lets every snippet, enclosures included, name this platform without
    // knowing it.
    return text.replace("%OS%", Base::Platform::platform()).toUtf8();
}

QString lzmaEnclosure(const QString &v, const QString &extra = QString())
{
    // Each value is tagged with its version (md5-3.0, sys-3.0), so a field taken from the wrong
    // item shows up in the comparison; %2 adds extra attributes to the same element.
    return QStringLiteral("<enclosure sparkle:os=\"%OS%\" sparkle:urlLzma=\"https://127.0.0.1/u/%1.7z\""
                          " sparkle:md5Lzma=\"md5-%1\" sparkle:sha256Lzma=\"sha-%1\""
                          " sparkle:minimumSystemVersion=\"sys-%1\" %2/>")
        .arg(v, extra);
}

// Everything but the enclosures and the link.
QString itemHead(const QString &v)
{
    // Every item shares one pubDate, so dates never decide which item wins.
    return QStringLiteral("<title>Quill Sonvex %1</title><description>notes %1</description>"
                          "<pubDate>%2</pubDate><sparkle:version>%1</sparkle:version>")
        .arg(v, pubDateText);
}

QString itemLink(const QString &v)
{
    return QStringLiteral("<link>https://127.0.0.1/page/%1</link>").arg(v);
}

QString item(const QString &content)
{
    return "<item>" + content + "</item>";
}

// An item with a link and an lzma archive for this platform.
QString standardItem(const QString &v)
{
    return item(itemHead(v) + itemLink(v) + lzmaEnclosure(v));
}

// The offer standardItem(v) makes.
Patch standardOffer(const QString &v, const QStringList &notes)
{
    // Mirrors standardItem field by field; the kind is lzma because that enclosure carries only
    // sparkle:urlLzma.
    Patch p;
    p.title = "Quill Sonvex " + v;
    p.releaseNotes = notes;
    p.pubDate = QDateTime::fromString(pubDateText, Qt::RFC2822Date);
    p.version = v;
    p.link = "https://127.0.0.1/page/" + v;
    p.archiveUrl = "https://127.0.0.1/u/" + v + ".7z";
    p.archiveKind = QStringLiteral("lzma");
    p.md5 = "md5-" + v;
    p.minimumSystemVersion = "sys-" + v;
    p.sha256 = "sha-" + v;
    return p;
}

// Works on a copy, so rows can start from a standard offer and change only the fields that differ.
Patch changed(Patch p, const std::function<void(Patch &)> &change)
{
    change(p);
    return p;
}

Patch manualOffer(const QString &v, const QStringList &notes)
{
    // A manual offer in these rows keeps title, notes, link and minimum system version and drops
    // the archive URL, kind and both checksums.
    return changed(standardOffer(v, notes), [](Patch &p) {
        p.manual = true;
        p.archiveUrl.clear();
        p.archiveKind.clear();
        p.md5.clear();
        p.sha256.clear();
    });
}

// Gives QCOMPARE a one-line text, so a failure names the differing field; readsFeeds then compares
// the whole patch as well.
QString describe(const AppcastOutcome &o)
{
    if (o.kind == AppcastOutcome::Unreadable)
        return "unreadable: " + o.error;
    if (o.kind == AppcastOutcome::NoUpdate)
        return "no update";
    const Patch &p = o.patch;
    // There are eleven placeholders: the first arg call fills %1 to %9, the second fills %10 and
    // %11.
    return QStringLiteral("offer: title=%1 notes=[%2] pubDate=%3 version=%4 manual=%5 link=%6 "
                          "archive=%7 kind=%8 md5=%9 minimumSystem=%10 sha256=%11")
        .arg(p.title, p.releaseNotes.join('|'),
             p.pubDate.isValid() ? p.pubDate.toString(Qt::ISODate) : QString("invalid"), p.version,
             p.manual ? "true" : "false", p.link, p.archiveUrl, p.archiveKind, p.md5)
        .arg(p.minimumSystemVersion, p.sha256);
}

AppcastOutcome offered(const Patch &p)
{
    AppcastOutcome o;
    o.kind = AppcastOutcome::Offer;
    o.patch = p;
    return o;
}

AppcastOutcome noUpdate()
{
    // Rows compare against this default-constructed outcome as the "no update" result.
    return AppcastOutcome();
}

AppcastOutcome unreadable(const QString &error)
{
    AppcastOutcome o;
    o.kind = AppcastOutcome::Unreadable;
    o.error = error;
    return o;
}

// Root writes anywhere: under root the question is asked from a child process that runs
// as "nobody".
bool writeProtectedForUser(const QString &folder)
{
    SoftwareUpdate::ApplicationFolder::setPath(folder);
    // An unprivileged run asks directly; the path is reset right after, so later tests see the
    // default folder.
    if (::geteuid() != 0) {
        const bool result = SoftwareUpdate::ApplicationFolder::isWriteProtected();
        SoftwareUpdate::ApplicationFolder::setPath(QString());
        return result;
    }
    // The child reports through its exit status: 1 protected, 0 writable, 2 if it could not drop
    // privileges.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group must change first: once the user id is no longer root, setgid would be
        // refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(SoftwareUpdate::ApplicationFolder::isWriteProtected() ? 1 : 0);
    }
    // Only the parent's setting is reset here; the forked child keeps its own copy of the path.
    SoftwareUpdate::ApplicationFolder::setPath(QString());
    int status = 0;
    // A failed fork or wait, an abnormal exit or status 2 aborts the run instead of giving a wrong
    // answer.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) > 1) {
        qFatal("the unprivileged probe did not run");
    }
    return WEXITSTATUS(status) == 1;
}

// Per-row inputs for readAppcast: beta access, the version to skip, and what mustInstallByHand
// answers.
struct Rules
{
    bool beta = false;
    QString skip;
    bool byHand = false;
};

} // namespace

// Lets both types sit in QTest data columns and be fetched by QFETCH.
Q_DECLARE_METATYPE(AppcastOutcome)
Q_DECLARE_METATYPE(Rules)

class TestAppcast : public QObject
{
    Q_OBJECT
private slots:
    void readsFeeds_data();
    void readsFeeds();
    void asksAboutTheFolderOnlyForArchives();
    void bodyForLog_data();
    void bodyForLog();
    void writeProtection();
    void readOnlyFolderIsWriteProtected();
};

void TestAppcast::readsFeeds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<AppcastOutcome>("expected");

    const Rules plain;
    const QString v3 = standardItem("3.0"), v2 = standardItem("2.0");

    // Newest first; the scan ends at the first item not newer than 1.0.
    QTest::newRow("newest wins, notes down to the first not newer")
        << feed(v3 + v2 + standardItem("1.0") + standardItem("2.5")) << plain
        << offered(standardOffer("3.0", {"notes 3.0", "notes 2.0"}));
    QTest::newRow("empty channel") << feed("") << plain << noUpdate();
    // Items are read in feed order and 1.0, the installed version, ends the scan, so the newer 3.0
    // after it is never seen.
    QTest::newRow("first item not newer hides later ones")
        << feed(standardItem("1.0") + v3) << plain << noUpdate();
    // An item without sparkle:version is passed over without ending the scan and adds no notes.
    QTest::newRow("item without version is passed over")
        << feed(item(itemLink("9.0") + lzmaEnclosure("9.0")) + v2) << plain
        << offered(standardOffer("2.0", {"notes 2.0"}));
    // An empty version, unlike a missing one, ends the scan before 2.0 is reached.
    QTest::newRow("empty version ends the scan")
        << feed(item("<sparkle:version></sparkle:version>" + lzmaEnclosure("9.0")) + v2) << plain
        << noUpdate();
    // Notes come from each newer item for this platform: 3.0 has only a windows-64 enclosure and
    // is left out, 1.5 has no link yet adds notes, 0.9 ends the scan.
    QTest::newRow("feed notes in feed order, only items for us")
        << feed(standardItem("4.0")
                + item(itemHead("3.0") + itemLink("3.0")
                       + "<enclosure sparkle:os=\"windows-64\" sparkle:urlLzma=\"https://127.0.0.1/w.7z\"/>")
                + v2 + item(itemHead("1.5") + lzmaEnclosure("1.5")) + standardItem("0.9"))
        << plain << offered(standardOffer("4.0", {"notes 4.0", "notes 2.0", "notes 1.5"}));

    // The beta rule: the conditional version 3.0 against the item's 2.0.
    const auto betaItem = [](const QString &attributes) {
        // The item has no pubDate or description, so the expected offer has an invalid date and a
        // single empty note.
        return feed(item("<title>Quill Sonvex</title>" + itemLink("b")
                         + "<sparkle:conditionalVersion " + attributes
                         + ">3.0</sparkle:conditionalVersion><sparkle:version>2.0</sparkle:version>"
                           "<enclosure sparkle:os=\"%OS%\" sparkle:urlLzma=\"https://127.0.0.1/b.7z\"/>"));
    };
    const auto betaOffer = [](const QString &v) {
        Patch p;
        p.title = "Quill Sonvex";
        p.releaseNotes = QStringList{QString()};
        p.version = v;
        p.link = "https://127.0.0.1/page/b";
        p.archiveUrl = "https://127.0.0.1/b.7z";
        p.archiveKind = QStringLiteral("lzma");
        return offered(p);
    };
    // With no attributes the conditional version applies to everyone, so 3.0 is offered.
    QTest::newRow("conditional without attribute, beta off")
        << betaItem("") << plain << betaOffer("3.0");
    QTest::newRow("conditional beta, beta on")
        << betaItem("sparkle:beta=\"1\"") << Rules{true, {}, false} << betaOffer("3.0");
    // A beta-only conditional falls back to the item's own 2.0 when beta access is off.
    QTest::newRow("conditional beta, beta off")
        << betaItem("sparkle:beta=\"1\"") << plain << betaOffer("2.0");
    // Any attribute besides sparkle:beta disqualifies the conditional even with beta on, and the
    // next row shows that one extra attribute is enough.
    QTest::newRow("conditional other attribute, beta on")
        << betaItem("sparkle:channel=\"x\"") << Rules{true, {}, false} << betaOffer("2.0");
    QTest::newRow("conditional beta and another attribute, beta on")
        << betaItem("sparkle:beta=\"1\" sparkle:channel=\"x\"") << Rules{true, {}, false}
        << betaOffer("2.0");

    // The skip rule (the manager applies it to silent checks only).
    QTest::newRow("skipped version stops the scan")
        << feed(v3 + v2) << Rules{false, "3.0", false} << noUpdate();
    // Skipping 2.0 ends the scan there, so 3.0 is offered with only its own notes.
    QTest::newRow("versions above the skipped one still offered")
        << feed(v3 + v2) << Rules{false, "2.0", false}
        << offered(standardOffer("3.0", {"notes 3.0"}));

    // The platform must match exactly; the upper-case name counts as another os.
    QTest::newRow("os in another letter case is refused")
        << feed(item(itemHead("2.0") + itemLink("2.0")
                     + "<enclosure sparkle:os=\"" + Base::Platform::platform().toUpper()
                     + "\" sparkle:urlLzma=\"https://127.0.0.1/u/2.0.7z\"/>"))
        << plain << noUpdate();
    QTest::newRow("enclosure for another os, then ours")
        << feed(item(itemHead("2.0") + itemLink("2.0")
                     + "<enclosure sparkle:os=\"fedora-64\" sparkle:urlLzma=\"https://127.0.0.1/f.7z\"/>"
                     + lzmaEnclosure("2.0")))
        << plain << offered(standardOffer("2.0", {"notes 2.0"}));
    // An enclosure without sparkle:os or lzma attributes yields a zip offer from its plain url,
    // with no checksums or minimum system version.
    QTest::newRow("enclosure without os is for every platform")
        << feed(item(itemHead("2.0") + itemLink("2.0")
                     + "<enclosure url=\"https://127.0.0.1/any.zip\"/>"))
        << plain << offered(changed(standardOffer("2.0", {"notes 2.0"}), [](Patch &p) {
               p.archiveUrl = "https://127.0.0.1/any.zip";
               p.archiveKind = QStringLiteral("zip");
               p.md5.clear();
               p.sha256.clear();
               p.minimumSystemVersion.clear();
           }));
    QTest::newRow("enclosure version over the item's")
        << feed(item(itemHead("2.0") + itemLink("2.0")
                     + lzmaEnclosure("2.0", "sparkle:version=\"2.0.7\"")))
        << plain << offered(changed(standardOffer("2.0", {"notes 2.0"}), [](Patch &p) {
               p.version = "2.0.7";
           }));
    // The enclosure's 0.9 replaces the item's 3.0 and is not newer than 1.0, yet the item is only
    // passed over: the scan goes on and offers 2.0.
    QTest::newRow("enclosure version not newer: next item")
        << feed(item(itemHead("3.0") + itemLink("3.0")
                     + lzmaEnclosure("3.0", "sparkle:version=\"0.9\""))
                + v2)
        << plain << offered(standardOffer("2.0", {"notes 2.0"}));

    // The installed 1.0 is too old for the archive of 3.0.
    const QString blocked3 =
        itemHead("3.0") + lzmaEnclosure("3.0", "sparkle:minimumApplicationVersion=\"2.0\"");
    // The installed 1.0 is below the archive's minimum 2.0, so 3.0 becomes a manual offer; the
    // notes of 2.0 still follow.
    QTest::newRow("too old for the archive: manual offer with a link")
        << feed(item(blocked3 + itemLink("3.0")) + v2) << plain
        << offered(manualOffer("3.0", {"notes 3.0", "notes 2.0"}));
    // Without a link no manual offer is made, so the scan moves on to 2.0.
    QTest::newRow("too old for the archive, no link: next item")
        << feed(item(blocked3) + v2) << plain << offered(standardOffer("2.0", {"notes 2.0"}));
    // The second enclosure has an empty os and no minimum application version, and it yields the
    // normal offer of 3.0.
    QTest::newRow("too old for one enclosure, the next one fits")
        << feed(item(blocked3 + itemLink("3.0")
                     + lzmaEnclosure("3.0").replace("sparkle:os=\"%OS%\"", "sparkle:os=\"\"")))
        << plain << offered(standardOffer("3.0", {"notes 3.0"}));
    // A repeated attribute makes the document ill-formed, whichever value would have won.
    QTest::newRow("repeated attribute")
        << feed(item(itemHead("3.0") + itemLink("3.0") + lzmaEnclosure("3.0", "sparkle:os=\"\"")))
        << plain << unreadable("can't read xml data");
    // The minimum is inclusive: a value equal to the installed 1.0 passes.
    QTest::newRow("minimum application version equal to ours")
        << feed(item(itemHead("2.0") + itemLink("2.0")
                     + lzmaEnclosure("2.0", "sparkle:minimumApplicationVersion=\"1.0\"")))
        << plain << offered(standardOffer("2.0", {"notes 2.0"}));

    // The lzma attributes win over url, md5 and sparkle:sha256 on the same enclosure.
    QTest::newRow("lzma before zip")
        << feed(item(itemHead("2.0") + itemLink("2.0")
                     + lzmaEnclosure("2.0", "url=\"https://127.0.0.1/u/2.0.zip\" md5=\"zip-md5\" "
                                            "sparkle:sha256=\"zip-sha\"")))
        << plain << offered(standardOffer("2.0", {"notes 2.0"}));
    // With only a zip url, sparkle:md5Lzma is ignored, and an http archive address is accepted.
    QTest::newRow("zip alone")
        << feed(item(itemHead("2.0") + itemLink("2.0")
                     + "<enclosure sparkle:os=\"%OS%\" url=\"http://127.0.0.1/u/2.0.zip\" "
                       "md5=\"zip-md5\" sparkle:sha256=\"zip-sha\" sparkle:md5Lzma=\"lz\"/>"))
        << plain << offered(changed(standardOffer("2.0", {"notes 2.0"}), [](Patch &p) {
               p.archiveUrl = "http://127.0.0.1/u/2.0.zip";
               p.archiveKind = QStringLiteral("zip");
               p.md5 = "zip-md5";
               p.sha256 = "zip-sha";
               p.minimumSystemVersion.clear();
           }));
    // The ftp lzma address is not used; the zip url of the same enclosure is taken, without sha256
    // since none is given.
    QTest::newRow("lzma address not on the web: zip")
        << feed(item(itemHead("2.0") + itemLink("2.0")
                     + "<enclosure sparkle:urlLzma=\"ftp://127.0.0.1/u/2.0.7z\" "
                       "url=\"https://127.0.0.1/u/2.0.zip\" md5=\"zip-md5\"/>"))
        << plain << offered(changed(standardOffer("2.0", {"notes 2.0"}), [](Patch &p) {
               p.archiveUrl = "https://127.0.0.1/u/2.0.zip";
               p.archiveKind = QStringLiteral("zip");
               p.md5 = "zip-md5";
               p.sha256.clear();
               p.minimumSystemVersion.clear();
           }));

    // Only RFC 2822 dates parse; an ISO string leaves pubDate invalid, but the offer stands.
    QTest::newRow("ISO pubDate is an invalid date")
        << feed(item(itemHead("2.0").replace(pubDateText, "2026-12-12T10:00:00Z") + itemLink("2.0")
                     + lzmaEnclosure("2.0")))
        << plain << offered(changed(standardOffer("2.0", {"notes 2.0"}), [](Patch &p) {
               p.pubDate = QDateTime();
           }));

    // Item 3.0 is passed over (manual without a link); nothing of it may reach the offer
    // of 2.0, which is manual because 1.0 is too old for its archive.
    const QString blocked2 = item(itemHead("2.0") + itemLink("2.0")
                                  + "<enclosure sparkle:os=\"%OS%\" "
                                    "sparkle:minimumApplicationVersion=\"1.5\"/>");
    const Patch manual2 = changed(manualOffer("2.0", {"notes 2.0"}),
                                  [](Patch &p) { p.minimumSystemVersion.clear(); });
    // byHand makes 3.0 manual and, without a link, it is passed over; 2.0's enclosure has no
    // minimum system version, hence the cleared field in manual2.
    QTest::newRow("passed-over item leaves nothing in a later manual offer")
        << feed(item(itemHead("3.0") + lzmaEnclosure("3.0")) + blocked2) << Rules{false, {}, true}
        << offered(manual2);
    // A file: lzma URL counts as no archive, so 3.0 without a link is passed over and 2.0 is
    // offered by hand.
    QTest::newRow("file: archive counts as none")
        << feed(item(itemHead("3.0")
                     + "<enclosure sparkle:urlLzma=\"file:///tmp/u.7z\" sparkle:md5Lzma=\"m\" "
                       "sparkle:sha256Lzma=\"s\"/>")
                + blocked2)
        << plain << offered(manual2);
    // A file: link is dropped without blocking an automatic offer.
    QTest::newRow("file: link on an automatic offer is dropped")
        << feed(item(itemHead("2.0") + "<link>file:///etc/passwd</link>" + lzmaEnclosure("2.0")))
        << plain
        << offered(changed(standardOffer("2.0", {"notes 2.0"}), [](Patch &p) { p.link.clear(); }));
    // A manual offer needs a usable link; with only a file: link nothing is offered.
    QTest::newRow("file: link cannot carry a manual offer")
        << feed(item(blocked3 + "<link>file:///etc/passwd</link>")) << plain << noUpdate();
    // byHand makes the offer manual, but unlike the too-old case the archive fields stay.
    QTest::newRow("folder we may not write: manual offer keeps its archive")
        << feed(v2) << Rules{false, {}, true}
        << offered(changed(standardOffer("2.0", {"notes 2.0"}), [](Patch &p) { p.manual = true; }));

    QTest::newRow("not xml") << QByteArray("<rss><channel>") << plain
                             << unreadable("can't read xml data");
    // Truncated and empty bodies both fail while reading the XML.
    QTest::newRow("empty body") << QByteArray() << plain << unreadable("can't read xml data");
    // Well-formed XML whose channel is not a direct child of the root gets the other message.
    QTest::newRow("no channel under the root")
        << QByteArray("<rss><feed><channel/></feed></rss>") << plain
        << unreadable("invalid xml data");
    QTest::newRow("any root name")
        << feed(v2, "appcast") << plain << offered(standardOffer("2.0", {"notes 2.0"}));
}

void TestAppcast::readsFeeds()
{
    QFETCH(QByteArray, body);
    QFETCH(Rules, rules);
    QFETCH(AppcastOutcome, expected);

    SoftwareUpdate::AppcastRules appcastRules;
    // Every row is read as if 1.0 were installed, the version at which the rows' scans stop.
    appcastRules.appVersion = "1.0";
    appcastRules.platform = Base::Platform::platform();
    appcastRules.betaAccessEnabled = rules.beta;
    appcastRules.skipVersion = rules.skip;
    appcastRules.mustInstallByHand = [byHand = rules.byHand] { return byHand; };
    const AppcastOutcome outcome = SoftwareUpdate::readAppcast(body, appcastRules);
    QCOMPARE(describe(outcome), describe(expected));
    // describe leaves some fields out, so the patches are also compared whole.
    QCOMPARE(outcome.patch, expected.patch);
}

void TestAppcast::asksAboutTheFolderOnlyForArchives()
{
    // Manual offers and the release notes of later items need no answer about the folder.
    int asked = 0;
    SoftwareUpdate::AppcastRules rules;
    rules.appVersion = "1.0";
    rules.platform = Base::Platform::platform();
    // Counts calls; 3.0 becomes manual because it needs 2.0, and 2.0 contributes only notes, so
    // the callback must never run.
    rules.mustInstallByHand = [&asked] {
        ++asked;
        return false;
    };
    const QByteArray body =
        feed(item(itemHead("3.0") + itemLink("3.0")
                  + lzmaEnclosure("3.0", "sparkle:minimumApplicationVersion=\"2.0\""))
             + standardItem("2.0"));
    QCOMPARE(SoftwareUpdate::readAppcast(body, rules).kind, AppcastOutcome::Offer);
    QCOMPARE(asked, 0);
}

void TestAppcast::bodyForLog_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("<rss/>") << "<rss/>";
    // Line breaks, tab, backslash and the escape control come out escaped, keeping a logged body
    // on one line.
    QTest::newRow("line breaks and controls")
        << QByteArray("a\nb\r\tc\x1b[2J\\") << "a\\nb\\r\\tc\\u001b[2J\\\\";
    QTest::newRow("C1 control and line separator")
        << QByteArray("x\xc2\x85y\xe2\x80\xa8z") << "x\\u0085y\\u2028z";
    // Everything after the first NUL is dropped.
    QTest::newRow("up to the first NUL") << QByteArray("abc\0def", 7) << "abc";
    // Over 2048 bytes the first 2048 are kept and the full size is reported; in the next row 2047
    // + 2 + 10 = 2059 bytes, and the letter would end at byte 2049, so only 2047 remain.
    QTest::newRow("cut at 2 KiB") << QByteArray(3000, 'x')
                                  << QString(2048, 'x') + "... (cut, 3000 bytes)";
    // A two-byte letter across the limit is dropped whole, not half.
    QTest::newRow("cut before a split letter")
        << QByteArray(2047, 'x') + QByteArray("\xc3\xa9") + QByteArray(10, 'y')
        << QString(2047, 'x') + "... (cut, 2059 bytes)";
}

void TestAppcast::bodyForLog()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(SoftwareUpdate::feedBodyForLog(body), expected);
}

void TestAppcast::writeProtection()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A check.write already in the folder must keep its content, and no further entry may be left
    // after the check.
    QFile probe(dir.filePath("check.write"));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.write("kept");
    probe.close();

    SoftwareUpdate::ApplicationFolder::setPath(dir.path());
    QVERIFY(!SoftwareUpdate::ApplicationFolder::isWriteProtected());
    QVERIFY(probe.open(QIODevice::ReadOnly));
    QCOMPARE(probe.readAll(), QByteArray("kept"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"check.write"});

    // A missing folder counts as write-protected and is not created by the check.
    SoftwareUpdate::ApplicationFolder::setPath(dir.filePath("missing"));
    QVERIFY(SoftwareUpdate::ApplicationFolder::isWriteProtected());
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));

    // An empty path restores the default, the application's own directory.
    SoftwareUpdate::ApplicationFolder::setPath(QString());
    QCOMPARE(SoftwareUpdate::ApplicationFolder::path(), QCoreApplication::applicationDirPath());
}

void TestAppcast::readOnlyFolderIsWriteProtected()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                        | QFile::ExeOther;
    // The parent is opened too, so a child running as another user can reach both folders.
    QVERIFY(QFile::setPermissions(parent.path(), open));
    QVERIFY(QDir(parent.path()).mkdir("open") && QDir(parent.path()).mkdir("readonly"));
    QVERIFY(QFile::setPermissions(parent.filePath("open"), open));
    QVERIFY(QFile::setPermissions(parent.filePath("readonly"), readOnly));

    QCOMPARE(writeProtectedForUser(parent.filePath("open")), false);
    QCOMPARE(writeProtectedForUser(parent.filePath("readonly")), true);
    QFile::setPermissions(parent.filePath("readonly"), open);
}

// Creates a QCoreApplication without a GUI, which applicationDirPath in the default-path check
// needs.
QTEST_GUILESS_MAIN(TestAppcast)
#include "tst_appcast.moc"
