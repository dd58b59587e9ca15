#pragma once

#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace Base::Qml {

// Follows the screen of a window and reports its device pixel ratio; without a window, the
// application's. GUI thread.
class Screen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio NOTIFY devicePixelRatioChanged)
public:
    explicit Screen(QObject *parent = nullptr);

    // Null once the window is gone; its destruction emits windowChanged.
    [[nodiscard]] QWindow *window() const;
    void setWindow(QWindow *window);
    [[nodiscard]] double devicePixelRatio() const;

signals:
    void windowChanged();
    void devicePixelRatioChanged();

public slots:
    void resetScreen();
    void updateProperties();

private:
    QPointer<QWindow> mWindow;
    QPointer<QScreen> mScreen;
    QMetaObject::Connection mWindowScreenChanged;
    QMetaObject::Connection mWindowDestroyed;
    QMetaObject::Connection mGeometryChanged;
    QMetaObject::Connection mVirtualGeometryChanged;
};

} // namespace Base::Qml
