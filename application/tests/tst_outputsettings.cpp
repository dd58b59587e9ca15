/*
 * Checks two output helpers with table-driven rows. converterRequest turns a format and quality
 * choice into converter options, a file extension and a label. OutputSettings::absoluteFolder
 * turns a typed folder into an absolute, cleaned path, or into an empty string when it refuses the
 * folder. Each _data function fills a table, and its partner fetches one row per run, so a new
 * case only needs a newRow line with values in column order.
 */
#include "application/outputsettings.h"

#include <QDir>
#include <QtTest>

using ViewModel::OutputSettings;
using ViewModel::OutputFormat;

class TestOutputSettings : public QObject
{
    Q_OBJECT
private slots:
    void converterRequest_data();
    void converterRequest();
    void absoluteFolder_data();
    void absoluteFolder();
};

void TestOutputSettings::converterRequest_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("bitRate"); // "" for the source's own rate
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("qualityText");

    // Separator between the format name and the rate in the quality label; only rows with an
    // explicit bit rate use it, so an original-quality row reads just the format name.
    const QString dot = QStringLiteral(" \u00B7 ");
    QTest::newRow("mp3 original") << int(OutputFormat::MP3Format) << int(OutputFormat::OriginalQuality)
                                  << "mp3" << "" << ".mp3" << "MP3";
    // The bit rate column holds the exact option string, so the row expects the text 320000 while
    // the label shortens it to 320k.
    QTest::newRow("mp3 high asks for 320000") << int(OutputFormat::MP3Format) << int(OutputFormat::HighQuality)
                                              << "mp3" << "320000" << ".mp3" << "MP3" + dot + "320k";
    QTest::newRow("m4a medium") << int(OutputFormat::M4AFormat) << int(OutputFormat::MediumQuality)
                                << "m4a" << "256000" << ".m4a" << "M4A" + dot + "256k";
    QTest::newRow("ogg low") << int(OutputFormat::OGGFormat) << int(OutputFormat::LowQuality)
                             << "ogg" << "128000" << ".ogg" << "OGG" + dot + "128k";
    QTest::newRow("ogg original") << int(OutputFormat::OGGFormat) << int(OutputFormat::OriginalQuality)
                                  << "ogg" << "" << ".ogg" << "OGG";
    // 7 and 9 lie outside both enumerations; the row expects the same result as MP3 at original
    // quality, with no bit rate and no separator.
    QTest::newRow("unknown values fall back") << 7 << 9 << "mp3" << "" << ".mp3" << "MP3";
}

void TestOutputSettings::converterRequest()
{
    QFETCH(int, format);
    QFETCH(int, quality);
    QFETCH(QString, preset);
    QFETCH(QString, bitRate);
    QFETCH(QString, extension);
    QFETCH(QString, qualityText);

    const auto request = ViewModel::converterRequest(OutputFormat::Format(format),
                                                     OutputFormat::Quality(quality));
    // options is dereferenced without a check, so every row requires converterRequest to fill it.
    const auto &options = *request.options;
    QCOMPARE(QString::fromStdString(options.get("preset")), preset);
    // Cover embedding is expected for every row, whatever the format or quality.
    QCOMPARE(QString::fromStdString(options.get("embed-cover")), QStringLiteral("1"));
    // The two bit-rate keys exclude each other: an empty column means the request keeps the source
    // rate through same-audio-bitrate and carries no audio-bitrate, and the reverse holds
    // otherwise.
    if (bitRate.isEmpty()) {
        QCOMPARE(QString::fromStdString(options.get("same-audio-bitrate")), QStringLiteral("1"));
        QVERIFY(!options.has("audio-bitrate"));
    } else {
        QCOMPARE(QString::fromStdString(options.get("audio-bitrate")), bitRate);
        QVERIFY(!options.has("same-audio-bitrate"));
    }
    QCOMPARE(request.extension, extension);
    QCOMPARE(request.qualityText, qualityText);
}

void TestOutputSettings::absoluteFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");

    // Taken at run time because the expected values depend on the account running the test.
    const QString home = QDir::homePath();
    QTest::newRow("home alone") << "~" << home;
    QTest::newRow("below home") << "~/x" << home + "/x";
    // Both the .. step and the trailing slash go, so /tmp/a/../b/ becomes /tmp/b.
    QTest::newRow("absolute, cleaned") << "/tmp/a/../b/" << "/tmp/b";
    QTest::newRow("relative is refused") << "rel/x" << "";
    // Only a bare ~ or a ~/ prefix stands for home; ~x is treated like any relative path and gives
    // an empty result.
    QTest::newRow("tilde in a name stays relative") << "~x" << "";
    QTest::newRow("empty") << "" << "";
}

void TestOutputSettings::absoluteFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(OutputSettings::absoluteFolder(folder), expected);
}

QTEST_GUILESS_MAIN(TestOutputSettings)
#include "tst_outputsettings.moc"
