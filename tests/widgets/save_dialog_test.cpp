#include "widgets/save_dialog.h"

#include "support/files.h"
#include "support/planted_link.h"
#include "support/qt_app.h"
#include "widgets/history_window.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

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

// Two minutes of readings, the newest on 2027-01-03 at noon, in a history window.
struct TwoMinutesShown {
    static history::History TwoMinutes() {
        history::History h;
        const history::Millis newest =
            QDateTime(QDate(2027, 1, 3), QTime(12, 0)).toMSecsSinceEpoch();
        for (int s = 0; s < 120; ++s) {
            h.add(newest - (119 - s) * 1000, 24.5, app::Alarm::None, ui::LinkState::Ok);
        }
        return h;
    }
    TwoMinutesShown() { window.show(); }
    QPushButton* button(const QString& text) {
        for (auto* b : window.findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }

    history::History h = TwoMinutes();
    HistoryWindow window{h, [] { return history::DrawnLimits{30, 18}; }, false};
};

// Answers "Yes" to the box that asks whether a file should be replaced, once it is open.
void AnswerYesOnceAsked() {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            poll->stop();
            box->button(QMessageBox::Yes)->click();
        }
    });
    poll->start(10);
}

TEST(SaveDialog, TheHistoryWindowSuggestsADatedNameAndAddsTheExtensionToANameTyped) {
    testing::QtApp();
    testing::TempDir dir;
    const InFolder in(dir.path());
    TwoMinutesShown shown;
    QPushButton* png = shown.button("Save &PNG...");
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

// A name in Chinese, or with an accent, as a user's folders have them.
TEST(SaveDialog, TheHistoryWindowSavesUnderANameOfAnyCharacters) {
    testing::QtApp();
    testing::TempDir dir;
    const InFolder in(dir.path());
    TwoMinutesShown shown;
    const QString name = QString::fromUtf8("历史 José.csv");
    OnceTheDialogIsOpen([&](QFileDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    shown.button("Save &CSV...")->click();
    const std::string saved = testing::ReadBytes(dir.path() / "历史 José.csv");
    EXPECT_EQ(saved.substr(0, 4), "time") << saved.substr(0, 80);
}

TEST(SaveDialog, StartsInTheWorkingFolderOnlyWhereItIsTheUsersToWriteIn) {
    testing::QtApp();
    testing::TempDir dir;
    const auto folder = [&dir](const char* name) {
        const std::filesystem::path p = dir.path() / name;
        std::filesystem::create_directories(p);
        return QString::fromStdString(p.string());
    };
    const QString work = folder("work"), program = folder("program"), user = folder("Pictures");
    const QString gone = QString::fromStdString((dir.path() / "gone").string());
    const struct {
        const char* name;
        QString working, userFolder, start;
    } cases[] = {
        {"a writable working folder is kept", work, user, work},
        {"the program's own folder is not", program, user, user},
        {"nor one that is not there", gone, user, user},
        {"without the user's folder, the home folder", program, gone, QDir::homePath()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SaveStartFolder(c.working, program, c.userFolder), c.start) << c.name;
    }
    EXPECT_EQ(SaveStartFolder(program + "/", program, user), user) << "the same folder, with /";
}

// As a shortcut starts it: in the program's own folder. Each kind of file starts in the user's
// folder for it.
TEST(SaveDialog, TheHistoryWindowStartedInTheProgramsFolderSavesInTheUsersFolders) {
    testing::QtApp();
    testing::TempDir home;
    for (const char* name : {"Pictures", "Documents"}) {
        std::filesystem::create_directories(home.path() / name);
    }
    const QByteArray homeBefore = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    const InFolder in(QCoreApplication::applicationDirPath().toStdString());
    TwoMinutesShown shown;
    for (const auto& [button, folder] :
         {std::pair{"Save &PNG...", "Pictures"}, std::pair{"Save &CSV...", "Documents"}}) {
        QString startedIn;
        OnceTheDialogIsOpen([&](QFileDialog& dialog) {
            startedIn = dialog.directory().absolutePath();
            dialog.reject();
        });
        shown.button(button)->click();
        EXPECT_EQ(startedIn.toStdString(), (home.path() / folder).string()) << button;
    }
    qputenv("HOME", homeBefore);
}

// A name chosen in a shared folder where another user put a link to one of this user's files:
// the file is left as it is, and the window says why nothing was saved.
TEST(SaveDialog, TheHistoryWindowWritesThroughNoLinkAnotherUserPlanted) {
    if (const std::string why = testing::CannotPlantLinks(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    testing::QtApp();
    testing::TempDir dir;
    const std::filesystem::path shared = dir.path() / "shared";
    ASSERT_TRUE(testing::MakeSharedFolder(shared, 01777, 0));
    const std::filesystem::path notebook = dir.path() / "notebook.txt";
    testing::WriteBytes(notebook, "my notes\n");
    const InFolder in(shared);
    TwoMinutesShown shown;
    for (const char* button : {"Save &PNG...", "Save &CSV..."}) {
        const std::string name =
            std::string(button).find("PNG") != std::string::npos ? "week.png" : "week.csv";
        ASSERT_TRUE(testing::PlantLink(notebook, shared / name, testing::kOtherUser));
        OnceTheDialogIsOpen([&](QFileDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromStdString((shared / name).string()));
            AnswerYesOnceAsked(); // the name is taken: replace it
            QTest::keyClick(edit, Qt::Key_Return);
        });
        ::testing::internal::CaptureStderr();
        shown.button(button)->click();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(testing::ReadBytes(notebook) == "my notes\n")
            << button << ": the notebook was written through the link";
        EXPECT_NE(said.find((shared / name).string() + ": cannot be written: "), std::string::npos)
            << button << ": " << said;
    }
}

} // namespace
} // namespace thermavik::widgets
