#include "os/record_file.h"

#include "os/atomic_file.h"
#include "os/file_place.h"
#include "os/record_file_io.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace thermavik::os {

namespace {

// Another writer of the record holds its lock for one write; a holder that keeps it longer is
// some other program, and the row is written without the lock rather than the monitor stalled.
constexpr auto kLockPatience = std::chrono::milliseconds{50};
constexpr auto kLockRetry = std::chrono::milliseconds{1};

using record_io::kCheckFlags;
using record_io::kOpenFlags;
using record_io::Lock;
using record_io::Truncate;
using record_io::TryLock;
using record_io::Unlock;

// Held by each writer from its look at the file to the end of its write, so that of two
// monitors on one new or emptied record only one writes the header. Where the file system
// has no locks, the writer goes on without.
class WriteLock {
public:
    explicit WriteLock(int fd) : fd_(fd) {
        Lock lock = TryLock(fd);
        for (std::chrono::milliseconds waited{0}; lock == Lock::Busy && waited < kLockPatience;
             waited += kLockRetry) {
            std::this_thread::sleep_for(kLockRetry);
            lock = TryLock(fd);
        }
        held_ = lock == Lock::Held;
    }
    ~WriteLock() {
        if (held_) {
            Unlock(fd_);
        }
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int fd_;
    bool held_ = false;
};

const char* const kNotRegular = "not a regular file";

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Writes all of `data` at the end of the file; returns where it landed, or -1 with `error`
// set. What a failed write left of `data` is cut off again.
std::int64_t WriteAll(int fd, std::string_view data, int& error) {
    std::size_t done = 0;
    while (done < data.size()) {
        const auto n = ::write(fd, data.data() + done, static_cast<unsigned>(data.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            const auto end = ::lseek(fd, 0, SEEK_CUR);
            if (done > 0 && end >= static_cast<off_t>(done)) {
                (void)Truncate(fd, std::uint64_t(end) - done);
            }
            return -1;
        }
        done += std::size_t(n);
    }
    return std::int64_t(::lseek(fd, 0, SEEK_CUR)) - std::int64_t(done);
}

// Whether a file of `size` bytes (not empty) begins with `header`; `ended` says whether its
// last line is ended. Returns why it is not this record, empty when it is.
std::string CheckHead(int fd, std::uint64_t size, std::string_view header, bool& ended) {
    std::string head(header.size(), '\0');
    (void)::lseek(fd, 0, SEEK_SET);
    const auto n = ::read(fd, head.data(), static_cast<unsigned>(head.size()));
    if (n < 0 || std::size_t(n) != head.size() || head != header) {
        return "it holds something other than this record (its first line differs); it is "
               "left as it is";
    }
    char last = '\n';
    (void)::lseek(fd, static_cast<off_t>(size - 1), SEEK_SET);
    ended = ::read(fd, &last, 1) != 1 || last == '\n';
    return {};
}

// What goes before the next line of a file of `size` bytes: the header in an empty file (a
// new one, or one emptied under the monitor by a log rotation that copies and truncates it);
// in a file just opened, the end of a line cut short by a crash or a power cut, so the next
// one starts on its own. Returns why the file is not this record, empty when it is.
std::string Lead(int fd, std::uint64_t size, std::string_view header, bool opened,
                 std::string& before) {
    bool ended = true;
    if (size == 0) {
        before = header;
    } else if (opened) {
        if (std::string error = CheckHead(fd, size, header, ended); !error.empty()) {
            return error;
        }
        if (!ended) {
            before = "\r\n";
        }
    }
    return {};
}

// Whether a record could be made where nothing has its name yet: in a folder that is there
// and can be written to.
std::string CheckNewRecord(const FilePlace& place) {
    if (const int error = place.cannotMake(); error != 0) {
        return "it cannot be made in " + place.folder().string() + ": " + Reason(error);
    }
    return {};
}

// Why the record's folder cannot be opened.
std::string FolderProblem(const FilePlace& place, const std::error_code& failure) {
    if (failure.category() == ReplaceRefusalCategory()) {
        return failure.message(); // a link refused
    }
    return "it cannot be made in " + place.folder().string() + ": " + failure.message();
}

} // namespace

std::string CheckRecordPath(const std::filesystem::path& path, std::string_view header) {
    FilePlace place(path);
    if (const std::error_code failure = place.open()) {
        return FolderProblem(place, failure);
    }
    struct stat st {};
    if (!place.status(st)) {
        return errno == ENOENT ? CheckNewRecord(place) : Reason(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return "it is a folder, not a file";
    }
    if (!S_ISREG(st.st_mode)) {
        return kNotRegular;
    }
    const int fd = place.openFile(kCheckFlags, 0);
    if (fd < 0) {
        return Reason(errno);
    }
    std::string error;
    bool ended = true;
    if (::fstat(fd, &st) != 0) {
        error = Reason(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = kNotRegular;
    } else if (st.st_size > 0) {
        error = CheckHead(fd, std::uint64_t(st.st_size), header, ended);
    }
    (void)::close(fd);
    return error;
}

RecordFile::RecordFile(std::filesystem::path path, std::string header)
    : path_(path), header_(std::move(header)), place_(std::make_unique<FilePlace>(path)) {}

RecordFile::~RecordFile() {
    close();
}

void RecordFile::close() {
    if (fd_ >= 0) {
        (void)::close(fd_);
        fd_ = -1;
    }
}

// The file held is still the one at the record's name, as the path leads to it now.
bool RecordFile::stillThere() const {
    struct stat now {};
    // One look through the path, not at a link at the name: when it finds the very file held
    // (which cannot be freed while it is held), the row goes to the file it always went to,
    // whatever the way to it is now. Anything else, a link at the name included, is walked
    // again by the rules of a shared folder.
    if (record_io::HeldFileAtName(path_, device_, inode_)) {
        return true;
    }
    if (place_->open() || !place_->status(now)) {
        return false;
    }
    return std::uint64_t(now.st_dev) == device_ && std::uint64_t(now.st_ino) == inode_;
}

std::string RecordFile::open() {
    close();
    if (const std::error_code failure = place_->open()) {
        return failure.message();
    }
    fd_ = place_->openFile(kOpenFlags, 0644);
    if (fd_ < 0) {
        const int why = errno;
        // A link at the name is never followed: one put there since the folder was opened.
        return place_->linkAtName() ? make_error_code(ReplaceRefusal::Link).message() : Reason(why);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int error = errno;
        close();
        return Reason(error);
    }
    if (!S_ISREG(st.st_mode)) {
        close();
        return kNotRegular;
    }
    device_ = std::uint64_t(st.st_dev);
    inode_ = std::uint64_t(st.st_ino);
    return {};
}

std::string RecordFile::append(std::string_view line) {
    const bool opened = fd_ < 0 || !stillThere();
    if (opened) {
        if (std::string error = open(); !error.empty()) {
            return error;
        }
    }
    std::string error = write(opened, line);
    if (!error.empty()) {
        // The next line opens the file again and looks at it afresh.
        close();
    }
    return error;
}

std::string RecordFile::write(bool opened, std::string_view line) {
    const WriteLock lock(fd_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return Reason(errno);
    }
    std::string before;
    if (std::string error = Lead(fd_, std::uint64_t(st.st_size), header_, opened, before);
        !error.empty()) {
        return error;
    }
    const std::string joined = before.empty() ? std::string() : before + std::string(line);
    int error = 0;
    const std::int64_t landed = WriteAll(fd_, before.empty() ? line : joined, error);
    if (landed == 0 && before.empty()) {
        // Emptied between the look at its size and the write: the line stands first, and is
        // written again under the header.
        if (Truncate(fd_, 0) != 0) {
            return Reason(errno);
        }
        (void)WriteAll(fd_, header_ + std::string(line), error);
    }
    return error == 0 ? std::string() : Reason(error);
}

} // namespace thermavik::os
