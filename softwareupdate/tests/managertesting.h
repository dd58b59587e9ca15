#pragma once

#include "http/http_records.h"
#include "softwareupdate/extract/extract_delegate.h"
#include "softwareupdate/manager.h"

#include <QByteArray>

#include <functional>
#include <string>

#include <boost/asio/error.hpp>

namespace SoftwareUpdate {

// Reaches the two halves of a check around the network: the start and the response.
class ManagerTesting
{
public:
    static bool beginCheck(Manager &manager, bool silent) { return manager.beginCheck(silent); }
    static void respond(Manager &manager, bool silent,
                        const vantel::http::HttpSimpleResponse &response)
    {
        manager.onCheckFinished(silent, response);
    }
    // Runs `extractor` in place of the archive front ends from the next decompress on.
    static void setExtractor(Manager &manager,
                             std::function<int(vantel::archive::ExtractDelegate &,
                                               const std::string &, const std::string &)>
                                 extractor)
    {
        manager.mExtractorForTesting = std::move(extractor);
    }
};

} // namespace SoftwareUpdate

namespace ManagerTestingKit {

inline vantel::http::HttpSimpleResponse feedResponse(const QByteArray &body)
{
    vantel::http::HttpSimpleResponse response;
    response.openStatus = boost::system::error_code();
    response.body = body.toStdString();
    response.complete = true;
    return response;
}

inline vantel::http::HttpSimpleResponse refusedResponse()
{
    vantel::http::HttpSimpleResponse response;
    response.error = boost::asio::error::connection_refused;
    response.openStatus = response.error;
    return response;
}

} // namespace ManagerTestingKit
