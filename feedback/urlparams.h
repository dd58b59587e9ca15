#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace Feedback {

// Adds tracking query items to the maker's addresses: where the visitor comes from, the
// page language and, on request, system, processor, package kind and a download marker.
// One object is installed at start-up (after the translator); its values do not follow
// later language changes. GUI thread only.
class UrlParams : public QObject
{
    Q_OBJECT
public:
    enum Option {
        SourceOption = 1,       // "source"
        LocaleOption = 2,       // "redirect-locale"
        OsOption = 4,           // "os"
        ArchitectureOption = 8, // "architecture"
        PackageOption = 16,     // "package"
        DownloadOption = 32     // "download=true"
    };
    Q_DECLARE_FLAGS(Options, Option)
    Q_FLAG(Options)

    // Language codes sent with their region; any other code is cut to its language.
    static const QStringList localesWithRegion;

    // An empty `language` means the system locale's name.
    UrlParams(const QString &source, const QString &language, QObject *parent = nullptr);

    // Installs a new object and destroys the one installed before.
    static void create(const QString &source, const QString &language);
    // The installed object (owned here), or null before create.
    [[nodiscard]] static UrlParams *instance();

    // `url` with the chosen items added to its query (before any fragment), values
    // percent-encoded; unchanged when no item applies. The source item is left out when the
    // query already has a "source" key. Never fails.
    Q_INVOKABLE QString addParams(const QString &url,
                                  Feedback::UrlParams::Options options) const;
    Q_INVOKABLE QString addParams(const QString &url) const;

    [[nodiscard]] QString source() const { return mSource; }
    [[nodiscard]] QString locale() const { return mLocale; }

private:
    const QString mSource;
    const QString mLocale;
};

} // namespace Feedback

Q_DECLARE_OPERATORS_FOR_FLAGS(Feedback::UrlParams::Options)
