// A program start as the start-up chain does it, for the single-instance tests. The key comes
// from SONVEX_INSTANCE_KEY. A second instance hands over its joined arguments and ends with
// status 0. A first instance prints "first", then waits for one message, prints it as
// "message <hex of UTF-8>" and ends; with SONVEX_INSTANCE_LEAVE set it ends right away. With
// SONVEX_INSTANCE_LINGER=<ms> it leaves its event loop at once with that much work left on
// Qt's global pool, and prints "ending" once the loop has ended.
#include "base/application.h"

#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

int main(int argc, char **argv)
{
    const QStringList arguments = Base::Application::arguments(argc, argv);
    Base::Application app(argc, argv);
    // Unlike the executable's name, as in the product.
    QCoreApplication::setApplicationName(QStringLiteral("Instance Helper"));
    app.initializeSingleInstance(qEnvironmentVariable("SONVEX_INSTANCE_KEY"), false);
    if (app.isRunning())
        return app.sendMessage(arguments.join(QLatin1Char(' '))) ? 0 : 1;

    QTextStream out(stdout);
    out << "first" << Qt::endl;
    if (qEnvironmentVariableIsSet("SONVEX_INSTANCE_LEAVE"))
        return 0;
    if (qEnvironmentVariableIsSet("SONVEX_INSTANCE_LINGER")) {
        const unsigned long linger = qEnvironmentVariable("SONVEX_INSTANCE_LINGER").toULong();
        QThreadPool::globalInstance()->start([linger] { QThread::msleep(linger); });
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        const int status = app.exec();
        out << "ending" << Qt::endl;
        return status;
    }
    QObject::connect(&app, &Base::Application::messageAvailable, &app, [&](const QString &message) {
        out << "message " << message.toUtf8().toHex() << Qt::endl;
        app.quit();
    });
    QTimer::singleShot(30000, &app, [&] { app.exit(2); });
    return app.exec();
}
