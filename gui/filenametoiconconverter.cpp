/*
 * Converts a bound value into a QIcon loaded from its text, with the "qrc:/" prefix rewritten as
 * ":/".
 */
#include "gui/filenametoiconconverter.h"

#include <QIcon>

namespace Mvvm::Qml {

QVariant FilenameToIconConverter::convert(QObject *, const QString &, const QVariant &value)
{
    QString path = value.toString();
    path.replace(QLatin1String("qrc:/"), QLatin1String(":/"));
    return QVariant::fromValue(QIcon(path));
}

} // namespace Mvvm::Qml
