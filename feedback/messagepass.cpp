#include "feedback/messagepass.h"

namespace Feedback {

MessagePass walkMessages(const QList<Message> &messages,
                         const std::function<bool(const QString &id)> &deliveredBefore)
{
    MessagePass pass;
    int repeats = 0;
    for (int i = 0; i < messages.size(); ++i) {
        const Message &message = messages.at(i);
        if (!deliveredBefore(message.id)) {
            pass.delivered << i;
            pass.complete = i + 1 == messages.size();
            return pass;
        }
        if (!message.permanent) {
            pass.filtered << i;
        } else if (repeats < maxRepeatsPerDownload) {
            pass.delivered << i;
            ++repeats;
        } else {
            // Each repeat became a card and two hits: a feed of thousands froze the window
            // for a minute and took a gigabyte. The first in feed order win, so every download
            // shows the same ones.
            ++pass.heldBack;
        }
    }
    return pass;
}

} // namespace Feedback
