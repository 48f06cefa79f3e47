// Repeats of a held arrow key that queue up while a picture is read are stepped once, summed; first
// presses, other keys and an inactive stepper pass on as they are.
#include "QtTestMain.h"
#include "TRepeatStepper.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <vector>

namespace calyxa {

class TRepeatStepperTest : public QObject {
    Q_OBJECT

    static void Post(QWidget* w, int key, bool repeat)
    {
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat));
    }

private slots:
    void queuedRepeatsStepOnceSummed()
    {
        QLineEdit target; // a widget that takes keys, with the focus
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        bool active = true;
        std::vector<int> steps;
        TRepeatStepper stepper([&] { return active; }, [&](int delta) { steps.push_back(delta); });

        for (int i = 0; i < 5; ++i)
            Post(&target, Qt::Key_Down, true);
        Post(&target, Qt::Key_Up, true);
        Post(&target, Qt::Key_Right, true);
        QTRY_COMPARE(steps, std::vector<int>{5});

        // A first press and another key reach the widget; so does everything while inactive.
        target.setText(QStringLiteral("ab"));
        target.setCursorPosition(2);
        Post(&target, Qt::Key_Left, false);
        QTRY_COMPARE(target.cursorPosition(), 1);
        active = false;
        Post(&target, Qt::Key_Left, true);
        QTRY_COMPARE(target.cursorPosition(), 0);
        QTest::qWait(20);
        QCOMPARE(steps, std::vector<int>{5});
        QCOMPARE(stepper.Pending(), 0);
    }
};

static test::RegisterSuite<TRepeatStepperTest> registered;

} // namespace calyxa

#include "TRepeatStepperTest.moc"
