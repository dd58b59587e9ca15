#pragma once

#include "base/propertyvalueconverter.h"

namespace Mvvm::Qml {

// Binds a QML image URL to a widget's icon: the value becomes a QIcon loaded from it, with
// "qrc:/" read as the resource prefix ":/". The way back passes values through unchanged.
class FilenameToIconConverter : public Base::PropertyValueConverter
{
public:
    using PropertyValueConverter::PropertyValueConverter;

    [[nodiscard]] QVariant convert(QObject *receiver, const QString &propertyName,
                                   const QVariant &value) override;
};

} // namespace Mvvm::Qml
