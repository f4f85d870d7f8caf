#include "outputs/board_choice.h"

#include <gtest/gtest.h>

namespace thermavik::outputs {
namespace {

// The frames' IDs as letters, one a frame; the board after each frame, '-' for none yet, and
// '!' where the board that held was refused.
std::string Boards(const std::string& frames, int steady, std::size_t most) {
    BoardChoice choice(steady, most);
    std::string after;
    for (const char id : frames) {
        const BoardChoice::Verdict v = choice.frame(std::string(1, id));
        if (v == BoardChoice::Verdict::FirstRefused || v == BoardChoice::Verdict::Refused) {
            after += v == BoardChoice::Verdict::FirstRefused ? '!' : '?';
        } else {
            after += choice.board().empty() ? '-' : choice.board()[0];
        }
    }
    return after;
}

TEST(BoardChoice, AnIdIsTakenOnceItHeldForItsFramesAndARunTakesAtMostItsBoards) {
    const struct {
        const char* name;
        const char* frames;
        int steady;
        std::size_t most;
        const char* boards;
    } cases[] = {
        {"the first board after it held", "aaaaaa", 3, 8, "--aaaa"},
        {"one garbled frame switches nothing", "aaabaaa", 3, 8, "--aaaaa"},
        {"an ID that keeps changing is never taken", "abcdefgh", 3, 8, "--------"},
        {"another board once it held", "aaabbbb", 3, 8, "--aaabb"},
        {"changing every few frames: only IDs that held", "aaabbccc", 3, 8, "--aaaaac"},
        {"past the most boards, said once", "aabbccdd", 2, 2, "-aabb!b?"},
        {"a board taken before may come back", "aabbccaa", 2, 2, "-aabb!ba"},
        {"the board it is on again switches nothing", "aaaba", 1, 8, "aaaba"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Boards(c.frames, c.steady, c.most), c.boards) << c.name;
    }
}

} // namespace
} // namespace thermavik::outputs
