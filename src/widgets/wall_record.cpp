#include "widgets/wall_record.h"

#include "os/regular_file.h"

#include <QString>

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

} // namespace

WallRecord::WallRecord(const std::string& path) {
    os::RegularFile file(path, Rules());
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
    follower_ = std::make_unique<RecordFollower>(QString::fromStdString(path), record_, Rules());
}

void WallRecord::poll() {
    if (follower_) {
        follower_->poll();
    }
}

} // namespace thermavik::widgets
