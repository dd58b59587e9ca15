#pragma once

#include <QString>

namespace Feedback {

// Open the user's mail program with a message to the support address of the installed
// links: the body is `message`, a blank line and three lines naming the application, its
// version and the system. Subject and body travel percent-encoded, so any text arrives
// intact. When the desktop takes no mail link, the feedback site opens instead; nothing is
// reported either way. GUI thread only; do nothing before links are installed.

// Subject "(Problem) " followed by `subject`.
void reportProblem(const QString &subject, const QString &message);
// Subject "Feedback".
void sendFeedback(const QString &message);
// Subject "Question".
void askQuestion(const QString &message);

} // namespace Feedback
