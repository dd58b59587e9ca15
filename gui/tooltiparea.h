#pragma once

#include <QQuickItem>
#include <QTimer>

namespace Gui::Qml {

// An item that shows its text as a system tool tip once the mouse has rested on it for a
// second. A tool tip already shown is left to the system's own hiding rules.
class TooltipArea : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool containsMouse READ containsMouse NOTIFY containsMouseChanged)
public:
    static constexpr int kDelayMs = 1000;

    explicit TooltipArea(QQuickItem *parent = nullptr);

    [[nodiscard]] QString text() const { return mText; }
    void setText(const QString &text);
    [[nodiscard]] bool containsMouse() const { return mContainsMouse; }

signals:
    void textChanged();
    // On every enter and leave, also when the value did not change.
    void containsMouseChanged();

public slots:
    void timeout();

protected:
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    QTimer mTimer;
    QString mText;
    bool mContainsMouse = false;
};

} // namespace Gui::Qml
