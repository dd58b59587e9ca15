// Reads arbitrary bytes as the advertisement feed, then draws from every placement it gives.
// A feed that is no XML throws, which is fine; crashes and sanitizer reports are not. Every
// advertisement read must have an id within the limit and only http or https addresses, and
// so must a drawn one.
#include "feedback/adfeed.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "fuzz_support.h"

namespace {

using namespace vantel::advertisement;


bool isWebAddressOrEmpty(const std::string& text) {
    std::string head = text.substr(0, 8);
    for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.empty() || head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream feed(std::string(reinterpret_cast<const char*>(data), size));
    details::contexts contexts;
    try {
        contexts = details::parseAds(feed, "sonvex", "linux", "1.2.0.0", "DE", "de");
    } catch (const std::exception&) {
        return 0;
    }
    for (const auto& context : contexts) {
        for (const auto& ad : context->rotations) {
            fuzzing::require(!ad->id.empty() && ad->id.size() <= details::adIdLimit, "id");
            fuzzing::require(isWebAddressOrEmpty(ad->url), "address read");
            fuzzing::require(isWebAddressOrEmpty(ad->bannerUrl), "banner address read");
        }
        context->generator.seed(1);
        if (const auto chosen = details::select(contexts, context->name)) {
            fuzzing::require(!chosen->id().empty(), "drawn id");
            fuzzing::require(isWebAddressOrEmpty(chosen->url()), "advertisement address");
            fuzzing::require(isWebAddressOrEmpty(chosen->bannerUrl()), "banner address");
        }
    }
    return 0;
}
