#include "widgets/save_dialog.h"

#include "support/files.h"
#include "support/qt_app.h"
#include "widgets/history_window.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace thermavik::widgets {
namespace {

TEST(SaveDialog, TheExtensionIsAddedWhereTheNameHasNone) {
    const struct {
        QString typed;
        QString saved;
    } cases[] = {
        {"hist", "hist.png"},     {"/tmp/a.b/hist", "/tmp/a.b/hist.png"},
        {"hist.", "hist.png"},    {".hidden", ".hidden.png"},
        {"week.png", "week.png"}, {"week.PNG", "week.PNG"},
        {"week.csv", "week.csv"}, // what the user typed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithExtension(c.typed, "png"), c.saved) << c.typed.toStdString();
    }
    EXPECT_EQ(SuggestedFileName(QDate(2027, 1, 3), "csv"), "thermavik-2027-01-03.csv");
}

// While it lives, the working folder is a folder of the test's own.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : before_(QDir::currentPath()) {
        QDir::setCurrent(QString::fromStdString(folder.string()));
    }
    ~InFolder() { QDir::setCurrent(before_); }

private:
    QString before_;
};

// Runs `act` on the save dialog once it is open and modal.
void OnceTheDialogIsOpen(std::function<void(QFileDialog&)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            poll->stop();
            act(*dialog);
        }
    });
    poll->start(10);
}

TEST(SaveDialog, TheHistoryWindowSuggestsADatedNameAndAddsTheExtensionToANameTyped) {
    testing::QtApp();
    testing::TempDir dir;
    const InFolder in(dir.path());
    history::History h;
    const history::Millis newest = QDateTime(QDate(2027, 1, 3), QTime(12, 0)).toMSecsSinceEpoch();
    for (int s = 0; s < 120; ++s) {
        h.add(newest - (119 - s) * 1000, 24.5, history::AlarmState::None, history::LinkState::Ok);
    }
    HistoryWindow window(
        h,
        [] {
            return history::Limits{30, 18};
        },
        false);
    window.show();
    QPushButton* png = nullptr;
    for (auto* b : window.findChildren<QPushButton*>()) {
        png = b->text() == "Save &PNG..." ? b : png;
    }
    ASSERT_NE(png, nullptr);

    QString suggested, typedInto;
    OnceTheDialogIsOpen([&](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        suggested = name->text();
        typedInto = dialog.directory().absolutePath();
        name->clear();
        QTest::keyClicks(name, "hist");
        QTest::keyClick(name, Qt::Key_Return);
    });
    png->click();
    EXPECT_EQ(suggested, "thermavik-2027-01-03.png");
    EXPECT_EQ(typedInto, QDir::current().absolutePath());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "hist"));
    EXPECT_EQ(testing::ReadBytes(dir.path() / "hist.png").substr(0, 4), "\x89PNG");
}

} // namespace
} // namespace thermavik::widgets
