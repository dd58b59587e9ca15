#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace Feedback {

// One analytics hit ready to leave: a GET of `url` with `headers` in order.
struct HitRequest
{
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;
    // false: the caller waits (the process is about to end or relaunch).
    bool async = true;
    // How long a waiting caller may be held; 0 for asynchronous hits (the pool's own limit).
    int timeoutMs = 0;
};

// Where Analytics hands its hits: the application's HTTP request pool behind an adapter.
// send() is called on the thread that made the hit, possibly several threads at once; it
// must not throw and reports nothing back. An asynchronous send returns at once; a
// synchronous one returns when the request has ended or `timeoutMs` has passed.
class HitSender
{
public:
    virtual ~HitSender() = default;
    virtual void send(const HitRequest &request) = 0;
};

} // namespace Feedback
