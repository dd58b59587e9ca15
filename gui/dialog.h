#pragma once

#include "base/classlogger.h"
#include "gui/guichannel.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

class QWindow;

namespace Mvvm::Qml {

class DialogNativeEventFilter;

// Opens QML views as the main window, modal dialogs that return an int, and floating
// windows, each with its own window and engine; offers QML the file, folder and message
// dialogs (through DialogChooser) and remembers their last folders and the main window's
// rectangle (DialogMemory). The start-up chain owns one; QML creates further ones as
// "Dialog" of "vantel.mvvm". A view talks to the service through its root's "dialog..."
// names (dialogwindowproperties.h). GUI thread only; modal calls run nested event loops
// and may be re-entered from them. Nothing here throws.
class Dialog : public QObject
{
    Q_OBJECT
public:
    enum DialogType {
        ApplicationModalDialog = 0,
        WindowModalDialog = 1,
        FloatingDialog = 2,
        MainWindow = 3
    };
    Q_ENUM(DialogType)
    enum IconType {
        NoIcon = 0,
        InformationIcon = 1,
        WarningIcon = 2,
        CriticalIcon = 3,
        QuestionIcon = 4
    };
    Q_ENUM(IconType)
    enum ButtonType {
        AcceptButton = 0,
        RejectButton = 1,
        DestructiveButton = 2,
        CriticalButton = 3
    };
    Q_ENUM(ButtonType)

    // The window property telling the modal types (0) and the main window (3) apart.
    static constexpr const char kDialogTypeProperty[] = "dialogType";
    // Returned by showDialog when the view cannot be loaded.
    static constexpr int kLoadFailed = -1;

    // An empty `defaultDirectory` stands for the documents folder; `settingsSuffix` keeps
    // this object's remembered folders apart from those of other suffixes.
    explicit Dialog(const QString &defaultDirectory = QString(),
                    const QString &settingsSuffix = QString(), QObject *parent = nullptr);
    ~Dialog() override;

    // Process-wide view configuration, set at start-up before the first view opens.
    static void addImportPath(const QString &path);
    static void addPluginPath(const QString &path);
    static void setContextProperty(const QString &name, const QVariant &value);
    // Every view gets one object made from `url` as its context property `name`.
    static void addContextComponent(const QString &name, const QString &url);
    // Window grouping hooks of other platforms; nothing on this one.
    static void setPlatformViewName(const QString &name);
    static void setPlatformGroupName(const QString &name);

    Q_INVOKABLE int showDialog(const QString &view, int type = ApplicationModalDialog);
    Q_INVOKABLE int showDialog(const QString &view, QObject *viewModel,
                               int type = ApplicationModalDialog, QObject *parent = nullptr,
                               bool hideView = false);
    // Modal types return the root's "dialogResult" once the window closed, the others its
    // value right after opening; 0 without it. A view that does not load logs its QML errors,
    // shows nothing and returns kLoadFailed. A valid viewModel becomes the view's
    // "dataContext"; its readable "QQuickImageProvider*" properties serve
    // "image://<property name>/". hideView keeps a main or floating window hidden.
    Q_INVOKABLE int showDialog(const QString &view, const QVariant &viewModel,
                               int type = ApplicationModalDialog, QObject *parent = nullptr,
                               bool hideView = false);

    // Empty answers mean cancelled and leave the remembered folders alone.
    Q_INVOKABLE QStringList showOpenDialog(bool singleSelect = true,
                                           const QString &filters = QString(),
                                           const QString &directory = QString(),
                                           const QString &caption = QString());
    Q_INVOKABLE QString showSaveDialog(const QString &filters = QString(),
                                       const QString &directory = QString(),
                                       const QString &caption = QString(),
                                       const QString &fileName = QString());
    Q_INVOKABLE QString showDirectoryDialog(const QString &directory = QString(),
                                            const QString &caption = QString());
    // `buttons` holds maps with "text" and "role" (ButtonType). Returns the position of the
    // clicked button in `buttons`, or -1 when none of them was clicked.
    Q_INVOKABLE int showMessageDialog(const QString &text, int icon = NoIcon,
                                      const QString &caption = QString(),
                                      const QVariantList &buttons = QVariantList(),
                                      int defaultIndex = -1, int escapeIndex = -1,
                                      const QString &informativeText = QString(),
                                      const QString &detailedText = QString(),
                                      QObject *extra = nullptr);

    // Quits unless the main window's root refuses through dialogCanClose().
    Q_INVOKABLE static void quitApplication();
    // Shows and raises every main window.
    static void activateMainWindow();
    // The first main window this service opened that still exists, shown or not; null when
    // there is none (installer mode, tests without one).
    [[nodiscard]] static QWindow *mainWindow();

    // Takes `filter` over, deleting the one held before; null leaves none. The filter lives
    // until it is replaced or this object is destroyed. Nothing installs it by itself.
    void setNativeEventFilter(std::unique_ptr<DialogNativeEventFilter> filter);
    // Null unless one was set.
    [[nodiscard]] DialogNativeEventFilter *nativeEventFilter() const;

    [[nodiscard]] QString lastOpenDirectory() const;
    [[nodiscard]] QString lastSaveDirectory() const;
    [[nodiscard]] QString lastDirectoryDialogDirectory() const;

private:
    QString mDefaultDirectory;
    QString mSettingsSuffix;
    std::unique_ptr<DialogNativeEventFilter> mNativeEventFilter;
    Base::Logger<Gui::GuiChannel, Dialog> mLogger;
};

} // namespace Mvvm::Qml
