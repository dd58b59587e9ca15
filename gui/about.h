#pragma once

#include <QMetaType>
#include <QString>

namespace Gui {

// What the About view shows, read from the application object when asked, plus the
// release stage its creator gives ("beta"; empty for a release). Copied by value.
class About
{
    Q_GADGET
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString years READ years CONSTANT)
    Q_PROPERTY(QString company READ company CONSTANT)
    Q_PROPERTY(QString stage READ stage CONSTANT)
public:
    explicit About(QString stage = QString());

    [[nodiscard]] QString name() const;
    // The application version, followed by a blank and the stage when there is one.
    [[nodiscard]] QString version() const;
    // The current year.
    [[nodiscard]] QString years() const;
    [[nodiscard]] QString company() const;
    [[nodiscard]] QString stage() const;

private:
    QString mStage;
};

} // namespace Gui

Q_DECLARE_METATYPE(Gui::About)
