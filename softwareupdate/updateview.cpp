/*
 * Builds the update offer dialog in code. Form lays out a fixed-width grid: the logo column on the
 * left, then title, description, release notes and an auto-update check box, with three buttons on
 * the bottom row. UpdateView fills the grid from the Patch. The buttons only emit signals, install
 * carrying the patch's manual flag and link, so the dialog itself acts on nothing.
 * showNoLongerOffered rewrites the description and disables the action button. The check box and
 * its spacer are handed out to callers.
 */
#include "softwareupdate/updateview.h"

#include "base/graphics.h"
#include "softwareupdate/logocolumn.h"
#include "base/version.h"
#include "softwareupdate/releasenotes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace SoftwareUpdate {

namespace {

// The logo is set only if this resource exists; otherwise the logo column stays empty.
const QString messageBoxIcon = QStringLiteral(":/image/messagebox-icon.png");

// Form strings are looked up in the translation context "UpdateView"; the constructor's texts go
// through tr() and its class's context instead.
QString formText(const char *text)
{
    return QCoreApplication::translate("UpdateView", text);
}

// The layout takes ownership of the spacer. The pointer is returned only so that one spacer, the
// one above the check box, can be kept.
QSpacerItem *addSpacer(QGridLayout *layout, int w, int h, QSizePolicy::Policy horizontal,
                       QSizePolicy::Policy vertical, int row, int column)
{
    auto *spacer = new QSpacerItem(w, h, horizontal, vertical);
    layout->addItem(spacer, row, column);
    return spacer;
}

// The notes come from the feed: nothing they name is fetched, neither from the network nor
// from the disk nor from the resources.
class NotesDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // Any image or stylesheet the notes' HTML names loads as an empty QVariant, so nothing beyond
    // the feed text is ever read.
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

} // namespace

// The widgets are owned through Qt parentage by the view; Form keeps only pointers to them.
struct UpdateView::Form
{
    explicit Form(UpdateView *view);

    QGridLayout *gridLayout;
    QLabel *logoLabel;
    QLabel *titleLabel;
    QLabel *descriptionLabel;
    QLabel *releaseNotesLabel;
    QTextEdit *releaseNotes;
    QSpacerItem *autoUpdateSpacer;
    QCheckBox *autoUpdateBox;
    QPushButton *skipButton;
    QPushButton *laterButton;
    QPushButton *actionButton;
};

UpdateView::Form::Form(UpdateView *view)
{
    view->setObjectName(QStringLiteral("UpdateView"));
    // The width is pinned at 620 by the minimum and maximum sizes. The height starts at 390 and is
    // later fitted to the contents.
    view->resize(620, 390);
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    view->setMinimumSize(620, 0);
    view->setMaximumSize(620, QWIDGETSIZE_MAX);
    view->setWindowTitle(formText("Software Update"));

    gridLayout = new QGridLayout(view);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(20, 16, 20, 20);

    auto *widget = makeLogoColumn(view, 68, QMargins(4, 4, 4, 4), &logoLabel);
    // The logo spans rows 0 to 10 in column 0. Column 1 holds only the fixed 20-pixel gap added at
    // row 4, and every text widget spans columns 2 to 6.
    gridLayout->addWidget(widget, 0, 0, 11, 1);

    titleLabel = new QLabel(view);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    gridLayout->addWidget(titleLabel, 0, 2, 1, 5);
    addSpacer(gridLayout, 10, 8, QSizePolicy::Minimum, QSizePolicy::Fixed, 1, 2);

    descriptionLabel = new QLabel(view);
    descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    descriptionLabel->setTextFormat(Qt::PlainText);
    descriptionLabel->setWordWrap(true);
    gridLayout->addWidget(descriptionLabel, 2, 2, 1, 5);
    addSpacer(gridLayout, 10, 9, QSizePolicy::Minimum, QSizePolicy::Fixed, 3, 2);
    addSpacer(gridLayout, 20, 10, QSizePolicy::Fixed, QSizePolicy::Minimum, 4, 1);

    releaseNotesLabel = new QLabel(formText("Release Notes:"), view);
    releaseNotesLabel->setObjectName(QStringLiteral("releaseNotesLabel"));
    releaseNotesLabel->setTextFormat(Qt::PlainText);
    gridLayout->addWidget(releaseNotesLabel, 4, 2, 1, 5);
    addSpacer(gridLayout, 10, 3, QSizePolicy::Minimum, QSizePolicy::Fixed, 5, 2);

    releaseNotes = new QTextEdit(view);
    releaseNotes->setObjectName(QStringLiteral("releaseNotes"));
    // The document is parented to the text edit, so it is deleted with it.
    releaseNotes->setDocument(new NotesDocument(releaseNotes));
    releaseNotes->setMinimumSize(460, 160);
    releaseNotes->setMaximumSize(QWIDGETSIZE_MAX, 300);
    // The notes grow with their contents between 160 and 300 pixels high, then scroll.
    releaseNotes->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    releaseNotes->setTabChangesFocus(true);
    releaseNotes->setReadOnly(true);
    // Read-only text draws no focus of its own: with keyboard selection it shows a caret where
    // Tab left the keyboard, and the arrows move it through the notes.
    releaseNotes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    gridLayout->addWidget(releaseNotes, 6, 2, 1, 5);
    autoUpdateSpacer = addSpacer(gridLayout, 10, 6, QSizePolicy::Minimum, QSizePolicy::Fixed, 7, 2);

    autoUpdateBox = new QCheckBox(
        formText("Automatically download and install updates in the future"), view);
    autoUpdateBox->setObjectName(QStringLiteral("autoUpdateBox"));
    gridLayout->addWidget(autoUpdateBox, 8, 2, 1, 5);
    addSpacer(gridLayout, 10, 10, QSizePolicy::Minimum, QSizePolicy::Fixed, 9, 2);

    skipButton = new QPushButton(formText("Skip This Version"), view);
    skipButton->setObjectName(QStringLiteral("skipButton"));
    gridLayout->addWidget(skipButton, 10, 2);
    // This expanding spacer in column 3 keeps Skip at the left and pushes Later and Install to the
    // right. The fixed 12-pixel spacer in column 5 separates Later from Install.
    addSpacer(gridLayout, 1, 10, QSizePolicy::Expanding, QSizePolicy::Minimum, 10, 3);
    laterButton = new QPushButton(formText("Remind Me Later"), view);
    laterButton->setObjectName(QStringLiteral("laterButton"));
    gridLayout->addWidget(laterButton, 10, 4);
    addSpacer(gridLayout, 12, 10, QSizePolicy::Fixed, QSizePolicy::Minimum, 10, 5);
    actionButton = new QPushButton(formText("Install Update"), view);
    actionButton->setObjectName(QStringLiteral("actionButton"));
    actionButton->setDefault(true);
    gridLayout->addWidget(actionButton, 10, 6);

    // Tab goes from the notes through the three buttons in their order on screen.
    QWidget::setTabOrder(releaseNotes, skipButton);
    QWidget::setTabOrder(skipButton, laterButton);
    QWidget::setTabOrder(laterButton, actionButton);
}

