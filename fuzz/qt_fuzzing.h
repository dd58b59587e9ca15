// What the Qt-side targets share: a quiet Qt and a QCoreApplication for the readers that
// want one.
#pragma once

#include <QCoreApplication>
#include <QtGlobal>

namespace fuzzing {

// Call from LLVMFuzzerInitialize. Qt's warnings about broken input would drown the fuzzer's
// own output.
inline void initQt() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static int argc = 1;
    static char name[] = "fuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

}  // namespace fuzzing
