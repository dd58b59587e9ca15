#pragma once

#include "base/classlogger.h"
#include "gui/guichannel.h"

#include <QDir>
#include <QObject>
#include <QStringList>

#include <vector>

class QTranslator;

namespace Gui {

// Finds the translation catalogues ("<prefix>_??.qm", "<prefix>_??_??.qm"), installs those
// of the chosen language into the application, remembers an explicit choice in the setting
// "locale" and sets the default locale. Language codes are "" (the system's language) and
// one per catalogue of the file prefix. GUI thread only.
class BaseTranslator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentLanguage READ currentLanguage WRITE setCurrentLanguage NOTIFY
                   languageChanged)
    Q_PROPERTY(QString emptyStr READ emptyStr NOTIFY languageChanged)
public:
    // Scans `catalogueFolder`, by default the folder "translation" beside the executable (the
    // executable's folder when that is missing), then the catalogues built into the program
    // under ":/translation", then applies `language`, or the stored "locale" when `language`
    // is empty. A catalogue in the folder wins over a built-in one of the same name.
    BaseTranslator(const QString &filePrefix, const QString &language, QObject *parent = nullptr,
                   const QString &catalogueFolder = QString());
    ~BaseTranslator() override;

    // Makes the process-wide translator of this class, deleting an earlier one; it is deleted
    // at exit. Separate from Translator's own.
    static BaseTranslator *create(const QString &filePrefix, const QString &language,
                                  const QString &catalogueFolder = QString());
    // Null before the first create.
    [[nodiscard]] static BaseTranslator *instance();

    [[nodiscard]] QString currentLanguage() const { return mCurrentLanguage; }
    void setCurrentLanguage(const QString &language) { setLanguage(language, false); }
    [[nodiscard]] QString emptyStr() const { return {}; }

    [[nodiscard]] QStringList languageCodes() const { return mLanguageCodes; }
    [[nodiscard]] QStringList cataloguePrefixes() const { return mCataloguePrefixes; }
    [[nodiscard]] QString catalogueFolder() const { return mCatalogueFolder.absolutePath(); }

    // Installs the catalogues of `language` and stores it in "locale". Unless `force`, an
    // unchanged language does nothing. A code without catalogue falls back to "en" when
    // there is an English catalogue, without storing the fallback; else it is ignored.
    virtual void setLanguage(const QString &language, bool force);

signals:
    void languageChanged();

private:
    void scanCatalogues(const QString &filePrefix);
    void applyLanguage(const QString &language, bool remember);
    void uninstallCatalogues();
    // Loads `name` from the first folder that has it.
    bool loadCatalogue(QTranslator &catalogue, const QString &name) const;

    QDir mCatalogueFolder;
    QList<QDir> mSearchFolders; // mCatalogueFolder, then the built-in catalogues
    QStringList mCataloguePrefixes;
    QString mCurrentLanguage;
    // Children of this object, installed in the application.
    std::vector<QTranslator *> mInstalled;
    QStringList mLanguageCodes;
    Base::Logger<GuiChannel, BaseTranslator> mLogger;
};

} // namespace Gui
