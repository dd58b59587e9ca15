/*
 * Implements the stop switch: add stores a stopper under a fresh id in a map guarded by a
 * recursive mutex and returns a Registration holding a weak pointer to the switch and that id.
 * Destroying or resetting the Registration erases the entry through remove, while stop moves the
 * whole map out and runs each stopper once. A Registration that outlives its switch finds the weak
 * pointer expired and does nothing.
 */
#include "http/http_stop_switch.h"

#include <utility>

#include <boost/make_shared.hpp>

namespace vantel {
namespace http {

HttpStopSwitch::Registration::Registration(boost::weak_ptr<HttpStopSwitch> owner, std::uint64_t id)
    : owner_(std::move(owner)), id_(id) {}

HttpStopSwitch::Registration::Registration(Registration&& other) noexcept
    : owner_(std::move(other.owner_)), id_(other.id_) {
    // The moved-from registration is emptied so that its destructor cannot remove the stopper now
    // owned here.
    other.owner_.reset();
    other.id_ = 0;
}

HttpStopSwitch::Registration& HttpStopSwitch::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        // Drops this registration's own stopper before taking over the other's.
        reset();
        owner_ = std::move(other.owner_);
        id_ = other.id_;
        other.owner_.reset();
        other.id_ = 0;
    }
    return *this;
}

HttpStopSwitch::Registration::~Registration() {
    reset();
}

void HttpStopSwitch::Registration::reset() {
    if (const auto owner = owner_.lock())
        owner->remove(id_);
    owner_.reset();
    id_ = 0;
}

boost::shared_ptr<HttpStopSwitch> HttpStopSwitch::create() {
    return boost::make_shared<MakeSharedHelper<HttpStopSwitch>>();
}

HttpStopSwitch::Registration HttpStopSwitch::add(Stopper stopper) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (stopped_) {
        if (stopper)
            stopper();
        return Registration();
    }
    // Ids start at 1, so the id 0 of an empty Registration never names a stored stopper.
    const std::uint64_t id = nextId_++;
    stoppers_.emplace(id, std::move(stopper));
    return Registration(weak_from_this(), id);
}

void HttpStopSwitch::stop() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (stopped_)
        return;
    stopped_ = true;
    // Taken out first: a registration that goes while its stopper runs finds nothing to erase.
    const std::map<std::uint64_t, Stopper> stoppers = std::move(stoppers_);
    stoppers_.clear();
    for (const auto& entry : stoppers) {
        if (entry.second)
            entry.second();
    }
}

bool HttpStopSwitch::stopped() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return stopped_;
}

void HttpStopSwitch::remove(std::uint64_t id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    stoppers_.erase(id);
}

}  // namespace http
}  // namespace vantel
