#include "gui/basetranslator.h"

#include "base/log.h"
#include "base/platform.h"
#include "gui/processwideinstance.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QTranslator>

namespace Gui {

namespace {

const QString kLocaleKey = QStringLiteral("locale");
const QString kEnglish = QStringLiteral("en");

QDir defaultCatalogueFolder()
{
    QDir folder(QCoreApplication::applicationDirPath());
    folder.cd(QStringLiteral("translation"));
    return folder;
}

const QDir::Filters kCatalogueFilters = QDir::Files | QDir::Readable | QDir::NoDotAndDotDot;

} // namespace

BaseTranslator::BaseTranslator(const QString &filePrefix, const QString &language,
                               QObject *parent, const QString &catalogueFolder)
    : QObject(parent)
    , mCatalogueFolder(catalogueFolder.isEmpty() ? defaultCatalogueFolder()
                                                 : QDir(catalogueFolder))
{
    scanCatalogues(filePrefix);
    const QString chosen =
        language.isEmpty() ? QSettings().value(kLocaleKey).toString() : language;
    setLanguage(chosen, true);
}

BaseTranslator::~BaseTranslator()
{
    ProcessWideInstance<BaseTranslator>::forget(this);
}

BaseTranslator *BaseTranslator::create(const QString &filePrefix, const QString &language,
                                       const QString &catalogueFolder)
{
    return ProcessWideInstance<BaseTranslator>::create(filePrefix, language, nullptr,
                                                       catalogueFolder);
}

BaseTranslator *BaseTranslator::instance()
{
    return ProcessWideInstance<BaseTranslator>::instance();
}

void BaseTranslator::scanCatalogues(const QString &filePrefix)
{
    mLanguageCodes << QString();
    const QStringList catalogues = mCatalogueFolder.entryList(
        {filePrefix + "_??.qm", filePrefix + "_??_??.qm"}, kCatalogueFilters, QDir::Unsorted);
    for (const QString &name : catalogues) {
        const QString base = QFileInfo(name).baseName();
        const int codeLength = base.split(QLatin1Char('_')).size() == 3 ? 5 : 2;
        mLanguageCodes << base.right(codeLength).toLower();
    }

    static const QRegularExpression englishPart(QStringLiteral("_en"));
    const QStringList english =
        mCatalogueFolder.entryList({QStringLiteral("*_en.qm")}, kCatalogueFilters, QDir::Unsorted);
    for (const QString &name : english)
        mCataloguePrefixes << QFileInfo(name).baseName().remove(englishPart);
    mInstalled.reserve(mCataloguePrefixes.size());
}

void BaseTranslator::setLanguage(const QString &language, bool force)
{
    if (language == mCurrentLanguage && !force)
        return;
    if (!mLanguageCodes.contains(language)) {
        // A bad command-line value or QML write must not replace the user's stored choice.
        if (mLanguageCodes.contains(kEnglish) && (force || mCurrentLanguage != kEnglish))
            applyLanguage(kEnglish, false);
        return;
    }
    applyLanguage(language, true);
}

void BaseTranslator::applyLanguage(const QString &language, bool remember)
{
    uninstallCatalogues();
    if (remember)
        QSettings().setValue(kLocaleKey, language);

    const QString localeName = language.isEmpty() ? QLocale::system().name() : language;
    const QString folder = mCatalogueFolder.absolutePath();
    for (const QString &prefix : qAsConst(mCataloguePrefixes)) {
        auto *catalogue = new QTranslator(this);
        if (!catalogue->load(prefix + "_" + localeName, folder)
            && !catalogue->load(prefix + "_" + localeName.left(2), folder))
            catalogue->load(prefix + "_" + kEnglish, folder);
        // Installed even when nothing loaded: the prefix's texts then stay untranslated.
        QCoreApplication::installTranslator(catalogue);
        mInstalled.push_back(catalogue);
    }

    QLocale::setDefault(
        QLocale(QLocale(localeName).language(), Base::Platform::systemCountry(false)));
    mLogger.write(Base::Log::InfoLevel, QStringLiteral("Using locale ") + localeName);

    mCurrentLanguage = language;
    emit languageChanged();
}

void BaseTranslator::uninstallCatalogues()
{
    for (QTranslator *catalogue : mInstalled) {
        QCoreApplication::removeTranslator(catalogue);
        delete catalogue;
    }
    mInstalled.clear();
}

} // namespace Gui
