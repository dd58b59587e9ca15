#include "softwareupdate/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

struct Notice
{
    QString title;
    QString text;
    QString informativeText;
    QStringList buttons;
    QString defaultButton;
};

// Reads the modal notice once it is up, then lets `answer` close it. Bounded: a notice that
// never comes fails the test instead of hanging it.
class NoticeAnswer : public QObject
{
public:
    explicit NoticeAnswer(std::function<void(QMessageBox *)> answer)
        : mAnswer(std::move(answer))
    {
        mTimer.setInterval(20);
        QObject::connect(&mTimer, &QTimer::timeout, this, [this] { poll(); });
        mTimer.start();
    }

    bool seen = false;
    Notice notice;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (++mTries > 250)
                mTimer.stop();
            return;
        }
        mTimer.stop();
        seen = true;
        notice.title = box->windowTitle();
        notice.text = box->text();
        notice.informativeText = box->informativeText();
        for (QAbstractButton *button : box->buttons())
            notice.buttons << button->text();
        notice.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        mAnswer(box);
    }

    std::function<void(QMessageBox *)> mAnswer;
    QTimer mTimer;
    int mTries = 0;
};

QAbstractButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    qFatal("no such button");
    return nullptr;
}

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void returnsTheClosingButton_data();
    void returnsTheClosingButton();
    void centersOnce();
};

void TestMessageBox::returnsTheClosingButton_data()
{
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("press"); // a button's text, or "Escape"
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("result");

    QTest::newRow("OK alone") << ""
                              << "OK" << QStringList{"OK"} << 0;
    QTest::newRow("Escape on OK alone") << ""
                                        << "Escape" << QStringList{"OK"} << 0;
    QTest::newRow("action button") << "View Site"
                                   << "View Site" << QStringList{"View Site", "Close"} << 0;
    QTest::newRow("Close") << "View Site"
                           << "Close" << QStringList{"View Site", "Close"} << 1;
    QTest::newRow("Escape is Close") << "View Site"
                                     << "Escape" << QStringList{"View Site", "Close"} << 1;
}

void TestMessageBox::returnsTheClosingButton()
{
    QFETCH(QString, buttonText);
    QFETCH(QString, press);
    QFETCH(QStringList, buttons);
    QFETCH(int, result);

    NoticeAnswer answer([press](QMessageBox *box) {
        if (press == "Escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            buttonNamed(box, press)->click();
    });
    QCOMPARE(SoftwareUpdate::showMessageBox("Text", "Details", buttonText), result);
    QVERIFY(answer.seen);
    QCOMPARE(answer.notice.title, QString("Software Update"));
    QCOMPARE(answer.notice.text, QString("Text"));
    QCOMPARE(answer.notice.informativeText, QString("Details"));
    QCOMPARE(answer.notice.buttons, buttons);
    QCOMPARE(answer.notice.defaultButton, buttons.first());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMessageBox::centersOnce()
{
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QWidget dialog;
    dialog.resize(200, 100);
    SoftwareUpdate::centerInActiveWindow(&dialog);
    const QPoint centred = dialog.pos();
    QVERIFY(centred != QPoint(0, 0));
    QCOMPARE(dialog.property("isCenteredInActiveWindow"), QVariant(true));

    dialog.move(5, 5);
    SoftwareUpdate::centerInActiveWindow(&dialog);
    QCOMPARE(dialog.pos(), QPoint(5, 5));
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
