#pragma once

#include <QMetaType>
#include <QString>

namespace Gui {

// The title and explanation a view shows for a filter.
class FilterDescription
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
public:
    QString title;
    QString text;
};

// The title and explanation a view shows for a sort order.
class SorterDescription
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
public:
    QString title;
    QString text;
};

} // namespace Gui

Q_DECLARE_METATYPE(Gui::FilterDescription)
Q_DECLARE_METATYPE(Gui::SorterDescription)
