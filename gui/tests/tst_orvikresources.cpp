#include "gui/orvikresources.h"

#include "gui/qmlresources.h"
#include "gui/qmlsetup.h"

#include <QFile>
#include <QtTest>

class TestOrvikResources : public QObject
{
    Q_OBJECT

private slots:
    void kitComesAndGoesWithItsBundle();
};

namespace {

const QStringList kitFiles{QStringLiteral(":/Orvik/Qml/vantel/gui/orvik/qmldir"),
                           QStringLiteral(":/Orvik/Qml/vantel/gui/orvik/PrimaryButton.qml"),
                           QStringLiteral(":/Orvik/Qml/vantel/gui/orvik/singletones/qmldir")};
const QString guiQmldir = QStringLiteral(":/gui/qml/vantel/gui/qmldir");

// Every file of the kit's bundle there, or none.
bool kitThere(bool there)
{
    for (const QString &file : kitFiles) {
        if (QFile::exists(file) != there)
            return false;
    }
    return true;
}

} // namespace

// The kit is a bundle apart from the generic controls: there only from its registration to
// its removal, while the generic controls stay throughout.
void TestOrvikResources::kitComesAndGoesWithItsBundle()
{
    QVERIFY(QFile::exists(guiQmldir));
    QVERIFY(kitThere(false));
    // The generic set-up brings no kit.
    Gui::Qml::initQml();
    QVERIFY(kitThere(false));

    Orvik::initResources();
    Orvik::initResources();
    QVERIFY(kitThere(true));
    Orvik::cleanupResources();
    QVERIFY(kitThere(false));
    QVERIFY(QFile::exists(guiQmldir));

    Orvik::initResources();
    QVERIFY(kitThere(true));
    Gui::cleanupQmlResources();
    QVERIFY(!QFile::exists(guiQmldir));
    QVERIFY(kitThere(true));
    Gui::initQmlResources();
    QVERIFY(QFile::exists(guiQmldir));
}

QTEST_MAIN(TestOrvikResources)
#include "tst_orvikresources.moc"
