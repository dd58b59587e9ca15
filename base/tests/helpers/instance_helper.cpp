// A program start as the start-up chain does it, for the single-instance tests. The key comes
// from SONVEX_INSTANCE_KEY. A second instance hands over its joined arguments and ends with
// status 0, or prints "first" when it becomes the first instance after all. While it waits
// for an instance that is ending, it prints "waiting" when told so (waitingForEndingInstance)
// and, with SONVEX_INSTANCE_GIVE_UP set, gives up then.
// A first instance prints "first", then waits for one message (SONVEX_INSTANCE_MESSAGES=<n>: n
// messages), prints each as "message <hex of UTF-8>" and ends; with SONVEX_INSTANCE_LEAVE set
// it ends right away.
// With SONVEX_INSTANCE_HOLD_END=pool (or =after) it leaves its event loop at once, prints
// "ending" once the loop has ended, and ends only when a line comes on its standard input: the
// line is waited for by work left on Qt's global pool (or, after the application object has
// gone, as the rest of a process's end).
// With SONVEX_INSTANCE_QUIT_ON_INPUT set it holds its event loop until a line comes on its
// standard input (no message is read meanwhile), then decides to quit, prints "decided" and
// goes on for another second before the loop ends, as a window's teardown does.
// With SONVEX_INSTANCE_DETACHED=<ms> it starts detached work that draws text for that long,
// prints "working" once it runs (and "drawn" when it is done), writes "last words" to the
// application log and the SDK's debug log (in the data folder) and ends: through finish with
// status 7, or without it when SONVEX_INSTANCE_NO_FINISH is set.
#include "base/application.h"
#include "base/dispatch.h"
#include "base/filesystem.h"
#include "base/log.h"

#include "log/debug_log.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void waitForLine()
{
    std::string line;
    std::getline(std::cin, line);
}

int runDetachedWork(Base::Application &app, QTextStream &out)
{
    const int workMs = qEnvironmentVariableIntValue("SONVEX_INSTANCE_DETACHED");
    Base::Log::initialize({});
    vantel::OpenDebugLog(
        Base::FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true).toStdString());
    QSemaphore started;
    Base::Dispatch::runDetached([workMs, &started] {
        started.release();
        // Text takes the platform's fonts, which the application object's teardown removes.
        QImage picture(400, 100, QImage::Format_ARGB32);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < workMs) {
            QPainter painter(&picture);
            painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("still drawing"));
        }
        std::fputs("drawn\n", stdout);
        std::fflush(stdout);
    });
    started.acquire();
    out << "working" << Qt::endl;
    Base::Log::info(QStringLiteral("last words"));
    vantel::debug_info << "last words\n";
    if (!qEnvironmentVariableIsSet("SONVEX_INSTANCE_NO_FINISH"))
        app.finish(7);
    return 0;
}

int quitOnInput(Base::Application &app, QTextStream &out)
{
    QTimer::singleShot(0, &app, [&] {
        std::string line;
        std::getline(std::cin, line);
        app.quit();
        out << "decided" << Qt::endl;
        QThread::msleep(1000);
    });
    QObject::connect(&app, &Base::Application::messageAvailable, &app, [&](const QString &message) {
        out << "message " << message.toUtf8().toHex() << Qt::endl;
    });
    return app.exec();
}

int run(int &argc, char **argv)
{
    const QStringList arguments = Base::Application::arguments(argc, argv);
    Base::Application app(argc, argv);
    // Unlike the executable's name, as in the product.
    QCoreApplication::setApplicationName(QStringLiteral("Instance Helper"));
    QTextStream out(stdout);
    QObject::connect(&app, &Base::Application::waitingForEndingInstance, &app, [&] {
        out << "waiting" << Qt::endl;
        if (qEnvironmentVariableIsSet("SONVEX_INSTANCE_GIVE_UP"))
            app.giveUpWaiting();
    });
    app.initializeSingleInstance(qEnvironmentVariable("SONVEX_INSTANCE_KEY"), false);
    if (app.isRunning() && app.sendMessage(arguments.join(QLatin1Char(' '))))
        return 0;

    out << "first" << Qt::endl;
    if (qEnvironmentVariableIsSet("SONVEX_INSTANCE_LEAVE"))
        return 0;
    if (qEnvironmentVariableIsSet("SONVEX_INSTANCE_DETACHED"))
        return runDetachedWork(app, out);
    if (qEnvironmentVariableIsSet("SONVEX_INSTANCE_QUIT_ON_INPUT"))
        return quitOnInput(app, out);
    if (qEnvironmentVariableIsSet("SONVEX_INSTANCE_HOLD_END")) {
        if (qEnvironmentVariable("SONVEX_INSTANCE_HOLD_END") == QLatin1String("pool"))
            QThreadPool::globalInstance()->start(&waitForLine);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        const int status = app.exec();
        out << "ending" << Qt::endl;
        return status;
    }
    const int wanted = std::max(1, qEnvironmentVariableIntValue("SONVEX_INSTANCE_MESSAGES"));
    int received = 0;
    QObject::connect(&app, &Base::Application::messageAvailable, &app, [&](const QString &message) {
        out << "message " << message.toUtf8().toHex() << Qt::endl;
        if (++received == wanted)
            app.quit();
    });
    // Never left running when its test has gone.
    QTimer::singleShot(600000, &app, [&] { app.exit(2); });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const int status = run(argc, argv);
    if (qEnvironmentVariable("SONVEX_INSTANCE_HOLD_END") == QLatin1String("after"))
        waitForLine();
    return status;
}
