/*
 * Checks the settings parser, the rewriting of settings text and the file that holds it. The first
 * two tests work on strings alone, so a parsing or editing fault shows up without touching the
 * disk. The last one writes into a temporary folder and reads back what successive changes left
 * there.
 */
#include "app/user_settings.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace thermavik::app {
namespace {

TEST(UserSettings, ReadsKeyValueLinesAndNamesTheLinesThatAreNone) {
    const ParsedSettings parsed =
        ParseUserSettings("# comment\r\n; also\n\nupper = 31.5\r\n  notify=yes  \nnonsense\n=x\n");
    ASSERT_EQ(parsed.settings.size(), 2u);
    EXPECT_EQ(parsed.settings[0].key, "upper");
    EXPECT_EQ(parsed.settings[0].value, "31.5");
    EXPECT_EQ(parsed.settings[0].line, 4);
    EXPECT_EQ(parsed.settings[1].key, "notify");
    EXPECT_EQ(parsed.settings[1].value, "yes");
    EXPECT_EQ(parsed.problems,
              (std::vector<std::string>{"line 6: not of the form \"key = value\"",
                                        "line 7: not of the form \"key = value\""}));
}

TEST(UserSettings, AChangeRewritesItsKeyInPlaceAndKeepsEverythingElse) {
    // In a change, std::nullopt takes the key's line out. The "twice given" case leaves a single
    // line, so no stale duplicate can contradict the new value.
    const struct Case {
        const char* name;
        const char* before;
        std::vector<SettingChange> changes;
        const char* after;
    } cases[] = {
        {"into nothing", "", {{"upper", "25"}}, "upper = 25\n"},
        {"in place",
         "# mine\nupper = 30\nlower = 18\n",
         {{"upper", "25"}},
         "# mine\nupper = 25\nlower = 18\n"},
        {"twice given", "upper = 30\nupper = 31\n", {{"upper", "25"}}, "upper = 25\n"},
        {"removed", "record = a.csv\nnotify = yes\n", {{"record", std::nullopt}}, "notify = yes\n"},
        {"added after",
         "notify = no\n",
         {{"record", "b.csv"}, {"record-file", "b.csv"}},
         "notify = no\nrecord = b.csv\nrecord-file = b.csv\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithSettings(c.before, c.changes), c.after);
    }
}

TEST(UserSettings, TheFileIsWrittenWholeAndReadBackAndAFolderIsRefused) {
    testing::TempDir dir;
    const UserSettingsFile file(dir.path() / kUserSettingsName);
    std::string error;
    // A file that does not exist yet reads as empty text without an error.
    EXPECT_EQ(file.read(error), "");
    EXPECT_EQ(error, "");
    ASSERT_EQ(file.change({{"upper", "25"}}), "");
    ASSERT_EQ(file.change({{"lower", "5"}}), "");
    EXPECT_EQ(file.read(error), "upper = 25\nlower = 5\n");

    const UserSettingsFile folder(dir.path());
    EXPECT_EQ(folder.read(error), "");
    EXPECT_EQ(error, dir.path().string() + ": not a regular file");
    EXPECT_NE(folder.change({{"upper", "25"}}), "");
}

} // namespace
} // namespace thermavik::app
