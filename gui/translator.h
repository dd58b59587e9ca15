#pragma once

#include "gui/basetranslator.h"

#include <memory>

namespace Gui {

class ListModelWithIndex;

// The translator plus the list of language names that the settings view offers: entry i
// stands for language code i ("System" for the system's language). A pick in the list
// becomes a language change through the event loop. GUI thread only.
class Translator : public BaseTranslator
{
    Q_OBJECT
    Q_PROPERTY(QObject *languageList READ languageList CONSTANT)
public:
    Translator(const QString &filePrefix, const QString &language, QObject *parent = nullptr,
               const QString &catalogueFolder = QString());
    ~Translator() override;

    // Makes the process-wide translator, deleting an earlier one; it is deleted at exit.
    static Translator *create(const QString &filePrefix, const QString &language,
                              const QString &catalogueFolder = QString());
    // Null before the first create.
    [[nodiscard]] static Translator *instance();

    // Owned by the translator.
    [[nodiscard]] QObject *languageList() const;
    [[nodiscard]] ListModelWithIndex *languageModel() const { return mLanguageList.get(); }

    // The native name of a language code: from the product's table, else the one the locale
    // database knows, else the code itself.
    [[nodiscard]] static QString nativeLanguageName(const QString &code);

public slots:
    void onLanguageChanged();

private:
    void onLanguagePicked();

    std::unique_ptr<ListModelWithIndex> mLanguageList;
};

} // namespace Gui
