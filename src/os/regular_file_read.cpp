/*
 * The reading shared by both systems: read() counts the bytes readSome() delivers and holds them
 * to the limit, and ReadRegularFile() loops over it.
 */
#include "os/regular_file.h"

namespace thermavik::os {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

} // namespace

std::size_t RegularFile::read(char* into, std::size_t size) {
    if (!isOpen() || !error_.empty()) {
        return 0;
    }
    const std::size_t got = readSome(into, size);
    if (got == kFailed) {
        return 0; // readSome said why
    }
    done_ += got;
    // With a limit of 10, a block that brings the total to 12 is dropped whole, and the error set
    // here makes every later read return 0.
    if (done_ > limit_) {
        error_ = tooLarge_; // the file grew since it was opened
        return 0;
    }
    return got;
}

FileContent ReadRegularFile(const std::filesystem::path& path, const FileRules& rules) {
    FileContent result;
    RegularFile file(path, rules);
    std::string block(kBlock, '\0');
    while (file.isOpen()) {
        const std::size_t got = file.read(block.data(), block.size());
        if (got == 0) {
            break;
        }
        result.content.append(block.data(), got);
    }
    result.error = file.error();
    result.missing = file.missing();
    // A failure partway leaves earlier blocks in the content; clearing them keeps a cut-off file
    // from passing for a whole one.
    if (!result.error.empty()) {
        result.content.clear();
    }
    return result;
}

} // namespace thermavik::os
