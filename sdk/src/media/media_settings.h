// vantel::media_settings: the string-to-string option map that carries options through the SDK.
// No lock: one thread at a time may use an object. Copy it with create() before handing it on.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <type_traits>

#include <boost/enable_shared_from_this.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

namespace vantel {

class media_settings;
using media_settings_ptr = boost::shared_ptr<media_settings>;

class media_settings : public boost::enable_shared_from_this<media_settings> {
public:
    class Impl;

    class const_iterator {
    public:
        using value_type = std::pair<const std::string, std::string>;
        using map_iterator = std::map<std::string, std::string>::const_iterator;

        explicit const_iterator(const map_iterator& it);
        const_iterator(const const_iterator& other);
        const_iterator& operator=(const const_iterator& other);
        ~const_iterator();

        const value_type& operator*() const;
        const value_type* operator->() const;
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const;
        bool operator!=(const const_iterator& other) const;

    private:
        map_iterator* it_;  // owned
    };

    [[nodiscard]] static media_settings_ptr create();
    // A copy of every entry of `other`; an empty map for a null pointer.
    [[nodiscard]] static media_settings_ptr create(const media_settings_ptr& other);
    [[nodiscard]] static media_settings_ptr create(const media_settings& other);

    media_settings(const media_settings&) = delete;
    media_settings& operator=(const media_settings&) = delete;
    ~media_settings();

    [[nodiscard]] bool has(const std::string& key) const;
    // The value, or "" for an absent key.
    [[nodiscard]] std::string get(const std::string& key) const;
    [[nodiscard]] boost::optional<std::string> find(const std::string& key) const;

    // Set and merge return this object so calls chain; they throw boost::bad_weak_ptr (after
    // storing) on an object that no shared pointer owns.
    media_settings_ptr set(const std::string& key, const std::string& value);
    media_settings_ptr set(const std::string& key, const char* value);
    template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
    media_settings_ptr set(const std::string& key, T value) {
        return set(key, boost::lexical_cast<std::string>(value));
    }
    // Entries of `other` overwrite equal keys; the remaining keys stay.
    media_settings_ptr merge(const media_settings& other);
    media_settings_ptr merge(const media_settings_ptr& other);

    // Typed read without fallback: throws boost::bad_lexical_cast for an empty or absent value
    // and for text that does not convert.
    template <typename T>
    [[nodiscard]] T get(const std::string& key) const {
        return boost::lexical_cast<T>(get(key));
    }
    // Typed read with fallback: the fallback for an empty or absent value; text that does not
    // convert still throws boost::bad_lexical_cast.
    template <typename T>
    [[nodiscard]] T get(const std::string& key, const T& fallback) const {
        const std::string value = get(key);
        return value.empty() ? fallback : boost::lexical_cast<T>(value);
    }

    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;

    // Only create() can make a token, so only create() can make a map.
    class token {
        friend class media_settings;
        token() = default;
    };
    explicit media_settings(token);

private:

    Impl* impl_;  // owned
};

// {"key":"value";"key2":"value2"}, in key order, unescaped.
std::ostream& operator<<(std::ostream& out, const media_settings& settings);

}  // namespace vantel
