// What the Qt-side targets share: a quiet Qt with a QCoreApplication, made before the first
// input (this header defines LLVMFuzzerInitialize: include it once per target), and the
// address check of the feeds.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace fuzzing {

// Qt's warnings about broken input would drown the fuzzer's
// own output.
inline void initQt() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static int argc = 1;
    static char name[] = "fuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// An http or https address, or nothing: all a feed may hand on to be opened or fetched.
inline bool isWebAddressOrEmpty(const QString& text) {
    const QString scheme = QUrl(text, QUrl::TolerantMode).scheme().toLower();
    return text.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::initQt();
    return 0;
}
