/*
 * Implements the option map as a pointer to a private std::map, so iteration runs in key order.
 * Maps are made only through create(), which lets set and merge return shared_from_this() for
 * chaining. The iterator also hides its map iterator behind a heap-allocated copy.
 */
#include "media/media_settings.h"

#include <ostream>

#include <boost/make_shared.hpp>

namespace vantel {

class media_settings::Impl {
public:
    explicit Impl(media_settings* owner) : owner(owner) {}

    std::map<std::string, std::string> entries;
    media_settings* owner;
};

// Each iterator owns its own heap copy of the map iterator, freed in the destructor.
media_settings::const_iterator::const_iterator(const map_iterator& it) : it_(new map_iterator(it)) {}

media_settings::const_iterator::const_iterator(const const_iterator& other)
    : it_(new map_iterator(*other.it_)) {}

// Assignment reuses the existing allocation and copies only the position.
media_settings::const_iterator& media_settings::const_iterator::operator=(const const_iterator& other) {
    if (this != &other)
        *it_ = *other.it_;
    return *this;
}

media_settings::const_iterator::~const_iterator() { delete it_; }

const media_settings::const_iterator::value_type& media_settings::const_iterator::operator*() const {
    return **it_;
}

const media_settings::const_iterator::value_type* media_settings::const_iterator::operator->() const {
    return &**it_;
}

media_settings::const_iterator& media_settings::const_iterator::operator++() {
    ++*it_;
    return *this;
}

// Compares positions, so only iterators over the same map compare meaningfully.
bool media_settings::const_iterator::operator==(const const_iterator& other) const {
    return *it_ == *other.it_;
}

bool media_settings::const_iterator::operator!=(const const_iterator& other) const {
    return !(*this == other);
}

media_settings::media_settings(token) : impl_(new Impl(this)) {}

media_settings::~media_settings() { delete impl_; }

media_settings_ptr media_settings::create() { return boost::make_shared<media_settings>(token{}); }

media_settings_ptr media_settings::create(const media_settings_ptr& other) {
    return other ? create(*other) : create();
}

media_settings_ptr media_settings::create(const media_settings& other) {
    media_settings_ptr copy = create();
    // Copies the entries as values, so later changes to either map do not reach the other.
    copy->impl_->entries = other.impl_->entries;
    return copy;
}

bool media_settings::has(const std::string& key) const { return impl_->entries.count(key) != 0; }

std::string media_settings::get(const std::string& key) const {
    const auto it = impl_->entries.find(key);
    // An absent key and a key stored with an empty value both give "". Use has() or find() to tell
    // them apart.
    return it == impl_->entries.end() ? std::string() : it->second;
}

boost::optional<std::string> media_settings::find(const std::string& key) const {
    const auto it = impl_->entries.find(key);
    if (it == impl_->entries.end())
        return boost::none;
    return it->second;
}

media_settings_ptr media_settings::set(const std::string& key, const std::string& value) {
    // Overwrites any earlier value for the key.
    impl_->entries[key] = value;
    return shared_from_this();
}

media_settings_ptr media_settings::set(const std::string& key, const char* value) {
    return set(key, std::string(value));
}

media_settings_ptr media_settings::merge(const media_settings& other) {
    // Works key by key, so for example {a:1, b:2} merged with {b:3} gives {a:1, b:3}.
    for (const auto& [key, value] : other.impl_->entries)
        impl_->entries[key] = value;
    return shared_from_this();
}

media_settings_ptr media_settings::merge(const media_settings_ptr& other) {
    // A null pointer leaves this map unchanged and still returns it.
    return other ? merge(*other) : shared_from_this();
}

media_settings::const_iterator media_settings::begin() const {
    return const_iterator(impl_->entries.cbegin());
}

media_settings::const_iterator media_settings::end() const {
    return const_iterator(impl_->entries.cend());
}

std::ostream& operator<<(std::ostream& out, const media_settings& settings) {
    out << '{';
    bool first = true;
    for (const auto& [key, value] : settings) {
        // Puts ';' only between entries, so an empty map prints {} and {a:1, b:2} prints
        // {"a":"1";"b":"2"}.
        if (!first)
            out << ';';
        first = false;
        out << '"' << key << "\":\"" << value << '"';
    }
    return out << '}';
}

}  // namespace vantel
