#pragma once

#include "application/mainviewmodel.h"

#include <QList>
#include <QString>

namespace ViewTest {

// The real main view model, without update manager or message centre, keeping a record of
// every addItem call the views make.
class WindowViewModel : public ViewModel::Main
{
    Q_OBJECT
public:
    WindowViewModel();

    // Forwards to Main::addItem; QML finds this one first.
    Q_INVOKABLE bool addItem(const QString &path, bool lastInGroup);

    struct Call
    {
        QString path;
        bool lastInGroup;
        bool added;
    };
    QList<Call> calls;
};

} // namespace ViewTest
