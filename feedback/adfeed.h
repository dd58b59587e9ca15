// The advertisement feed: which advertisements apply to this installation, grouped by
// placement, and the weighted choice of one of them. Plain C++, no Qt. A provider and the
// instances it hands out may be read from any thread; provider::get advances the chosen
// placement's generator, so one thread at a time may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/random/linear_congruential.hpp>
#include <boost/shared_ptr.hpp>

namespace vantel {
namespace advertisement {

// One chosen advertisement; immutable.
class instance {
public:
    virtual ~instance() = default;
    [[nodiscard]] virtual const std::string& id() const = 0;
    [[nodiscard]] virtual const std::string& url() const = 0;
    // The text as wide characters; empty when the text is not valid UTF-8.
    [[nodiscard]] virtual const std::wstring& wideText() const = 0;
    [[nodiscard]] virtual const std::string& text() const = 0;
    [[nodiscard]] virtual const std::string& bannerUrl() const = 0;
    [[nodiscard]] virtual const std::vector<std::uint8_t>& bannerData() const = 0;
};

namespace details {

// One advertisement as the feed gives it. Addresses that Base::webAddressFromNetwork refuses
// are empty.
struct rotation {
    std::string id;
    std::string url;
    std::string text;
    std::string bannerUrl;
    std::uint32_t rate = 0;

    [[nodiscard]] static boost::shared_ptr<rotation> create(std::string id, std::string url,
                                                            std::string text, std::string bannerUrl,
                                                            std::uint32_t rate);
};

// One placement with its advertisements in feed order and a generator of its own, seeded
// with the time in seconds at creation.
struct context {
    std::string name;
    std::vector<boost::shared_ptr<rotation>> rotations;
    boost::random::rand48 generator;

    [[nodiscard]] static boost::shared_ptr<context> create();
};

using contexts = std::vector<boost::shared_ptr<context>>;

// True when either side is empty or both are equal byte for byte.
[[nodiscard]] bool matches(const std::string& attribute, const std::string& value);
// `list` is comma-separated codes (blanks ignored, ASCII case ignored); "*", an empty list or
// an empty value accept everything.
[[nodiscard]] bool listContains(const std::string& list, const std::string& value);
// Four 16-bit numbers separated by "." or ","; false (and `result` untouched) otherwise.
[[nodiscard]] bool parseVersion(const std::string& text, std::uint64_t& result);
// Both ends included; an unreadable bound is open, an unreadable version is in every range.
[[nodiscard]] bool versionInRange(const std::string& minimum, const std::string& maximum,
                                  const std::string& version);
// A rate is plain decimal digits fitting 32 bits; anything else is 0.
[[nodiscard]] std::uint32_t parseRate(const std::string& text);

// Ids longer than this drop their advertisement: the id names the banner's picture in the
// window and the advertisement in every analytics hit.
constexpr std::size_t adIdLimit = 256;

// The placements of the groups that apply, in document order; an advertisement without an id,
// or with one longer than adIdLimit bytes, is left out of its placement, as nothing can show
// it. Throws on a document that is
// not well-formed XML, has no root element, or that Base::checkXmlBounds refuses (feedLimit
// bytes, 256 levels, a DTD, too many attributes on an element).
[[nodiscard]] contexts parseAds(std::istream& feed, const std::string& application,
                                const std::string& os, const std::string& version,
                                const std::string& region, const std::string& locale);

// The index of the chosen weight: the first whose running sum is not below a uniform draw
// from [0, total). `weights` must not be empty.
[[nodiscard]] int weightedChoice(boost::random::rand48& generator, const std::vector<double>& weights);

// An advertisement of the first placement named `name` (or without a name); null when that
// placement has no advertisement with a rate.
[[nodiscard]] boost::shared_ptr<instance> select(const contexts& all, const std::string& name);

}  // namespace details

class provider {
public:
    enum State { Loaded = 1, DownloadFailed = 3, ParseFailed = 4 };
    using callback = boost::function<void(State, boost::shared_ptr<provider>)>;
    // GETs `url` on the calling thread; true with the whole body, false on any failure or
    // when the body would exceed `limit` bytes. Must not throw (exceptions count as failure).
    using fetch_function =
        boost::function<bool(const std::string& url, std::size_t limit, std::string& body)>;

    static constexpr std::size_t feedLimit = 1024 * 1024;

    explicit provider(details::contexts contexts);
    virtual ~provider();
    provider(const provider&) = delete;
    provider& operator=(const provider&) = delete;

    // Loads the feed on a thread of its own with copies of everything given, then calls
    // `done` (when not empty) exactly once on that thread. Throws the thread library's
    // resource error when no thread can be made.
    static bool start(fetch_function fetch, std::string url, std::string application,
                      std::string os, std::string version, std::string region,
                      std::string locale, callback done);

    // The body of start's thread, on the calling thread.
    static void load(const fetch_function& fetch, const std::string& url,
                     const std::string& application, const std::string& os,
                     const std::string& version, const std::string& region,
                     const std::string& locale, const callback& done);

    [[nodiscard]] boost::shared_ptr<instance> get(const std::string& name);

    // Reseeds every placement's generator; for tests.
    void seedForTesting(std::uint32_t seed);

private:
    const std::unique_ptr<details::contexts> contexts_;
};

}  // namespace advertisement
}  // namespace vantel
