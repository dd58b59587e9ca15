#include "base/boundedtext.h"

#include <QtTest>

#include <algorithm>

using Base::TextBounds;

namespace {

const QChar zwsp = Base::zeroWidthSpace;
const QChar ellipsis(0x2026);
const QChar acute(0x0301); // a combining mark
const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");

QString marks(int count)
{
    return QString(count, acute);
}

// What the layout is handed, counted as the bound counts it.
struct Measure
{
    int characters = 0;  // a surrogate pair is one
    int longestWord = 0; // characters with their marks between places to break
    int longestMarks = 0;
};

Measure measure(const QString &text)
{
    Measure m;
    int word = 0;
    int marksInRow = 0;
    for (const uint c : text.toUcs4()) {
        ++m.characters;
        if (QChar::isMark(c)) {
            m.longestMarks = std::max(m.longestMarks, ++marksInRow);
            continue;
        }
        marksInRow = 0;
        const bool breaks = c == zwsp.unicode() || c == ' ' || c == '\n';
        word = breaks ? 0 : word + 1;
        m.longestWord = std::max(m.longestWord, word);
    }
    return m;
}

} // namespace

class TestBoundedText : public QObject
{
    Q_OBJECT

private slots:
    void bounds_data();
    void bounds();
    void hostileTextsStayWithinBounds_data();
    void hostileTextsStayWithinBounds();
};

void TestBoundedText::bounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("bounded");

    QTest::newRow("short text whole") << "New in 2.1" << 600 << "New in 2.1";
    QTest::newRow("empty") << "" << 10 << "";
    QTest::newRow("text of the length whole") << "abcd" << 4 << "abcd";
    QTest::newRow("longer text cut, with an ellipsis in the last unit")
        << "abcde" << 4 << "abc" + QString(ellipsis);
    QTest::newRow("length 1 keeps the ellipsis alone") << "ab" << 1 << QString(ellipsis);
    QTest::newRow("a surrogate pair is one character")
        << "a" + smile + smile << 3 << "a" + smile + smile;
    QTest::newRow("a cut never parts a surrogate pair")
        << smile + smile + smile + smile << 3 << smile + smile + ellipsis;
    QTest::newRow("a lone surrogate is a character") << QString(QChar(0xD83D)) + "ab" << 3
                                                     << QString(QChar(0xD83D)) + "ab";
    QTest::newRow("a cut never parts a character from its marks")
        << "ab" + QString("c") + marks(2) + "d" << 5 << "ab" + QString(ellipsis);
    QTest::newRow("a word of 64 is whole") << QString(64, 'a') + " b" << 600
                                           << QString(64, 'a') + " b";
    QTest::newRow("a word of 65 gets a break") << QString(65, 'a') << 600
                                               << QString(64, 'a') + zwsp + "a";
    QTest::newRow("a break takes a unit and goes in only with what follows it")
        << QString(70, 'a') << 66 << QString(64, 'a') + zwsp + ellipsis;
    QTest::newRow("tabs, line ends and zero-width spaces are places to break")
        << QString(60, 'a') + "\t" + QString(60, 'b') + "\n" + QString(60, 'c') + zwsp
            + QString(60, 'd')
        << 600
        << QString(60, 'a') + "\t" + QString(60, 'b') + "\n" + QString(60, 'c') + zwsp
            + QString(60, 'd');
    QTest::newRow("a no-break space is no place to break")
        << QString(64, 'a') + QChar(0xA0) << 600 << QString(64, 'a') + zwsp + QChar(0xA0);
    QTest::newRow("a character with its marks counts once in a word")
        << ("a" + marks(2)).repeated(64) + "b" << 600 << ("a" + marks(2)).repeated(64) + zwsp + "b";
    QTest::newRow("a surrogate pair counts once in a word")
        << QString(63, 'a') + smile + "b" << 600 << QString(63, 'a') + smile + zwsp + "b";
    QTest::newRow("30 marks kept, the 31st dropped")
        << "a" + marks(31) + "b" << 600 << "a" + marks(30) + "b";
    QTest::newRow("each character keeps 30 of its marks")
        << "a" + marks(40) + "e" + marks(40) << 600 << "a" + marks(30) + "e" + marks(30);
    QTest::newRow("marks of every kind count together")
        << "a" + marks(20) + QString(20, QChar(0x0903)) + QString(20, QChar(0x20DD)) << 600
        << "a" + marks(20) + QString(10, QChar(0x0903));
    QTest::newRow("marks without a base") << marks(40) + "b" << 600 << marks(30) + "b";
    QTest::newRow("dropped marks take no length") << "a" + marks(1000) + "bc" << 33
                                                  << "a" + marks(30) + "bc";
}

void TestBoundedText::bounds()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, bounded);

    QCOMPARE(Base::boundedText(text, maxLength), bounded);
    QCOMPARE(Base::boundedText(bounded, maxLength), bounded);
}

void TestBoundedText::hostileTextsStayWithinBounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("kept"); // how the result starts, breaks taken out

    const QString mib(1 << 20, 'a');
    QTest::newRow("message of 1 MiB of a") << mib << 600 << mib.left(590);
    const QString words = QStringLiteral("ab ").repeated((1 << 20) / 3);
    QTest::newRow("message of 1 MiB of short words") << words << 600 << words.left(597);
    const QString title(500000, 'T');
    QTest::newRow("title of 500,000 characters") << title << 150 << title.left(146);
    QTest::newRow("requirement of 200,000 letters") << QString(200000, 'v') << 64
                                                    << QString(63, 'v');
    const QString tags = QStringLiteral("<b>").repeated(50000);
    QTest::newRow("requirement of 50,000 <b>") << tags << 64 << tags.left(63);
    const QString manyWords = QStringLiteral("word ").repeated(300000);
    QTest::newRow("requirement of 300,000 words") << manyWords << 64 << manyWords.left(63);
    QTest::newRow("30,000 marks on one letter") << "a" + marks(30000) << 32768 << "a" + marks(30);
    QTest::newRow("10,000 marks on one letter") << "a" + marks(10000) << 32768 << "a" + marks(30);
    const QString spread = ("a" + marks(20)).repeated(500);
    QTest::newRow("10,000 marks over 500 letters") << spread << 32768 << spread;
}

// Whatever the text, the result keeps to the length, breaks its words, cuts its runs of
// marks, starts as the text does, and is bounded already.
void TestBoundedText::hostileTextsStayWithinBounds()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, kept);

    const QString bounded = Base::boundedText(text, maxLength);
    const Measure m = measure(bounded);
    QVERIFY2(m.characters <= maxLength, qPrintable(QString::number(m.characters)));
    QVERIFY2(m.longestWord <= TextBounds::maxWordLength, qPrintable(QString::number(m.longestWord)));
    QVERIFY2(m.longestMarks <= TextBounds::maxMarks, qPrintable(QString::number(m.longestMarks)));
    QVERIFY(QString(bounded).remove(zwsp).startsWith(kept));
    QCOMPARE(Base::boundedText(bounded, maxLength), bounded);
}

QTEST_MAIN(TestBoundedText)
#include "tst_boundedtext.moc"
