/*
 * Builds a fixed-width column that shows a 60 by 60 application logo at its top. The label is
 * returned through `logo` so the caller can change it.
 */
#include "softwareupdate/logocolumn.h"

#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace SoftwareUpdate {

QWidget *makeLogoColumn(QWidget *view, int width, const QMargins &margins, QLabel **logo)
{
    auto *column = new QWidget(view);
    column->setObjectName(QStringLiteral("widget"));
    column->setMinimumSize(width, 0);
    // Equal minimum and maximum widths fix the column at `width` while its height follows the
    // view.
    column->setMaximumSize(width, QWIDGETSIZE_MAX);
    auto *verticalLayout = new QVBoxLayout(column);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(margins);
    auto *label = new QLabel(column);
    label->setObjectName(QStringLiteral("logoLabel"));
    label->setFixedSize(60, 60);
    label->setPixmap(QPixmap(QStringLiteral(":/image/application-logo.png")));
    label->setScaledContents(true);
    verticalLayout->addWidget(label);
    // With stretch 1, this spacer at index 1 takes all spare height, which keeps the logo at the
    // top.
    verticalLayout->addItem(new QSpacerItem(20, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout->setStretch(1, 1);
    *logo = label;
    return column;
}

} // namespace SoftwareUpdate
