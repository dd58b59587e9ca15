/*
 * Adds tracking items to the query of a URL. One process-wide UrlParams is kept in a
 * function-local static unique_ptr; create installs the new object before destroying the old one.
 * The constructor fixes the source and reduces the language once through pageLocale. addParams
 * reads those fields, plus platform facts, on each call and rebuilds the URL only when an item was
 * actually added.
 */
#include "feedback/urlparams.h"

#include "base/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <utility>

namespace Feedback {

// pageLocale compares against these entries ignoring case.
const QStringList UrlParams::localesWithRegion = {QStringLiteral("pt-br"),
                                                  QStringLiteral("zh-cn"),
                                                  QStringLiteral("zh-tw")};

namespace {

std::unique_ptr<UrlParams> &installedParams()
{
    static std::unique_ptr<UrlParams> params;
    return params;
}

QString pageLocale(const QString &language)
{
    // An empty language falls back to the system locale name, e.g. "de_DE", which is not listed
    // and becomes "de".
    const QString code = language.isEmpty() ? QLocale::system().name() : language;
    if (UrlParams::localesWithRegion.contains(code, Qt::CaseInsensitive))
        return code;
    return code.left(2);
}

// Looked for beside the executable: the working folder belongs to whoever started us.
bool isPortable()
{
    // Resolved against the executable's folder rather than the working folder, and checked anew on
    // every call.
    return QFileInfo::exists(QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral("portable")));
}

} // namespace

UrlParams::UrlParams(const QString &source, const QString &language, QObject *parent)
    : QObject(parent)
    , mSource(source)
    , mLocale(pageLocale(language))
{
}

void UrlParams::create(const QString &source, const QString &language)
{
    // The new object is installed first, so instance() already returns it while the previous one
    // is destroyed.
    std::unique_ptr<UrlParams> previous =
        std::exchange(installedParams(), std::make_unique<UrlParams>(source, language));
    previous.reset();
}

UrlParams *UrlParams::instance()
{
    return installedParams().get();
}

QString UrlParams::addParams(const QString &url) const
{
    return addParams(url, Options(SourceOption) | LocaleOption);
}

QString UrlParams::addParams(const QString &url, Options options) const
{
    QUrl address(url, QUrl::TolerantMode);
    QUrlQuery query(address);
    bool added = false;
    const auto add = [&](const QString &key, const QString &value) {
        // Pre-encoded, so "&", "=", "#" or "+" in a value cannot change the query's shape.
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        added = true;
    };

    // The key check is exact and case-sensitive, so "Source" or "resource" do not suppress it.
    if (options.testFlag(SourceOption) && !query.hasQueryItem(QStringLiteral("source")))
        add(QStringLiteral("source"), mSource);
    // An empty locale and exactly "en" add nothing; "EN" is still sent.
    if (options.testFlag(LocaleOption) && !mLocale.isEmpty() && mLocale != QLatin1String("en"))
        add(QStringLiteral("redirect-locale"), mLocale);
    if (options.testFlag(OsOption))
        add(QStringLiteral("os"), Base::Platform::os());
    if (options.testFlag(ArchitectureOption))
        add(QStringLiteral("architecture"),
            Base::Platform::architecture() == Base::Platform::X64 ? QStringLiteral("x64")
                                                                  : QStringLiteral("x86"));
    if (options.testFlag(PackageOption))
        add(QStringLiteral("package"),
            isPortable() ? QStringLiteral("portable") : QStringLiteral("installer"));
    if (options.testFlag(DownloadOption))
        add(QStringLiteral("download"), QStringLiteral("true"));

    // When no item was added, the input text is returned as given and is not normalised through
    // QUrl.
    if (!added)
        return url;
    address.setQuery(query);
    return address.toString(QUrl::FullyEncoded);
}

} // namespace Feedback
