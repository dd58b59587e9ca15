// Takes the start's shader cache step as the application does, then tells what it left, a
// line each:
//   step <On|OffForThisRun|UsersChoice>
//   here <MESA_SHADER_CACHE_DISABLE> <MESA_GLSL_CACHE_DISABLE>       ("-" for unset)
//   started <MESA_SHADER_CACHE_DISABLE> <MESA_GLSL_CACHE_DISABLE>    (in a program it started)
//   index <size> <bytes allocated> <SHA-1 of its bytes>              ("index -" when missing)
// Usage: app_shadercache_probe <Mesa's index> <a scratch file for the started program>
#include "application/app/shadercache.h"
#include "base/launcher.h"

#include <QCryptographicHash>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <sys/stat.h>

namespace {

const char *const kSwitches[] = {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"};

QByteArray shown(const QByteArray &value, bool set)
{
    return set ? value : QByteArray("-");
}

// The switches in the environment of a program started through the launcher, as `env` lists it.
QByteArray switchesOfAStartedProgram(const QString &scratch)
{
    if (!Base::Launcher::startDetached(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("env > \"$0.part\" && mv \"$0.part\" \"$0\""),
             scratch},
            true))
        return "(not started)";
    QFile listing(scratch);
    for (int i = 0; i < 12000 && !listing.exists(); ++i)
        QThread::msleep(10);
    if (!listing.open(QIODevice::ReadOnly))
        return "(no listing)";
    QByteArray line;
    const QList<QByteArray> entries = listing.readAll().split('\n');
    for (const char *name : kSwitches) {
        const QByteArray prefix = QByteArray(name) + '=';
        bool set = false;
        QByteArray value;
        for (const QByteArray &entry : entries) {
            if (entry.startsWith(prefix)) {
                set = true;
                value = entry.mid(prefix.size());
            }
        }
        line += ' ' + shown(value, set);
    }
    return line;
}

QByteArray indexFacts(const QString &path)
{
    struct stat facts
    {
    };
    QFile index(path);
    if (::stat(QFile::encodeName(path).constData(), &facts) != 0
        || !index.open(QIODevice::ReadOnly))
        return "-";
    return QByteArray::number(qint64(facts.st_size)) + ' '
        + QByteArray::number(qint64(facts.st_blocks) * 512) + ' '
        + QCryptographicHash::hash(index.readAll(), QCryptographicHash::Sha1).toHex();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <Mesa's index> <scratch file>\n", argv[0]);
        return 2;
    }
    const char *step = "";
    switch (AppUtils::prepareShaderCache()) {
    case AppUtils::ShaderCache::On:
        step = "On";
        break;
    case AppUtils::ShaderCache::OffForThisRun:
        step = "OffForThisRun";
        break;
    case AppUtils::ShaderCache::UsersChoice:
        step = "UsersChoice";
        break;
    }
    QByteArray here;
    for (const char *name : kSwitches)
        here += ' ' + shown(qgetenv(name), qEnvironmentVariableIsSet(name));
    std::printf("step %s\nhere%s\nstarted%s\nindex %s\n", step, here.constData(),
                switchesOfAStartedProgram(QFile::decodeName(argv[2])).constData(),
                indexFacts(QFile::decodeName(argv[1])).constData());
    return 0;
}
