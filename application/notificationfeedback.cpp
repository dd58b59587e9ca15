/*
 * Builds the notification sink from two lambdas that capture nothing, so the sink can be copied
 * and kept past this call.
 */
#include "application/notificationfeedback.h"

#include "feedback/analytics.h"
#include "feedback/urlparams.h"

namespace Quill {

Notification::EventSink notificationFeedback()
{
    Notification::EventSink sink;
    sink.event = [](const QString &action, const QString &label) {
        Feedback::Analytics::addEvent(QStringLiteral("Notification"), action, label, boost::none,
                                      true);
    };
    sink.pageAddress = [](const QString &url) {
        const Feedback::UrlParams *params = Feedback::UrlParams::instance();
        // The parameters are looked up at each call, so ones installed after the sink was made
        // still apply.
        return params ? params->addParams(url, Feedback::UrlParams::LocaleOption) : url;
    };
    return sink;
}

} // namespace Quill
