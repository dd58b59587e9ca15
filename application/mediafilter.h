#pragma once

#include <QSortFilterProxyModel>

namespace ViewModel {

// The conversion list as the views see it: the rows whose item title contains the filter
// phrase, case-insensitively, in the list's order. The source model gives each row's
// MediaItem through the "object" role. GUI thread only.
class MediaFilter : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString filterPhrase READ filterPhrase WRITE setFilterPhrase NOTIFY filterPhraseChanged)
public:
    explicit MediaFilter(QObject *parent = nullptr);

    [[nodiscard]] QString filterPhrase() const { return mFilterPhrase; }
    // The same phrase again does nothing.
    void setFilterPhrase(const QString &phrase);
    // The row showing `item`, or -1 when no row does (filtered out, not in the list, null).
    // Rows scrolled out of a view have no delegate to ask; this asks the model.
    [[nodiscard]] Q_INVOKABLE int rowOf(QObject *item) const;

signals:
    void filterPhraseChanged();

protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString mFilterPhrase;
};

} // namespace ViewModel
