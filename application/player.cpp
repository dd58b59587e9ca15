/*
 * Base player: subclasses call setState, which signals only real changes.
 */
#include "application/player.h"

namespace Multimedia {

Player::Player(QObject *parent)
    : QObject(parent)
{
}

void Player::setState(State state)
{
    if (state == mState)
        return;
    mState = state;
    emit stateChanged(state);
}

} // namespace Multimedia
