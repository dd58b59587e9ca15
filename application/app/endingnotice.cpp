#include "application/app/endingnotice.h"

#include "base/application.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace AppUtils {

EndingNotice::EndingNotice(Base::Application &application)
    : mApplication(application)
{
    connect(&application, &Base::Application::waitingForEndingInstance, this, &EndingNotice::show);
}

EndingNotice::~EndingNotice()
{
    // Taken down because the wait is over, which is no answer from the user.
    if (mBox)
        mBox->disconnect(this);
}

void EndingNotice::show()
{
    if (mBox)
        return;
    const QString name = QCoreApplication::applicationName();
    mBox = std::make_unique<QMessageBox>(
        QMessageBox::Information, tr("%1 is still closing").arg(name),
        tr("The %1 window you closed is still finishing its work. A new window opens as soon "
           "as it is done.")
            .arg(name),
        QMessageBox::NoButton);
    mBox->setObjectName(QStringLiteral("endingNotice"));
    QPushButton *stop = mBox->addButton(tr("Don't Wait"), QMessageBox::RejectRole);
    stop->setObjectName(QStringLiteral("dontWaitButton"));
    // Not modal: the wait runs the events behind it, and its answer only ends the wait.
    mBox->setWindowModality(Qt::NonModal);
    connect(mBox.get(), &QMessageBox::finished, this, &EndingNotice::giveUp);
    mBox->show();
}

void EndingNotice::giveUp()
{
    mGivenUp = true;
    mApplication.giveUpWaiting();
}

} // namespace AppUtils
