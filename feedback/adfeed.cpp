/*
 * Parses the advertisement feed XML into placements, keeping only the groups whose region, locale,
 * application, version and OS apply, and picks one advertisement of a placement at random,
 * weighted by rate. provider::start fetches and parses the feed on a detached thread and reports
 * through the callback. A provider built from the parsed contexts then serves get, which finds the
 * placement and copies the chosen rotation into an immutable instance_impl. The matching, version
 * and rate rules that parseAds relies on are in the details helpers.
 */
#include "feedback/adfeed.h"

#include "base/boundedxml.h"
#include "base/classlogger.h"
#include "base/webaddress.h"
#include "feedback/fetcher.h"
#include "util/text_utils.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/random/uniform_real_distribution.hpp>

namespace vantel {
namespace advertisement {

namespace {

using boost::property_tree::ptree;

// Copies every field of one rotation at construction, so the instance outlives the provider and
// its contexts.
class instance_impl : public instance {
public:
    // The wide text is converted once here from the UTF-8 text.
    explicit instance_impl(const details::rotation& chosen)
        : id_(chosen.id)
        , url_(chosen.url)
        , wideText_(Utf8ToWide(chosen.text))
        , text_(chosen.text)
        , bannerUrl_(chosen.bannerUrl) {}

    const std::string& id() const override { return id_; }
    const std::string& url() const override { return url_; }
    const std::wstring& wideText() const override { return wideText_; }
    const std::string& text() const override { return text_; }
    const std::string& bannerUrl() const override { return bannerUrl_; }
    const std::vector<std::uint8_t>& bannerData() const override { return bannerData_; }

private:
    const std::string id_;
    const std::string url_;
    const std::wstring wideText_;
    const std::string text_;
    const std::string bannerUrl_;
    const std::vector<std::uint8_t> bannerData_;
};

// property_tree keeps attributes and comments as children named "<xmlattr>" and
// "<xmlcomment>"; neither is an element.
bool isElement(const ptree::value_type& child) {
    return child.first.rfind("<xml", 0) != 0;
}

std::string attribute(const ptree& node, const char* name) {
    // A missing attribute child or a missing attribute both give an empty string, the same as an
    // empty attribute.
    const auto attributes = node.find("<xmlattr>");
    if (attributes == node.not_found())
        return {};
    const auto found = attributes->second.find(name);
    return found == attributes->second.not_found() ? std::string() : found->second.data();
}

std::string childText(const ptree& node, const char* name) {
    const auto found = node.find(name);
    // A missing child gives an empty string.
    return found == node.not_found() ? std::string() : found->second.data();
}

std::string webAddress(std::string text) {
    // The address is kept as given when Base::webAddressFromNetwork accepts it and becomes empty
    // otherwise; the converted QString is used only for the check.
    return Base::webAddressFromNetwork(QString::fromStdString(text)).isEmpty() ? std::string() : text;
}

// Digits with an optional sign; a minus negates modulo 2^16, as a lexical conversion to an
// unsigned 16-bit number does.
bool parseVersionPiece(const std::string& piece, std::uint16_t& result) {
    std::size_t at = 0;
    bool negative = false;
    if (!piece.empty() && (piece[0] == '+' || piece[0] == '-')) {
        negative = piece[0] == '-';
        at = 1;
    }
    // An empty piece, or a sign with no digits after it, is refused.
    if (at == piece.size())
        return false;
    std::uint32_t value = 0;
    for (; at < piece.size(); ++at) {
        if (piece[at] < '0' || piece[at] > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(piece[at] - '0');
        // The value is checked after each digit, so the 32-bit sum never overflows; "65536" is
        // refused.
        if (value > std::numeric_limits<std::uint16_t>::max())
            return false;
    }
    // For example "-1" gives 65535 and "-0" gives 0.
    result = static_cast<std::uint16_t>(negative ? (0x10000u - value) & 0xFFFFu : value);
    return true;
}

boost::shared_ptr<details::context> readPlacement(const ptree& placement) {
    boost::shared_ptr<details::context> context = details::context::create();
    context->name = attribute(placement, "id");
    // Every element child is taken as an advertisement, whatever its tag name.
    for (const auto& ad : placement) {
        if (!isElement(ad))
            continue;
        // Emitted without an id, an advertisement reached the window with its picture but
        // no name to show it under: an empty white box without a close button.
        std::string id = attribute(ad.second, "id");
        if (id.empty() || id.size() > details::adIdLimit)
            continue;
        // A missing or unreadable rate becomes 0, so the advertisement stays listed but carries no
        // weight in select.
        context->rotations.push_back(details::rotation::create(
            std::move(id), childText(ad.second, "url"), childText(ad.second, "text"),
            childText(ad.second, "bannerurl"), details::parseRate(attribute(ad.second, "rate"))));
    }
    return context;
}

}  // namespace

namespace details {

boost::shared_ptr<rotation> rotation::create(std::string id, std::string url, std::string text,
                                             std::string bannerUrl, std::uint32_t rate) {
    auto made = boost::make_shared<rotation>();
    made->id = std::move(id);
    made->url = webAddress(std::move(url));
    made->text = std::move(text);
    made->bannerUrl = webAddress(std::move(bannerUrl));
    made->rate = rate;
    return made;
}

boost::shared_ptr<context> context::create() {
    auto made = boost::make_shared<context>();
    // The seed has a resolution of one second, so contexts made in the same second share a seed
    // and draw the same sequence.
    made->generator.seed(static_cast<std::uint32_t>(std::time(nullptr)));
    return made;
}

bool matches(const std::string& attribute, const std::string& value) {
    return attribute.empty() || value.empty() || attribute == value;
}

bool listContains(const std::string& list, const std::string& value) {
    if (value.empty())
        return true;
    const std::string wanted = vantel::AsciiLower(value);
    std::string compact;
    // Blanks are removed before splitting, so "de, at" accepts "AT".
    std::remove_copy(list.begin(), list.end(), std::back_inserter(compact), ' ');
    std::istringstream pieces(vantel::AsciiLower(compact));
    bool anyPiece = false;
    // Empty pieces from ",," or a trailing comma are skipped, so a list made only of commas counts
    // as empty and accepts everything.
    for (std::string piece; std::getline(pieces, piece, ',');) {
        if (piece.empty())
            continue;
        if (piece == "*" || piece == wanted)
            return true;
        anyPiece = true;
    }
    return !anyPiece;
}

bool parseVersion(const std::string& text, std::uint64_t& result) {
    std::uint64_t value = 0;
    int pieces = 0;
    std::size_t begin = 0;
    while (true) {
        // Either separator may appear anywhere, so "1,2.3,4" reads as four pieces.
        const std::size_t end = text.find_first_of(".,", begin);
        std::uint16_t piece = 0;
        // The counter refuses a fifth piece before it is parsed; on the last piece end is npos, so
        // substr takes the rest of the text.
        if (++pieces > 4 || !parseVersionPiece(text.substr(begin, end - begin), piece))
            return false;
        value = (value << 16) | piece;
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    // Fewer than four pieces, such as "1.2", are refused.
    if (pieces != 4)
        return false;
    result = value;
    return true;
}

bool versionInRange(const std::string& minimum, const std::string& maximum,
                    const std::string& version) {
    std::uint64_t lower = 0;
    std::uint64_t upper = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    (void)parseVersion(minimum, lower);
    (void)parseVersion(maximum, upper);
    if (!parseVersion(version, value))
        return true;
    return lower <= value && value <= upper;
}

std::uint32_t parseRate(const std::string& text) {
    // More than ten characters cannot fit in 32 bits. Up to ten digits are summed in 64 bits and
    // then compared, so "4294967296" gives 0.
    if (text.empty() || text.size() > 10)
        return 0;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(value);
}

contexts parseAds(std::istream& feed, const std::string& application, const std::string& os,
                  const std::string& version, const std::string& region,
                  const std::string& locale) {
    Base::Logger<Feedback::FeedbackChannel, provider>().info(
        QString::fromStdString("ADVERTISEMENT: " + region + ":" + locale));

    // The XML reader and the tree both recurse once per level: a deep feed is refused before.
    const std::string text{std::istreambuf_iterator<char>(feed), std::istreambuf_iterator<char>()};
    // The whole stream is read into memory first, so the bounds check sees exactly the bytes that
    // read_xml later parses from checkedFeed.
    const Base::XmlLoad checked = Base::checkXmlBounds(
        QByteArray::fromRawData(text.data(), static_cast<int>(text.size())), Base::XmlEncoding::Utf8,
        Base::XmlBounds{static_cast<qsizetype>(provider::feedLimit), 256});
    if (checked != Base::XmlLoad::Loaded)
        throw std::runtime_error("advertisement feed refused by the XML bounds or malformed");
    std::istringstream checkedFeed(text);
    ptree document;
    boost::property_tree::read_xml(checkedFeed, document);
    // The document node may hold a comment before the root, so the first element child is taken.
    const auto root = std::find_if(document.begin(), document.end(), isElement);
    if (root == document.end())
        throw std::runtime_error("advertisement feed without a root element");

    contexts result;
    // Three levels lie under the root: region groups filtered by their region and locale lists,
    // application groups filtered by id, version range and os, then placements. Tag names are
    // checked at no level.
    for (const auto& regionGroup : root->second) {
        if (!isElement(regionGroup) || !listContains(attribute(regionGroup.second, "region"), region) ||
            !listContains(attribute(regionGroup.second, "locale"), locale))
            continue;
        for (const auto& appGroup : regionGroup.second) {
            const ptree& group = appGroup.second;
            if (!isElement(appGroup) || !matches(attribute(group, "id"), application) ||
                !versionInRange(attribute(group, "min-version"), attribute(group, "max-version"), version) ||
                !matches(attribute(group, "os"), os))
                continue;
            // Each placement becomes a context of its own, even when its name repeats an earlier
            // one; select takes the first.
            for (const auto& placement : group)
                if (isElement(placement))
                    result.push_back(readPlacement(placement.second));
        }
    }
    return result;
}

int weightedChoice(boost::random::rand48& generator, const std::vector<double>& weights) {
    std::vector<double> sums(weights.size());
    double running = 0;
    for (std::size_t i = 0; i < weights.size(); ++i)
        sums[i] = running += weights[i];
    // This is why weights must not be empty: back() needs at least one sum.
    const double total = sums.back();
    boost::random::uniform_real_distribution<double> draw(0, total);
    double x = draw(generator);
    // The distribution may return its upper end, so such draws are repeated. With a total of 0 the
    // loop is skipped and x stays 0.
    while (x >= total && total > 0)
        x = draw(generator);
    // Weights 0.25 and 0.75 give sums 0.25 and 1.0; a draw of 0.3 finds index 1, and a draw of
    // exactly 0.25 finds index 0.
    return static_cast<int>(std::lower_bound(sums.begin(), sums.end(), x) - sums.begin());
}

boost::shared_ptr<instance> select(const contexts& all, const std::string& name) {
    const auto found = std::find_if(all.begin(), all.end(), [&](const boost::shared_ptr<context>& c) {
        // An unnamed placement matches every name, so whichever matching placement comes first
        // wins, named or not.
        return c->name.empty() || c->name == name;
    });
    if (found == all.end() || (*found)->rotations.empty())
        return {};
    // Held by reference because the draw advances this placement's own generator.
    context& chosen = **found;
    // 64 bits: many large rates must not wrap around to a small or zero sum.
    std::uint64_t sum = 0;
    for (const auto& ad : chosen.rotations)
        sum += ad->rate;
    if (sum == 0)
        return {};
    std::vector<double> weights;
    weights.reserve(chosen.rotations.size());
    for (const auto& ad : chosen.rotations)
        weights.push_back(static_cast<double>(ad->rate) / static_cast<double>(sum));
    const int index = weightedChoice(chosen.generator, weights);
    // The instance copies the rotation, so it does not depend on the contexts afterwards.
    return boost::make_shared<instance_impl>(*chosen.rotations[static_cast<std::size_t>(index)]);
}

}  // namespace details

provider::provider(details::contexts contexts)
    : contexts_(std::make_unique<details::contexts>(std::move(contexts))) {}

provider::~provider() = default;

bool provider::start(fetch_function fetch, std::string url, std::string application, std::string os,
                     std::string version, std::string region, std::string locale, callback done) {
    // Every argument is captured by value, so the thread owns its copies after start returns. The
    // detached thread is never joined, and start returns true whenever the thread was made.
    std::thread([=] { load(fetch, url, application, os, version, region, locale, done); }).detach();
    return true;
}

void provider::load(const fetch_function& fetch, const std::string& url, const std::string& application,
                    const std::string& os, const std::string& version, const std::string& region,
                    const std::string& locale, const callback& done) {
    std::string body;
    bool fetched = false;
    try {
        // The size is checked again in case fetch ignored the limit, and a thrown fetch counts as
        // a download failure.
        fetched = fetch && fetch(url, feedLimit, body) && body.size() <= feedLimit;
    } catch (...) {
        fetched = false;
    }
    if (!fetched) {
        if (done)
            done(DownloadFailed, {});
        return;
    }
    boost::shared_ptr<provider> loaded;
    try {
        // parseAds throws on any refused feed; the catch turns that into ParseFailed.
        std::istringstream stream(std::move(body));
        loaded = boost::make_shared<provider>(
            details::parseAds(stream, application, os, version, region, locale));
    } catch (...) {
        if (done)
            done(ParseFailed, {});
        return;
    }
    // done runs on the thread that called load.
    if (done)
        done(Loaded, loaded);
}

boost::shared_ptr<instance> provider::get(const std::string& name) {
    return details::select(*contexts_, name);
}

void provider::seedForTesting(std::uint32_t seed) {
    for (const auto& context : *contexts_)
        context->generator.seed(seed);
}

}  // namespace advertisement
}  // namespace vantel
