#include "os/atomic_file.h"

#include <string>

namespace thermavik::os {

namespace {

// More links than any sane chain has: a loop.
constexpr int kMaxLinks = 40;

class RefusalCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "thermavik.replace"; }
    std::string message(int value) const override {
        switch (ReplaceRefusal(value)) {
        case ReplaceRefusal::Link:
            return "it is a symbolic link, which is never followed; name the file itself";
        case ReplaceRefusal::NotAFile:
            return "it is no regular file";
        case ReplaceRefusal::ForeignLink:
            return "its folder is reached through a link another user made in a shared folder";
        case ReplaceRefusal::OtherWriter:
            return "another monitor is writing it";
        case ReplaceRefusal::ForeignFileLink:
            return "it is a symbolic link another user made in a shared folder, which is never "
                   "followed";
        }
        return "refused";
    }
};

} // namespace

const std::error_category& ReplaceRefusalCategory() {
    static const RefusalCategory category;
    return category;
}

std::error_code make_error_code(ReplaceRefusal refusal) {
    return {int(refusal), ReplaceRefusalCategory()};
}

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec)) || ec) {
            return current;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) {
            return current;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

std::error_code ReplaceFile(const std::filesystem::path& path, std::string_view content,
                            bool durable) {
    return ReplaceFile(path, {&content, 1}, durable);
}

} // namespace thermavik::os
