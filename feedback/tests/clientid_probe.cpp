// Prints the client id this process would send. Started twice at once by the analytics
// test with a shared HOME; waits for the start file so both read the settings together.
#include "feedback/analytics.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackProbe"));
    if (argc > 1) {
        for (int i = 0; i < 25000 && !QFileInfo::exists(QString::fromLocal8Bit(argv[1])); ++i)
            QThread::usleep(200);
    }
    std::printf("%s\n", qPrintable(Feedback::Analytics::sharedClientId()));
    return 0;
}
