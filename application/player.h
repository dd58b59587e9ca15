#pragma once

#include <QObject>

namespace Multimedia {

// A player with a play/pause/stop state. GUI thread only.
class Player : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Multimedia::Player::State state READ state NOTIFY stateChanged)
public:
    enum State { StopState = 0, PlayState = 1, PauseState = 2 };
    Q_ENUM(State)

    explicit Player(QObject *parent = nullptr);

    [[nodiscard]] State state() const { return mState; }

signals:
    void stateChanged(Multimedia::Player::State value);

public slots:
    virtual void play() = 0;
    virtual void pause() = 0;

protected:
    // Emits only on a change.
    void setState(State state);

private:
    State mState = StopState;
};

} // namespace Multimedia
