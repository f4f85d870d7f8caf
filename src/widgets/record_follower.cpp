#include "widgets/record_follower.h"

#include "os/regular_file.h"

#include <algorithm>
#include <filesystem>

namespace thermavik::widgets {

namespace {

constexpr qint64 kHead = 4096;     // bytes: fifty rows or so, each with its own time
constexpr qint64 kBlock = 1 << 20; // read at a time

// The file at `path` opened for reading, if it is a regular file: it is opened without waiting,
// so a named pipe put at the name, also between a look and the open, cannot hold the window.
std::unique_ptr<QFile> OpenRegular(const QString& path, const os::FileRules& rules) {
    os::RegularFile opened(std::filesystem::path(path.toStdU16String()), rules);
    if (!opened.isOpen()) {
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    const int fd = opened.release();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        os::RegularFile::closeReleased(fd);
        return nullptr;
    }
    return file;
}

} // namespace

RecordFollower::RecordFollower(QString path, history::LoadedRecord& record, os::FileRules rules)
    : path_(std::move(path)), rules_(rules), parser_(record), file_(OpenRegular(path_, rules_)),
      offset_(record.wholeLines) {
    if (file_) {
        head_ = file_->read(std::min<qint64>(kHead, qint64(offset_)));
    }
}

void RecordFollower::poll() {
    readOn();
    std::unique_ptr<QFile> atName = OpenRegular(path_, rules_);
    if (!atName || (file_ && !replaced(*atName))) {
        return;
    }
    // A new record at the name: what the old one left unfinished ends there.
    parser_.end();
    file_ = std::move(atName);
    offset_ = 0;
    head_.clear();
    readOn();
}

void RecordFollower::readOn() {
    if (!file_ || !file_->seek(qint64(offset_))) {
        return;
    }
    for (;;) {
        const QByteArray block = file_->read(kBlock);
        if (block.isEmpty()) {
            return;
        }
        if (head_.size() < kHead && qint64(offset_) == head_.size()) {
            head_ += block.left(kHead - head_.size());
        }
        offset_ += std::uint64_t(block.size());
        parser_.feed(std::string_view(block.constData(), std::size_t(block.size())));
    }
}

bool RecordFollower::replaced(QFile& atName) const {
    if (atName.size() < qint64(offset_) || atName.read(head_.size()) != head_) {
        return true; // emptied in place, or another file
    }
    // A file that holds no more than its header is known by its size alone: the new one
    // begins with the same header. Taking a grown one anew reads no row twice.
    return head_.count('\n') < 2 && atName.size() != file_->size();
}

} // namespace thermavik::widgets
