/*
 * Drives TooltipArea with hover events sent straight to the item, with no window. It checks that a
 * text change signals once, that every enter and leave signals, and that only a rest of kDelayMs
 * brings up the system tool tip.
 */
#include "gui/tooltiparea.h"

#include <QApplication>
#include <QQuickWindow>
#include <QToolTip>
#include <QtTest>

using Gui::Qml::TooltipArea;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a tooltip that never shows
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Sent synchronously, so the item's hover handler has run by the time this returns.
void hover(TooltipArea &area, QEvent::Type type)
{
    QHoverEvent event(type, QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&area, &event);
}

} // namespace

class TestTooltipArea : public QObject
{
    Q_OBJECT

private slots:
    void textChangesOnlyOnRealChange();
    void everyEnterAndLeaveIsSignalled();
    void shortHoverShowsNothing();
    void restingShowsTheText();
};

void TestTooltipArea::textChangesOnlyOnRealChange()
{
    TooltipArea area;
    QSignalSpy spy(&area, &TooltipArea::textChanged);

    area.setText("Convert");
    area.setText("Convert");

    QCOMPARE(spy.count(), 1);
    QCOMPARE(area.text(), QString("Convert"));
}

void TestTooltipArea::everyEnterAndLeaveIsSignalled()
{
    TooltipArea area;
    QSignalSpy spy(&area, &TooltipArea::containsMouseChanged);
    QVector<bool> seen;
    // Records containsMouse at each signal. The second enter still signals, although the value
    // stays true.
    connect(&area, &TooltipArea::containsMouseChanged, this,
            [&] { seen << area.containsMouse(); });

    hover(area, QEvent::HoverEnter);
    hover(area, QEvent::HoverEnter);
    hover(area, QEvent::HoverLeave);

    QCOMPARE(seen, (QVector<bool>{true, true, false}));
}

void TestTooltipArea::shortHoverShowsNothing()
{
    TooltipArea area;
    area.setText("Short");

    hover(area, QEvent::HoverEnter);
    QTest::qWait(50);
    hover(area, QEvent::HoverLeave);
    // Waiting the full delay after leaving gives a timer that leave did not stop the time to fire
    // before the check.
    QTest::qWait(TooltipArea::kDelayMs);

    QVERIFY(QToolTip::text() != QLatin1String("Short"));
}

void TestTooltipArea::restingShowsTheText()
{
    TooltipArea area;
    area.setText("Rest here");

    hover(area, QEvent::HoverEnter);

    // Polls until the timer fires and the tool tip shows. Hiding it afterwards keeps it from
    // lingering.
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QString("Rest here"), EventTimeout);
    QToolTip::hideText();
}

QTEST_MAIN(TestTooltipArea)
#include "tst_tooltiparea.moc"
