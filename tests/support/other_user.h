#pragma once

// A user without root's rights, for the tests that show what such a user is told: root opens
// every device and reads every file, so those tests run their part as "nobody" when run as
// root. That user may not enter the folders of the checkout and its build (a clone in a
// "mktemp -d" folder or in root's home), so whatever it is to run or write is first put where
// it can reach, and asked of that user before the test relies on it.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace thermavik::testing {

struct OtherUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;

    // Becomes this user for good, with no supplementary groups: for a child process, between
    // its fork and whatever it runs. False where the system refuses.
    bool become() const {
        return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
    }
};

// The user "nobody"; none where this system has no such user.
inline std::optional<OtherUser> Nobody() {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return std::nullopt;
    }
    return OtherUser{nobody->pw_name, nobody->pw_uid, nobody->pw_gid};
}

// A path and what `user` must be able to do with it, as access(2) takes it (R_OK, W_OK, X_OK).
using Access = std::pair<std::filesystem::path, int>;

// Empty when `user` may do each of `needs`, asked by a child process that becomes the user;
// otherwise what it may not, to be said in the test's skip or failure.
inline std::string WhatUserCannotDo(const OtherUser& user, const std::vector<Access>& needs) {
    constexpr int kCannotBecome = 97;
    const pid_t child = ::fork();
    if (child == 0) {
        if (!user.become()) {
            ::_exit(kCannotBecome);
        }
        for (std::size_t i = 0; i < needs.size(); ++i) {
            if (::access(needs[i].first.c_str(), needs[i].second) != 0) {
                ::_exit(int(i) + 1);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return "cannot ask as the user " + user.name;
    }
    const int code = WEXITSTATUS(status);
    if (code == kCannotBecome) {
        return "cannot switch to the user " + user.name + " here";
    }
    if (code == 0) {
        return {};
    }
    const auto& [path, mode] = needs[std::size_t(code - 1)];
    const char* what = mode == (W_OK | X_OK) ? "enter and write in"
                       : (mode & W_OK) != 0  ? "write"
                       : (mode & X_OK) != 0  ? "run"
                                             : "read";
    return "the user " + user.name + " may not " + what + " " + path.string() +
           " (every folder above it must let that user in)";
}

// A copy of `program` in `folder` that every user may run; the copy's path. The program is
// one file that needs only the system's libraries beside it.
inline std::filesystem::path CopyProgram(const std::filesystem::path& program,
                                         const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path copy = folder / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy;
}

} // namespace thermavik::testing
