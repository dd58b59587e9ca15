#include "feedback/links.h"

#include <utility>

namespace Feedback {

namespace {

std::unique_ptr<Links> &installedLinks()
{
    static std::unique_ptr<Links> links;
    return links;
}

} // namespace

Links *Links::instance()
{
    return installedLinks().get();
}

void Links::setInstance(std::unique_ptr<Links> &&links)
{
    // The new object is in place before the old one's destructor runs, so a destructor that
    // reads the catalogue sees a live one.
    std::unique_ptr<Links> previous = std::exchange(installedLinks(), std::move(links));
    previous.reset();
}

} // namespace Feedback
