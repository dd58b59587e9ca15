#pragma once

#include <QObject>

namespace ViewModel {

// Where a MediaItem stands and what went wrong, apart from the item so that whatever only
// reads them (the row's status line) needs not the item. MediaItem derives from it: the
// enumerators read as MediaItem::ConvertState in C++ and MediaItemViewModel.ConvertState in QML.
struct MediaItemState
{
    Q_GADGET
public:
    enum State {
        NoState = 0,
        OpenState = 1,
        ConvertState = 2,
        PauseState = 3,
        DoneState = 4,
        ErrorState = 5,
        PlayerPlayState = 6,
        PlayerPauseState = 7
    };
    Q_ENUM(State)
    enum Error {
        NoError = 0,
        InvalidInputError = 1,
        InvalidOutputError = 2,
        InvalidOutputFolderError = 3,
        ConvertError = 4
    };
    Q_ENUM(Error)
};

} // namespace ViewModel
