/*
 * Finds, in the catalogue folder and then the built-in one, the language codes a file prefix has
 * catalogues for and the prefixes that have an English catalogue, then installs one translator per
 * such prefix for the chosen language. Each change of language removes and deletes the translators
 * installed before, loads new ones falling back from the full locale to its two-letter language to
 * English, optionally stores the choice in QSettings, sets the default QLocale and emits
 * languageChanged. The constructor scans before it applies a language, since setLanguage only
 * accepts codes the scan found.
 */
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

// QDir::cd leaves the folder unchanged when "translation" is missing, so the executable's folder
// is used then.
QDir defaultCatalogueFolder()
{
    QDir folder(QCoreApplication::applicationDirPath());
    folder.cd(QStringLiteral("translation"));
    return folder;
}

const QDir::Filters kCatalogueFilters = QDir::Files | QDir::Readable | QDir::NoDotAndDotDot;

// Where the build puts the catalogues it compiles into the program.
const QString kBuiltInFolder = QStringLiteral(":/translation");

} // namespace

BaseTranslator::BaseTranslator(const QString &filePrefix, const QString &language,
                               QObject *parent, const QString &catalogueFolder)
    : QObject(parent)
    , mCatalogueFolder(catalogueFolder.isEmpty() ? defaultCatalogueFolder()
                                                 : QDir(catalogueFolder))
    , mSearchFolders{mCatalogueFolder, QDir(kBuiltInFolder)}
{
    scanCatalogues(filePrefix);
    const QString chosen =
        language.isEmpty() ? QSettings().value(kLocaleKey).toString() : language;
    // Forced, because mCurrentLanguage starts empty: an empty choice (the system language) would
    // otherwise equal it and install nothing.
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
    // The empty code, the system language, is always accepted.
    mLanguageCodes << QString();
    static const QRegularExpression englishPart(QStringLiteral("_en"));
    for (const QDir &folder : qAsConst(mSearchFolders)) {
        const QStringList catalogues = folder.entryList(
            {filePrefix + "_??.qm", filePrefix + "_??_??.qm"}, kCatalogueFilters, QDir::Unsorted);
        for (const QString &name : catalogues) {
            const QString base = QFileInfo(name).baseName();
            // Three parts mean a region code: "app_pt_br" gives "pt_br", "app_de" gives "de".
            const int codeLength = base.split(QLatin1Char('_')).size() == 3 ? 5 : 2;
            const QString code = base.right(codeLength).toLower();
            if (!mLanguageCodes.contains(code))
                mLanguageCodes << code;
        }
        const QStringList english =
            folder.entryList({QStringLiteral("*_en.qm")}, kCatalogueFilters, QDir::Unsorted);
        for (const QString &name : english) {
            // E.g. "app_en.qm" gives the prefix "app"; prefixes come from any English catalogue,
            // not only those of filePrefix.
            const QString prefix = QFileInfo(name).baseName().remove(englishPart);
            if (!mCataloguePrefixes.contains(prefix))
                mCataloguePrefixes << prefix;
        }
    }
    mInstalled.reserve(mCataloguePrefixes.size());
}

bool BaseTranslator::loadCatalogue(QTranslator &catalogue, const QString &name) const
{
    for (const QDir &folder : mSearchFolders) {
        if (catalogue.load(name, folder.absolutePath()))
            return true;
    }
    return false;
}

void BaseTranslator::setLanguage(const QString &language, bool force)
{
    if (language == mCurrentLanguage && !force)
        return;
    // An unknown code installs English unless English is already current and not forced; without
    // an English catalogue it changes nothing.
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
    for (const QString &prefix : qAsConst(mCataloguePrefixes)) {
        auto *catalogue = new QTranslator(this);
        // E.g. "pt_br" tries "app_pt_br", then "app_pt", then "app_en".
        if (!loadCatalogue(*catalogue, prefix + "_" + localeName)
            && !loadCatalogue(*catalogue, prefix + "_" + localeName.left(2)))
            (void)loadCatalogue(*catalogue, prefix + "_" + kEnglish);
        // Installed even when nothing loaded: the prefix's texts then stay untranslated.
        QCoreApplication::installTranslator(catalogue);
        mInstalled.push_back(catalogue);
    }

    // Only the language comes from the chosen code; the country is the system's as Base::Platform
    // reports it.
    QLocale::setDefault(
        QLocale(QLocale(localeName).language(), Base::Platform::systemCountry(false)));
    mLogger.info(QStringLiteral("Using locale ") + localeName);

    // Set before the signal so handlers read the new code.
    mCurrentLanguage = language;
    emit languageChanged();
}

void BaseTranslator::uninstallCatalogues()
{
    // Removed from the application first, then deleted.
    for (QTranslator *catalogue : mInstalled) {
        QCoreApplication::removeTranslator(catalogue);
        delete catalogue;
    }
    mInstalled.clear();
}

} // namespace Gui
