#pragma once

#include <QObject>

#include <memory>

class QMessageBox;

namespace Base {
class Application;
}

namespace AppUtils {

// What a start shows while it waits for an earlier copy of the application that is still
// ending, once Base::Application says the wait is long (waitingForEndingInstance): a message
// that says so, and a button that gives up waiting (closing it does too). The wait goes on
// behind it; the message goes with this object. GUI thread; `application` outlives this.
class EndingNotice : public QObject
{
    Q_OBJECT
public:
    explicit EndingNotice(Base::Application &application);
    ~EndingNotice() override;

    // True once the user gave up waiting.
    [[nodiscard]] bool givenUp() const { return mGivenUp; }
    [[nodiscard]] QMessageBox *box() const { return mBox.get(); }

private:
    void show();
    void giveUp();

    Base::Application &mApplication;
    std::unique_ptr<QMessageBox> mBox; // null until shown
    bool mGivenUp = false;
};

} // namespace AppUtils
