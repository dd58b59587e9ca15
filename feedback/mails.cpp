/*
 * Builds a mail link to the installed support address and asks the desktop to open it. The three
 * public calls differ only in the subject they pass to openMail, and all share one body layout.
 * Without installed links nothing happens. When no program takes the mail link, the feedback page
 * opens instead.
 */
#include "feedback/mails.h"

#include "base/platform.h"
#include "feedback/links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>

namespace Feedback {

namespace {

void openMail(const QString &subject, const QString &message)
{
    const Links *links = Links::instance();
    if (!links)
        return;

    // For a message "Hi" the body is "Hi", a blank line, then the labelled name, version and
    // system lines.
    const QString body = message + QStringLiteral("\n\nApplication Name: ")
                         + QCoreApplication::applicationName()
                         + QStringLiteral("\nApplication Version: ")
                         + QCoreApplication::applicationVersion()
                         + QStringLiteral("\nOperating System: ") + Base::Platform::platform();

    // Encoded before QUrlQuery sees them: "&", "=", "#" and "+" are text, not structure.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"),
                       QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
    QUrl mail(links->supportMailUrl(), QUrl::TolerantMode);
    mail.setQuery(query);

    // openUrl returns false when the desktop has no handler for the link. The fallback's own
    // result is ignored.
    if (!QDesktopServices::openUrl(mail))
        QDesktopServices::openUrl(QUrl(links->feedbackUrl(), QUrl::TolerantMode));
}

} // namespace

void reportProblem(const QString &subject, const QString &message)
{
    openMail(QStringLiteral("(Problem) ") + subject, message);
}

void sendFeedback(const QString &message)
{
    openMail(QStringLiteral("Feedback"), message);
}

void askQuestion(const QString &message)
{
    openMail(QStringLiteral("Question"), message);
}

} // namespace Feedback
