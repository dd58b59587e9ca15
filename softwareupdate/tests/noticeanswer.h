#pragma once

#include "gui/arrivalguard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace SoftwareUpdateTesting {

struct Notice
{
    QString title;
    QString text;
    QString informativeText;
    QStringList buttons;
    QString defaultButton;
};

// Answers every notice that comes up while it lives: records what it showed, then presses the
// button whose text is `press` ("Escape" for the Escape key), from a timer, as the notices come
// while the code that shows them goes on.
class NoticeAnswer : public QObject
{
public:
    explicit NoticeAnswer(QString press)
        : mPress(std::move(press))
    {
        QObject::connect(&mTimer, &QTimer::timeout, this, [this] { poll(); });
        mTimer.start(10);
    }

    QList<Notice> notices;

private:
    void poll()
    {
        QMessageBox *box = shownBox();
        // As a user can: once it takes input.
        if (!box || box->buttons().isEmpty() || Gui::ArrivalGuard::isHeld(box))
            return;
        Notice notice{box->windowTitle(), box->text(), box->informativeText(), {}, {}};
        QAbstractButton *pressed = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            notice.buttons << button->text();
            if (button->text() == mPress)
                pressed = button;
        }
        if (box->defaultButton())
            notice.defaultButton = box->defaultButton()->text();
        notices << notice;
        if (mPress == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (pressed)
            pressed->click();
        else
            box->buttons().constLast()->click();
    }

    static QMessageBox *shownBox()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    const QString mPress;
    QTimer mTimer;
};

} // namespace SoftwareUpdateTesting
