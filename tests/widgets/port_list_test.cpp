// The port list on screen: which user actions count as a pick of a row and which do nothing.

#include "widgets/qt_view.h"

#include "support/monitor_fixture.h"
#include "support/qt_app.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

namespace thermavik::widgets {
namespace {

class PortListTest : public testing::MonitorFixture {
protected:
    void SetUp() override {
        testing::QtApp();
        view = std::make_unique<MainView>(window);
        app.afterEvent = [this] { view->sync(); };
        view->show();
        combo = view->findChild<QComboBox*>("comdk");
        ASSERT_NE(combo, nullptr);
    }
    void TearDown() override {
        if (combo != nullptr) {
            combo->hidePopup();
        }
    }

    // One notch of the wheel, away from the user (up) or towards them (down).
    static void Wheel(QWidget* target, int notches) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }

    std::unique_ptr<MainView> view;
    QComboBox* combo = nullptr;
};

TEST_F(PortListTest, TheWheelOverTheClosedListPicksNothing) {
    startOn(3);
    for (QWidget* target :
         {static_cast<QWidget*>(combo), static_cast<QWidget*>(combo->lineEdit())}) {
        for (const int notches : {-1, 1, -3}) {
            Wheel(target, notches);
        }
    }
    EXPECT_EQ(testing::ReadBytes(comRs()), " 3 \r\n");
    EXPECT_TRUE(port.log.empty()) << "the open port was not touched";
    EXPECT_TRUE(port.portOpen());
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_EQ(combo->currentText().toStdString(), "COM3");
    EXPECT_EQ(window.LabSJ[1].caption(), "COM3");
}

TEST_F(PortListTest, TheKeysMoveFromThePortShown) {
    struct Case {
        const char* name;
        int shown;
        Qt::Key key;
        const char* saved; // "ComRs" afterwards
    };
    const Case cases[] = {
        {"Down from COM3", 3, Qt::Key_Down, " 4 \r\n"},
        {"Up from COM3", 3, Qt::Key_Up, " 2 \r\n"},
        {"Down from COM16, the last row", 16, Qt::Key_Down, " 16 \r\n"},
        {"Up from COM1, the first row", 1, Qt::Key_Up, " 1 \r\n"},
        {"Page Down from COM3", 3, Qt::Key_PageDown, " 4 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.setPortOpen(false); // a start-up of its own for each case
        testing::WriteBytes(comRs(), " " + std::to_string(c.shown) + " \r\n");
        app.load();
        ASSERT_EQ(combo->currentText().toStdString(), "COM" + std::to_string(c.shown));
        combo->setFocus();
        QTest::keyClick(combo, c.key);
        EXPECT_EQ(testing::ReadBytes(comRs()), c.saved);
    }
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(PortListTest, APortShownAfterAPickIsWhereTheKeysMoveFrom) {
    startOn(3);
    window.comdk.userPicks(9); // COM10, as a pick from the list by any means
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(testing::ReadBytes(comRs()), " 11 \r\n");
    EXPECT_EQ(window.LabSJ[1].caption(), "COM11");
}

TEST_F(PortListTest, TheOpenListStartsOnThePortShownAndTakesAPickByKeyOrMouse) {
    startOn(3);
    combo->showPopup();
    QAbstractItemView* rows = combo->view();
    ASSERT_TRUE(rows->isVisible());
    EXPECT_EQ(rows->currentIndex().row(), 2) << "COM3";
    Wheel(rows->viewport(), -1);
    EXPECT_EQ(testing::ReadBytes(comRs()), " 3 \r\n") << "scrolling the open list picks nothing";

    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_FALSE(rows->isVisible());
    EXPECT_EQ(testing::ReadBytes(comRs()), " 4 \r\n");
    EXPECT_EQ(window.LabSJ[1].caption(), "COM4");
    EXPECT_EQ(port.commPort(), 4);

    combo->showPopup();
    EXPECT_EQ(rows->currentIndex().row(), 3) << "COM4";
    const QPoint row8 = rows->visualRect(rows->model()->index(7, 0)).center();
    QTest::mouseMove(rows->viewport(), row8);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, row8);
    EXPECT_FALSE(rows->isVisible());
    EXPECT_EQ(testing::ReadBytes(comRs()), " 8 \r\n");
    EXPECT_EQ(window.LabSJ[1].caption(), "COM8");
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(PortListTest, APortThatIsNoRowLeavesNoRowCurrent) {
    testing::WriteBytes(comRs(), " 20 \r\n");
    app.load(); // the start-up takes 20 without a range check
    EXPECT_EQ(combo->currentText().toStdString(), "COM20");
    EXPECT_EQ(combo->currentIndex(), -1);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(testing::ReadBytes(comRs()), " 1 \r\n") << "Down goes to the first row";
}

} // namespace
} // namespace thermavik::widgets
