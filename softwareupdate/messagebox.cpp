#include "softwareupdate/messagebox.h"

#include "base/graphics.h"
#include "gui/arrivalguard.h"
#include "gui/widgetplacement.h"
#include "softwareupdate/unaskedwindow.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace SoftwareUpdate {

namespace {

const QString messageBoxIcon = QStringLiteral(":/image/messagebox-icon.png");
const char placedProperty[] = "isPlacedOverMainWindow";

QString translate(const char *text)
{
    return QCoreApplication::translate("QCoreApplication", text);
}

// A message box takes its size from its texts only as it shows, before it is on the screen:
// it is placed then.
class Notice : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        Gui::placeOverMainWindow(this);
    }
};

} // namespace

void showMessageBox(const QString &text, const QString &informativeText, const QString &buttonText,
                    std::function<void(int)> answered)
{
    // No parent widget: the window the user has open (a file dialog) is not the notice's
    // owner; UnaskedWindow gives it the main window.
    auto *box = new Notice(QMessageBox::Information, translate("Software Update"), text,
                           QMessageBox::NoButton, nullptr,
                           Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // A message box is modal from the start: it would block the window the user is working in.
    box->setWindowModality(Qt::NonModal);
    box->setInformativeText(informativeText);
    if (QFile::exists(messageBoxIcon))
        box->setIconPixmap(Base::Graphics::iconPixmap(messageBoxIcon));

    QList<QAbstractButton *> buttons;
    if (!buttonText.isEmpty()) {
        buttons << box->addButton(buttonText, QMessageBox::AcceptRole);
        buttons << box->addButton(translate("Close"), QMessageBox::RejectRole);
    } else {
        buttons << box->addButton(translate("OK"), QMessageBox::AcceptRole);
    }
    box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    box->setEscapeButton(buttons.last());

    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        grid->addItem(new QSpacerItem(320, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    // Every notice ends a check, a download or an installation, whenever that ends.
    Gui::ArrivalGuard::hold(box);

    // Answered from the button's own press, not from an event loop of the notice's: a loop
    // inside another's (a file dialog's, another notice's) would hold both answers back until
    // it ended.
    QObject::connect(box, &QDialog::finished, box,
                     [box, buttons, answered = std::move(answered)] {
                         const int result = buttons.indexOf(box->clickedButton());
                         box->deleteLater();
                         if (answered)
                             answered(result);
                     });
    // No parent owns it: one still open when the event loop ends goes with it, unanswered.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, box, [box] { delete box; });
    UnaskedWindow::show(box);
}

void placeOverMainWindow(QWidget *widget)
{
    if (!widget || widget->property(placedProperty).toBool())
        return;
    if (Gui::placeOverMainWindow(widget))
        widget->setProperty(placedProperty, true);
}

} // namespace SoftwareUpdate
