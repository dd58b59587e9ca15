#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;

namespace Agreement {

// The agreement text with Cancel and Accept. Accept is the default button; Cancel, the close
// button and Escape reject. A file that cannot be read shows an empty text. GUI thread.
class AgreementView : public QDialog
{
    Q_OBJECT
public:
    // `parent` may be null.
    AgreementView(const QString &path, QWidget *parent = nullptr);
    ~AgreementView() override;

    [[nodiscard]] QTextEdit *textEdit() const { return mText; }
    [[nodiscard]] QPushButton *acceptButton() const { return mAccept; }
    [[nodiscard]] QPushButton *cancelButton() const { return mCancel; }

public slots:
    void buttonClicked();

private:
    void loadText(const QString &path);

    // Owned through the layout.
    QTextEdit *mText;
    QPushButton *mCancel;
    QPushButton *mAccept;
};

} // namespace Agreement
