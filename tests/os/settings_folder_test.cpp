#include "os/settings_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace thermavik::os {
namespace {

struct Case {
    const char* name;
    const char* appData; // nullptr: not set
    const char* folder;
};

#ifdef _WIN32
const Case kCases[] = {
    {"RoamingApplicationData", "C:\\Users\\u\\AppData\\Roaming",
     "C:\\Users\\u\\AppData\\Roaming\\Thermavik"},
    {"WithATrailingBackslash", "C:\\Users\\u\\AppData\\Roaming\\",
     "C:\\Users\\u\\AppData\\Roaming\\Thermavik"},
    {"RelativeIsIgnored", "AppData", ""},
    {"EmptyIsIgnored", "", ""},
    {"Unset", nullptr, ""},
};
#else
// The working folder, whatever the environment says.
const Case kCases[] = {
    {"ApplicationDataIsNotUsed", "/home/u/.wine/AppData", ""},
    {"Unset", nullptr, ""},
};
#endif

class DefaultSettingsFolderTest : public ::testing::TestWithParam<Case> {};

TEST_P(DefaultSettingsFolderTest, IsTheUsersOwnOnWindowsAndTheWorkingFolderElsewhere) {
    const Case& c = GetParam();
    const Getenv getenv = [&c](const char* name) -> const char* {
        return std::string(name) == "APPDATA" ? c.appData : nullptr;
    };
    EXPECT_EQ(DefaultSettingsFolder(getenv), c.folder);
}

INSTANTIATE_TEST_SUITE_P(Environments, DefaultSettingsFolderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace thermavik::os
