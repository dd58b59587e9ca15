/*
 * Extends BaseTranslator with a list model of native language names whose entries line up with
 * languageCodes(), entry 0 being "System" for the empty code. A pick in that list reaches
 * onLanguagePicked through a queued connection and becomes setLanguage. onLanguageChanged moves
 * the list's index back to the current language. ProcessWideInstance holds the process-wide
 * Translator.
 */
#include "gui/translator.h"

#include "gui/listmodelwithindex.h"
#include "gui/processwideinstance.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>

namespace Gui {

namespace {

// Built once, on the first call. Its names take precedence over the locale database.
const QHash<QString, QString> &nativeNames()
{
    static const QHash<QString, QString> names{
        {"en", "English"},
        {"ru", "Русский"},
        {"de", "Deutsch"},
        {"fr", "Français"},
        {"it", "Italiano"},
        {"nl", "Nederlands"},
        {"sv", "Svenska"},
        {"es", "Español"},
        {"da", "Dansk"},
        {"pt", "Português"},
        {"no", "Norsk"},
        {"he", "עברית"},
        {"ja", "日本語"},
        {"ar", "العربية"},
        {"fi", "Suomi"},
        {"el", "ελληνικά"},
        {"mt", "Malti"},
        {"tr", "Türkçe"},
        {"hr", "Hrvatski jezik"},
        {"zh", "中文（简体）"},
        {"zh_tw", "汉语"},
        {"ur", "اردو"},
        {"hi", "हिन्दी"},
        {"th", "ไทย"},
        {"ko", "한국어"},
        {"lt", "Lietuvių kalba"},
        {"pl", "Język polski"},
        {"hu", "Magyar"},
        {"et", "Eesti keel"},
        {"lv", "Latviešu valoda"},
        {"fo", "Føroyskt"},
        {"sq", "Gjuha shqipe"},
        {"ro", "Limba română"},
        {"cs", "Čeština"},
        {"sk", "Slovenčina"},
        {"sl", "Slovenščina"},
        {"yi", "ייִדיש"},
        {"sr", "Српски језик"},
        {"mk", "Македонски јазик"},
        {"bg", "Български език"},
        {"uk", "Українська мова"},
        {"be", "Беларуская мова"},
    };
    return names;
}

} // namespace

Translator::Translator(const QString &filePrefix, const QString &language, QObject *parent,
                       const QString &catalogueFolder)
    : BaseTranslator(filePrefix, language, parent, catalogueFolder)
{
    const QStringList codes = languageCodes();
    // Entry 0 stands for the system's language, so the loop starts at 1 and names stay aligned
    // with codes.
    QVariantList names{tr("System", "language")};
    for (int i = 1; i < codes.size(); ++i)
        names << nativeLanguageName(codes.at(i));
    mLanguageList = std::make_unique<ListModelWithIndex>(names);
    // Queued, so a pick takes effect on the next event round. The index set below also reaches
    // onLanguagePicked only then.
    connect(mLanguageList.get(), &ListModelWithIndex::indexChanged, this,
            &Translator::onLanguagePicked, Qt::QueuedConnection);
    // A current language missing from the codes gives -1, which selects no entry.
    mLanguageList->setIndex(codes.indexOf(currentLanguage()));
}

Translator::~Translator()
{
    ProcessWideInstance<Translator>::forget(this);
}

Translator *Translator::create(const QString &filePrefix, const QString &language,
                               const QString &catalogueFolder)
{
    return ProcessWideInstance<Translator>::create(filePrefix, language, nullptr,
                                                   catalogueFolder);
}

Translator *Translator::instance()
{
    return ProcessWideInstance<Translator>::instance();
}

QObject *Translator::languageList() const
{
    return mLanguageList.get();
}

QString Translator::nativeLanguageName(const QString &code)
{
    const QString fromTable = nativeNames().value(code);
    if (!fromTable.isEmpty())
        return fromTable;
    // Two-part codes are stored lower-cased ("pt_br"); the locale database wants "pt_BR".
    QString localeName = code;
    const int underscore = localeName.indexOf(QLatin1Char('_'));
    if (underscore > 0)
        localeName = localeName.left(underscore + 1) + localeName.mid(underscore + 1).toUpper();
    const QLocale locale(localeName);
    // QLocale gives language C for a name it cannot resolve, so the code itself serves as the
    // name.
    if (locale.language() == QLocale::C)
        return code;
    QString name = locale.nativeLanguageName();
    // Only two-part codes get the country in parentheses, and only if the locale database has a
    // native country name.
    if (underscore > 0 && !locale.nativeCountryName().isEmpty())
        name += QStringLiteral(" (%1)").arg(locale.nativeCountryName());
    return name.isEmpty() ? code : name;
}

void Translator::onLanguageChanged()
{
    mLanguageList->setIndex(languageCodes().indexOf(currentLanguage()));
}

void Translator::onLanguagePicked()
{
    const int index = mLanguageList->index();
    const QStringList codes = languageCodes();
    // Index -1, set when no entry is chosen, is ignored, as is any index past the end of the
    // codes.
    if (index < 0 || index >= codes.size())
        return;
    setLanguage(codes.at(index), false);
}

} // namespace Gui