UpdateView::UpdateView(const QString &appName, const QString &appVersion, const Patch &patch,
                       QWidget *parent)
    : QDialog(parent)
    , mForm(std::make_unique<Form>(this))
    , mAppName(appName)
    , mPatch(patch)
{
    // The title and the notes heading are made bold and keep their point size.
    for (QLabel *label : {mForm->titleLabel, mForm->releaseNotesLabel}) {
        QFont font = label->font();
        font.setWeight(QFont::Bold);
        label->setFont(font);
    }
    if (QFile::exists(messageBoxIcon))
        mForm->logoLabel->setPixmap(Base::Graphics::iconPixmap(messageBoxIcon));

    connect(mForm->skipButton, &QPushButton::clicked, this, [this] { emit skipSelected(); });
    connect(mForm->laterButton, &QPushButton::clicked, this, [this] { emit laterSelected(); });
    // The receiver gets whether the patch is manual and its link; the dialog neither opens nor
    // downloads anything itself.
    connect(mForm->actionButton, &QPushButton::clicked, this,
            [this] { emit installSelected(mPatch.manual, mPatch.link); });

    mForm->titleLabel->setText(tr("A new version of %1 is available!").arg(appName));
    mForm->descriptionLabel->setText(
        tr("%1 %2 is now available\u2014you have %3. Would you like to download it now?")
            .arg(appName, Base::Version::minimize(patch.version),
                 Base::Version::minimize(appVersion)));

    const QColor background = palette().brush(backgroundRole()).color();
    mForm->releaseNotes->setHtml(
        releaseNotesHtml(patch, mForm->descriptionLabel->font().pointSize(), background));
    mForm->releaseNotes->document()->setDocumentMargin(0);

    // A manual patch changes only the button's text; the signal still carries manual as true, so
    // the receiver chooses what to do.
    if (patch.manual)
        mForm->actionButton->setText(tr("Download Update"));

    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);
    // The keyboard starts where Return already acts and the frame shows it, not in the notes
    // (after the flags: setting them forgets the focus).
    mForm->actionButton->setFocus();
    // adjustSize fits the dialog to its contents first. SetFixedSize then pins it to the layout's
    // size hint, so the user cannot resize it and later text changes refit it.
    adjustSize();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

UpdateView::~UpdateView()
{
    // The buttons' connections to this view are dropped here, before the child widgets are
    // destroyed, so no button signal sent during that teardown reaches a lambda that uses this
    // view.
    for (QPushButton *button : {mForm->skipButton, mForm->laterButton, mForm->actionButton})
        disconnect(button, nullptr, this, nullptr);
}

QCheckBox *UpdateView::autoUpdateBox() const
{
    return mForm->autoUpdateBox;
}

QSpacerItem *UpdateView::autoUpdateSpacer() const
{
    return mForm->autoUpdateSpacer;
}

void UpdateView::showNoLongerOffered()
{
    mForm->descriptionLabel->setText(
        tr("%1 %2 is no longer offered, so it can't be downloaded. Check for updates again to "
           "see what is.")
            .arg(mAppName, Base::Version::minimize(mPatch.version)));
    // Only the action button is disabled; Skip and Later still emit their signals.
    mForm->actionButton->setEnabled(false);
}

} // namespace SoftwareUpdate
