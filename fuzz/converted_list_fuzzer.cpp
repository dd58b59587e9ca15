// Reads arbitrary bytes as the converted-items list file. A malformed file gives no records;
// crashes, sanitizer reports and records the file did not hold are not fine.
#include "application/convertedlist/convertedlist.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qt_fuzzing.h"

namespace {

// The list file's place, the same for every input.
QString listPath() {
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    return folder.filePath(QStringLiteral("converted.xml"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString path = listPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();
    const QVector<ViewModel::SavedItem> records = ViewModel::ConvertedList::read(path);
    // Each record is one element of at least "<a/>", so there cannot be more than a quarter
    // as many records as bytes.
    if (static_cast<std::size_t>(records.size()) > size / 4) {
        std::fprintf(stderr, "%d records from %zu bytes\n", records.size(), size);
        std::abort();
    }
    return 0;
}
