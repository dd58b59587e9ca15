#pragma once

#include <QObject>

class QQuickItem;

namespace Gui {

// What an item sees of the arrival guard as its attached `Arrival`: `hold()` when it came by
// itself, `movesOthers()` when its going or growing by itself moves what lies around it, `held`
// through its first moment (its own or that of an item it lies in), for the look of its
// buttons. GUI thread only.
class ArrivalHold : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool held READ held NOTIFY heldChanged)
public:
    // `attachee` should be a QQuickItem; on anything else the hold does nothing.
    explicit ArrivalHold(QObject *attachee);

    [[nodiscard]] bool held() const { return mHeld; }
    Q_INVOKABLE void hold();
    Q_INVOKABLE void movesOthers();

signals:
    void heldChanged();

private:
    void follow();

    QQuickItem *const mItem; // the parent
    bool mHeld = false;
};

} // namespace Gui
