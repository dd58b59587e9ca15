#include "softwareupdate/messagebox.h"

#include "base/graphics.h"
#include "gui/arrivalguard.h"
#include "gui/widgetplacement.h"
#include "softwareupdate/unaskedwindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>

namespace SoftwareUpdate {

namespace {

const QString messageBoxIcon = QStringLiteral(":/image/messagebox-icon.png");
const char centeredProperty[] = "isCenteredInActiveWindow";

QString translate(const char *text)
{
    return QCoreApplication::translate("QCoreApplication", text);
}

} // namespace

int showMessageBox(const QString &text, const QString &informativeText, const QString &buttonText)
{
    // Heap-made and guarded: the parent window may go while the nested loop runs, taking the
    // box with it.
    QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::Information, translate("Software Update"), text, QMessageBox::NoButton,
        QApplication::activeWindow(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Modal, it would be activated as it came and take what the user goes on typing into the
    // window beneath; it waits for the user to turn to it instead.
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
    Gui::centerWidgetOverActiveWindow(box, true);
    // Every notice ends a check, a download or an installation, whenever that ends.
    Gui::ArrivalGuard::hold(box);

    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    UnaskedWindow::show(box);
    loop.exec(QEventLoop::DialogExec);
    if (!box)
        return -1;
    const int result = buttons.indexOf(box->clickedButton());
    delete box;
    return result;
}

void centerInActiveWindow(QWidget *widget)
{
    if (!widget || widget->property(centeredProperty).toBool())
        return;
    if (Gui::centerWidgetOverActiveWindow(widget, false))
        widget->setProperty(centeredProperty, true);
}

} // namespace SoftwareUpdate
