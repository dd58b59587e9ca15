#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace Gui {

// One entry of a combo box: its text, the value it stands for, a secondary text shown
// beside it, whether it can be chosen and whether a separator follows it.
struct ComboBoxItemData
{
    QString text;
    QVariant value;
    QString secondaryText;
    bool enabled = true;
    bool separatorAfter = false;

    // The text, so that a list of entries can be shown where strings are expected.
    [[nodiscard]] QString toString() const { return text; }
};

} // namespace Gui

Q_DECLARE_METATYPE(Gui::ComboBoxItemData)
