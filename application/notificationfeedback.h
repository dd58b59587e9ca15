#pragma once

#include "gui/notification/eventsink.h"

namespace Quill {

// The notification centre's sink in the family's applications: every event becomes an
// analytics event of category "Notification", sent without waiting, and a message button's
// address gets the language item of the installed Feedback::UrlParams (unchanged while none is
// installed). The members read the live analytics and parameters when called. GUI thread.
[[nodiscard]] Notification::EventSink notificationFeedback();

} // namespace Quill
