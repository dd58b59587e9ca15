#pragma once

#include <QObject>

#include <functional>

namespace Base {

// A command with an enabled state for QML buttons. The owner reacts to triggered or sets a
// handler in code. GUI thread only.
class Action : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)
public:
    using Handler = std::function<void()>;

    explicit Action(QObject *parent = nullptr);

    [[nodiscard]] bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    // Called by trigger before triggered is emitted; an empty handler is skipped.
    void setHandler(Handler handler);

signals:
    void enabledChanged();
    void triggered();

public slots:
    // Does nothing at all while disabled.
    void trigger();

private:
    bool mEnabled = true;
    Handler mHandler;
};

} // namespace Base
