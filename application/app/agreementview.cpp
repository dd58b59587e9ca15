/*
 * Builds the agreement dialog in code: a read-only text filled from a file, above Cancel and
 * Accept at the bottom right. Both buttons feed one slot that tells them apart by sender(). The
 * destructor cuts those connections before the base destructors delete the child buttons.
 */
#include "application/app/agreementview.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>

namespace Agreement {

AgreementView::AgreementView(const QString &path, QWidget *parent)
    : QDialog(parent)
    , mText(new QTextEdit(this))
    , mCancel(new QPushButton(this))
    , mAccept(new QPushButton(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AgreementView"));
    resize(540, 420);
    setMinimumSize(540, 300);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(20, 16, 20, 20);

    mText->setObjectName(QStringLiteral("agreementText"));
    mText->setReadOnly(true);
    // Read-only text draws no focus of its own: with keyboard selection it shows a caret where
    // Tab left the keyboard, and the arrows move it through the text.
    mText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    mText->setMinimumSize(460, 160);
    mText->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    mText->setTabChangesFocus(true);
    // Row 0 spans all five columns with the text; row 1 is a fixed 10-pixel gap. In row 2 the
    // expanding spacer in column 1 pushes Cancel (column 2) and Accept (column 4) to the right,
    // with a 12-pixel gap between them.
    grid->addWidget(mText, 0, 0, 1, 5);
    grid->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
    grid->addItem(new QSpacerItem(1, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 1);
    mCancel->setObjectName(QStringLiteral("cancelButton"));
    grid->addWidget(mCancel, 2, 2);
    grid->addItem(new QSpacerItem(12, 10, QSizePolicy::Fixed, QSizePolicy::Minimum), 2, 3);
    mAccept->setObjectName(QStringLiteral("acceptButton"));
    grid->addWidget(mAccept, 2, 4);
    // Stretch goes only to the text row and the spacer column, so enlarging the dialog grows the
    // text and keeps the buttons in the corner.
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);
    setTabOrder(mText, mCancel);
    setTabOrder(mCancel, mAccept);

    setWindowTitle(QCoreApplication::translate("AgreementView", "Agreement"));
    mCancel->setText(QCoreApplication::translate("AgreementView", "Cancel"));
    mAccept->setText(QCoreApplication::translate("AgreementView", "Accept"));
    mAccept->setDefault(true);

    connect(mCancel, &QPushButton::clicked, this, &AgreementView::buttonClicked);
    connect(mAccept, &QPushButton::clicked, this, &AgreementView::buttonClicked);

    loadText(path);
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);
    // The keyboard starts where Return already acts and the frame shows it, not in the text
    // (after the flags: setting them forgets the focus).
    mAccept->setFocus();
}

AgreementView::~AgreementView()
{
    disconnect(mCancel, nullptr, this, nullptr);
    disconnect(mAccept, nullptr, this, nullptr);
}

void AgreementView::buttonClicked()
{
    // Anything but Accept rejects, including a call with no sender.
    if (sender() == mAccept)
        accept();
    else
        reject();
}

void AgreementView::loadText(const QString &path)
{
    QFile file(path);
    // The dialog still opens after this early return, and either button still answers.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QByteArray bytes = file.readAll();
    // Everything from the first NUL byte on is dropped: the bytes a, b, NUL, c, d show as ab.
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    mText->setText(QString::fromUtf8(bytes));
}

} // namespace Agreement
