#include "base/version.h"

#include <array>
#include <limits>
#include <sstream>

namespace Base {

namespace {

using Numbers = std::array<int, 4>;

// False when the part does not fit an int. The stream then fails and stores the limit;
// any other failed read stores 0.
bool readPart(std::istream &stream, int &part)
{
    stream >> part;
    return stream || (part != std::numeric_limits<int>::max()
                      && part != std::numeric_limits<int>::min());
}

Numbers readVersion(const QString &text)
{
    std::istringstream stream(text.toStdString());
    Numbers numbers{};
    // Read as the limit, a part too large would pass for the newest version there is, and
    // the text kept (a skipped version) would hide every real one.
    if (!readPart(stream, numbers[0]))
        return Numbers{};
    for (size_t i = 1; i < numbers.size() && stream; ++i) {
        stream.get();
        if (!readPart(stream, numbers[i]))
            return Numbers{};
    }
    // A failed read leaves its own part 0; the parts after it were never read and stay 0.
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
