/*
 * Builds and drives the updater's progress dialog: Form lays out a logo column, a bold title, a
 * 0..100 bar, a size label and two buttons on a grid. Every show method passes through showState,
 * which resets the title, the bar, the label and the buttons before the method adds its own
 * changes. Clicks go through buttonClicked, which sets mClosedByButton so that a later Escape or
 * close request in reject emits no second cancel; showEvent clears that flag on each showing.
 */
#include "softwareupdate/downloadview.h"

#include "base/graphics.h"
#include "softwareupdate/logocolumn.h"
#include "base/transform.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace SoftwareUpdate {

namespace {

// The pixmap is set only when this resource exists, so without it the logo column stays empty.
const QString messageBoxIcon = QStringLiteral(":/image/messagebox-icon.png");

QString formText(const char *text)
{
    return QCoreApplication::translate("DownloadView", text);
}

} // namespace

struct DownloadView::Form
{
    explicit Form(DownloadView *view);

    QGridLayout *gridLayout;
    QWidget *widget;
    QLabel *logoLabel;
    QLabel *titleLabel;
    QProgressBar *progressBar;
    QLabel *progressLabel;
    QPushButton *cancelButton;
    QPushButton *actionButton;
};

DownloadView::Form::Form(DownloadView *view)
{
    view->setObjectName(QStringLiteral("DownloadView"));
    view->resize(455, 108);
    view->setMinimumSize(400, 0);
    view->setMaximumSize(455, QWIDGETSIZE_MAX);
    view->setWindowTitle(formText("Software Update"));

    gridLayout = new QGridLayout(view);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(0);
    gridLayout->setVerticalSpacing(10);
    gridLayout->setContentsMargins(24, 16, 20, 20);

    // The logo spans rows 0 to 2 of column 0, and logoLabel is filled in through the out-pointer
    // so that the constructor can set its pixmap.
    widget = makeLogoColumn(view, 60, QMargins(0, 2, 0, 0), &logoLabel);
    gridLayout->addWidget(widget, 0, 0, 3, 1);

    gridLayout->addItem(new QSpacerItem(10, 5, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1);

    titleLabel = new QLabel(view);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    gridLayout->addWidget(titleLabel, 0, 2, 1, 4);

    progressBar = new QProgressBar(view);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(false);
    gridLayout->addWidget(progressBar, 1, 2, 1, 4);

    progressLabel = new QLabel(view);
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    progressLabel->setMinimumWidth(120);
    gridLayout->addWidget(progressLabel, 2, 2);

    // This expanding spacer in column 3 pushes the two buttons to the right edge of row 2.
    gridLayout->addItem(new QSpacerItem(1, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 3);

    cancelButton = new QPushButton(formText("Cancel"), view);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    gridLayout->addWidget(cancelButton, 2, 4);

    actionButton = new QPushButton(formText("Install and Relaunch"), view);
    actionButton->setObjectName(QStringLiteral("actionButton"));
    actionButton->setDefault(true);
    gridLayout->addWidget(actionButton, 2, 5);
}

DownloadView::DownloadView(bool cancelable, QWidget *parent)
    // A title bar without window buttons: Cancel and Escape are the ways out.
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , mForm(std::make_unique<Form>(this))
    , mCancelable(cancelable)
{
    QFont titleFont = mForm->titleLabel->font();
    titleFont.setWeight(QFont::Bold);
    mForm->titleLabel->setFont(titleFont);
    mForm->progressLabel->hide();

    if (QFile::exists(messageBoxIcon))
        mForm->logoLabel->setPixmap(Base::Graphics::iconPixmap(messageBoxIcon));

    setFixedWidth(420);
    connect(mForm->cancelButton, &QPushButton::clicked, this, [this] { buttonClicked(false); });
    connect(mForm->actionButton, &QPushButton::clicked, this, [this] { buttonClicked(true); });
    // Clears the context-help hint that a QDialog's title bar may otherwise carry.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

DownloadView::~DownloadView()
{
    disconnect(mForm->cancelButton, nullptr, this, nullptr);
    disconnect(mForm->actionButton, nullptr, this, nullptr);
}

void DownloadView::showChecking()
{
    showState(tr("Checking for update..."), 100, mCancelable);
}

void DownloadView::showDownloadProgress(qlonglong received, qlonglong total)
{
    // An unknown or zero total gives no percentage, and returning here also avoids a division by
    // zero.
    if (total <= 0) {
        showState(tr("Downloading update..."), 0, mCancelable);
        return;
    }
    // Multiplies before dividing, in 64 bits: 30 MiB of 120 MiB gives 3145728000 / 125829120 = 25.
    const qint64 percent = qint64(received) * 100 / total;
    // Clamping to -1..101 keeps the int cast from wrapping while keeping out-of-range values out
    // of range, so the bar stays as it was for them.
    showState(tr("Downloading update..."), int(qBound<qint64>(-1, percent, 101)), mCancelable);
    //: Download progress
    mForm->progressLabel->setText(tr("%1 of %2").arg(
        Base::Transform::storageSizeToString(qulonglong(qMax(0LL, received)), QStringLiteral("M")),
        Base::Transform::storageSizeToString(qulonglong(total), QStringLiteral("M"))));
    mForm->progressLabel->show();
}

void DownloadView::showDownloadCompleted() { }

void DownloadView::showExtracting(int completeness)
{
    showState(tr("Extracting..."), completeness, mCancelable);
}

void DownloadView::showReadyToInstall()
{
    // Passing false hides Cancel whatever mCancelable says.
    showState(tr("Ready to Install"), 100, false);
    mForm->actionButton->show();
    // Cancel, which had the keyboard, has hidden: the keyboard goes where Return acts, and
    // the style draws the frame that shows it, as after Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
    mForm->actionButton->setFocus(Qt::OtherFocusReason);
}

void DownloadView::showInstalling()
{
    showState(tr("Installing..."), 100, mCancelable);
    // Disabled rather than hidden, and no later state enables it again.
    mForm->cancelButton->setEnabled(false);
}

void DownloadView::showState(const QString &title, int progress, bool cancelVisible)
{
    mForm->titleLabel->setText(title);
    // QProgressBar leaves its value alone when asked for one outside its range.
    mForm->progressBar->setValue(progress);
    // Every state starts with the size text and the install button hidden; showDownloadProgress
    // and showReadyToInstall then show them again.
    mForm->progressLabel->hide();
    mForm->cancelButton->setVisible(cancelVisible);
    mForm->actionButton->hide();
}

void DownloadView::buttonClicked(bool install)
{
    // Set before emitting, because the receiver may delete the dialog and no member may be touched
    // after the emit.
    mClosedByButton = true;
    if (install)
        emit installSelected();
    else
        emit cancelSelected();
}

// After a button click, Escape and close requests are ignored until the next showing, so one
// Cancel never leads to two cancelSelected signals.
void DownloadView::reject()
{
    // QDialog's own reject would hide the dialog; its owner decides when it goes.
    if (!mClosedByButton)
        emit cancelSelected();
}

// Each showing starts afresh: a click before a hide does not silence Escape after the dialog is
// shown again.
void DownloadView::showEvent(QShowEvent *)
{
    // Not passed on: QDialog would place the dialog on its first showing, and the
    // controllers place it themselves.
    mClosedByButton = false;
}

} // namespace SoftwareUpdate
