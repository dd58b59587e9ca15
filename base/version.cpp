#include "base/version.h"

#include <array>
#include <sstream>

namespace Base {

namespace {

using Numbers = std::array<int, 4>;

Numbers readVersion(const QString &text)
{
    std::istringstream stream(text.toStdString());
    Numbers numbers{};
    stream >> numbers[0];
    for (size_t i = 1; i < numbers.size() && stream; ++i) {
        stream.get();
        stream >> numbers[i];
    }
    // A failed read leaves its own part as the stream wrote it (0, or the limit on
    // overflow); the parts after it were never read and stay 0.
    return numbers;
}

} // namespace

bool Version::isLess(const QString &version1, const QString &version2)
{
    return readVersion(version1) < readVersion(version2);
}

QString Version::minimize(const QString &version)
{
    const Numbers numbers = readVersion(version);
    if (numbers[2] != 0)
        return QStringLiteral("%1.%2.%3").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]);
    return QStringLiteral("%1.%2").arg(numbers[0]).arg(numbers[1]);
}

} // namespace Base
