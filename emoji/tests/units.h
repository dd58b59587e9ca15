// Test helper: UTF-16 units written as blank-separated hexadecimal numbers.
#pragma once

#include "emoji_table.h"

#include <QString>
#include <QStringList>
#include <QVector>

inline QVector<ushort> units(const QString& hex) {
    QVector<ushort> result;
    for (const QString& word : hex.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result.push_back(word.toUShort(nullptr, 16));
    return result;
}

// The entry's units in place; QString::utf16() would copy text made by fromRawData.
inline const ushort* text(const Emoji::Entry* entry) {
    return reinterpret_cast<const ushort*>(entry->text.constData());
}

inline QVector<ushort> units(const Emoji::Entry* entry) {
    return QVector<ushort>(text(entry), text(entry) + entry->text.size());
}
