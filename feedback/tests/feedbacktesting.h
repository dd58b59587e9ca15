#pragma once

#include "feedback/hitsender.h"
#include "feedback/links.h"

#include <QMutex>

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace FeedbackTesting {

// A catalogue on 127.0.0.1; the getters with tracking items go through the installed
// UrlParams, as the product's catalogue does.
class TestLinks : public Feedback::Links
{
public:
    QString appcastUrl() const override;
    QString supportMailUrl() const override;
    QString siteUrl() const override;
    QString plainSiteUrl() const override;
    QString storeUrl() const override;
    QString helpCenterUrl() const override;
    QString thanksPageUrl() const override;
    QString feedbackUrl() const override;
    QString facebookUrl() const override;
    QString messagesUrl() const override;
    QString twitterUrl() const override;
    QString youtubeUrl() const override;
    QString redditUrl() const override;
    QString siteRootAltUrl() const override;
    QString siteRootUrl() const override;
    QString brandName() const override;
    QString crashReportUrl() const override;
    QString crashSettingsUrl() const override;
};

// Installs TestLinks and UrlParams("sonvex", "de").
void installTestLinks();

// Catches what QDesktopServices::openUrl would hand to the desktop, per scheme, while it
// lives. A scheme it does not catch goes to the platform (offscreen: nothing opens).
class PageCatcher : public QObject
{
    Q_OBJECT
public:
    explicit PageCatcher(const QStringList &schemes = {"http", "https"});
    ~PageCatcher() override;

    QList<QUrl> pages;

public slots:
    void open(const QUrl &url);

private:
    QStringList mSchemes;
};

// Keeps every hit Analytics hands over, from any thread: the collector's log, without the
// HTTP part.
class RecordingSender : public Feedback::HitSender
{
public:
    void send(const Feedback::HitRequest &request) override;
    [[nodiscard]] QList<Feedback::HitRequest> requests() const;
    // Each hit's query as a key list / key-to-value list, values decoded.
    [[nodiscard]] QList<QList<QPair<QString, QString>>> queries() const;

private:
    mutable QMutex mMutex;
    QList<Feedback::HitRequest> mRequests; // guarded by mMutex
};

} // namespace FeedbackTesting
