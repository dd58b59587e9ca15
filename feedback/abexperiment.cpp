/*
 * Defines the abstract experiment's destructor out of line, nothing else.
 */
#include "feedback/abexperiment.h"

namespace Feedback {

ABExperiment::~ABExperiment() = default;

} // namespace Feedback
