// Draws a gallery page and writes it as a picture: gallery <output.png> [<page.qml>], by
// default the kit's page.
#include "application/quill/familyqml.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>


int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qCritical("usage: gallery <output.png> [<page.qml>]");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString page = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : QStringLiteral(SONVEX_GALLERY_QML);
    Quill::Qml::initFamilyQml();

    QQuickView view;
    QQmlEngine *engine = view.engine();
    for (const QString &path : Gui::Qml::importPaths())
        engine->addImportPath(path);
    QQmlComponent theme(engine);
    // The kit's theme with the product's primary colour, as the application draws it.
    theme.setData("import vantel.gui.orvik 1.0\n"
                  "Theme { palette: Palette { primaryColor: \"#9C72DA\" } }",
                  QUrl());
    // A child of the engine: it must outlive every binding that reads it.
    QObject *themeObject = theme.create();
    if (!themeObject) {
        qCritical("Theme: %s", qPrintable(theme.errorString()));
        return 1;
    }
    themeObject->setParent(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("themeContext"), themeObject);

    view.setSource(QUrl::fromLocalFile(page));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError &error : view.errors())
            qCritical("%s", qPrintable(error.toString()));
        return 1;
    }
    view.show();

    int result = 1;
    // Asynchronous pictures, the first frames (slow with Mesa's software rasteriser) and the
    // tool tip's delayed fade-in need a moment before the grab.
    QTimer::singleShot(3000, &app, [&] {
        const QImage picture = view.grabWindow();
        result = !picture.isNull() && picture.save(output) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
