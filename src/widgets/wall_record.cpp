#include "widgets/wall_record.h"

#include "os/regular_file.h"

#include <QString>
#include <filesystem>

namespace thermavik::widgets {

namespace {

constexpr std::size_t kBlock = std::size_t(1) << 20; // read at a time

// Only the file at the name itself: a link put there by another is refused, not followed.
os::FileRules Rules() {
    os::FileRules rules;
    rules.limit = kMostBoardRecord;
    rules.tooLarge = "larger than the wall reads of a record (64 MiB)";
    rules.noFollow = true;
    return rules;
}

std::filesystem::path FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace

WallRecord::WallRecord(const std::string& path) : folder_(FolderOf(path)) {
    if (folder_.failure()) {
        record_.error = folder_.failure().message();
        return;
    }
    // The record is read, and followed, in the folder as it was opened.
    os::FileRules rules = Rules();
    std::filesystem::path at = path;
    if (folder_.descriptor() >= 0) {
        rules.within = folder_.descriptor();
        at = at.filename();
    }
    os::RegularFile file(at, rules);
    if (!file.isOpen()) {
        record_.error = file.error();
        return;
    }
    {
        history::RecordParser parser(record_);
        std::string buffer(kBlock, '\0');
        while (const std::size_t got = file.read(buffer.data(), kBlock)) {
            parser.feed(std::string_view(buffer.data(), got));
        }
        record_.wholeLines = parser.wholeLines();
        parser.end();
    }
    if (!file.error().empty()) {
        record_.error = file.error();
        return;
    }
    record_.history.shrink();
    // A record put at the name since is taken by the same rules as the first.
    follower_ =
        std::make_unique<RecordFollower>(QString::fromStdString(at.string()), record_, rules);
}

void WallRecord::poll() {
    if (follower_) {
        follower_->poll();
    }
}

} // namespace thermavik::widgets
