#include "core/toolkit.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace thermavik::core {
namespace {

using Kind = DrawOp::Kind;

std::vector<DrawOp> Ops(std::initializer_list<DrawOp> ops) {
    return ops;
}

// Draws ops as PSet/Line calls in their colours.
void Draw(PictureBox& box, const std::vector<DrawOp>& ops) {
    for (const DrawOp& op : ops) {
        box.setDrawColor(op.colour);
        if (op.kind == Kind::PSet) {
            box.PSet(op.x, op.y);
        } else {
            box.Line(op.x, op.y);
        }
    }
}

const std::vector<DrawOp> kThree =
    Ops({{Kind::PSet, 1, 2, 7}, {Kind::Line, 3, 4, 7}, {Kind::Line, 5, 6, 8}});

TEST(PictureBox, ARedrawShowsOnlyWhatWasDrawnSinceTheCls) {
    PictureBox box("p");
    Draw(box, kThree);
    const unsigned revision = box.revision();
    const std::uint64_t version = box.drawingVersion();

    // The same again: every call still counts as a change, but the drawing is as it was.
    box.Cls();
    Draw(box, kThree);
    EXPECT_EQ(box.ops(), kThree);
    EXPECT_EQ(box.revision(), revision + 1 + 3);
    EXPECT_EQ(box.drawingVersion(), version);

    // Shorter, then longer again, then one primitive different.
    box.Cls();
    Draw(box, {kThree[0]});
    EXPECT_EQ(box.ops(), Ops({kThree[0]}));
    box.Cls();
    Draw(box, kThree);
    EXPECT_EQ(box.ops(), kThree);
    const std::uint64_t before = box.drawingVersion();
    box.Cls();
    Draw(box, {kThree[0], {Kind::Line, 3, 4.5f, 7}, kThree[2]});
    EXPECT_NE(box.drawingVersion(), before);
    EXPECT_EQ(box.ops()[1].y, 4.5f);
    EXPECT_EQ(box.ops().size(), 3u);

    box.Cls();
    EXPECT_TRUE(box.ops().empty());
}

TEST(PictureBox, ABlockIsAppendedAsItStandsNow) {
    const DrawOp other{Kind::Line, 9, 9, 9};
    struct Case {
        const char* what;
        std::function<void(PictureBox&, DrawBlock&)> between;
        std::vector<DrawOp> expected;
    };
    const std::vector<Case> cases = {
        {"nothing between", [](PictureBox&, DrawBlock&) {}, kThree},
        {"the block's place drawn over",
         [&](PictureBox& b, DrawBlock&) {
             b.Cls();
             Draw(b, {other, other});
         },
         kThree},
        {"the drawing read while shorter",
         [&](PictureBox& b, DrawBlock&) {
             b.Cls();
             Draw(b, {kThree[0]});
             (void)b.ops();
         },
         kThree},
        {"the block changed", [&](PictureBox&, DrawBlock& bl) { bl.assign({other}); },
         Ops({other})},
    };
    for (const Case& c : cases) {
        DrawBlock block;
        block.assign(kThree);
        PictureBox box("p");
        Draw(box, {other});
        box.appendOps(block);
        ASSERT_EQ(box.ops().size(), 4u) << c.what;
        box.Cls();
        box.appendOps(block); // lies at the start from now on
        Draw(box, {other});

        c.between(box, block);
        for (int round = 0; round < 2; ++round) {
            box.Cls();
            box.appendOps(block);
            EXPECT_EQ(box.ops(), c.expected) << c.what << ", round " << round;
        }
        box.appendOps(block);
        std::vector<DrawOp> twice = c.expected;
        twice.insert(twice.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(box.ops(), twice) << c.what;
    }
}

TEST(PictureBox, TellsTheFirstPrimitiveThatMayHaveChangedSinceItWasRead) {
    const DrawOp other{Kind::Line, 9, 9, 9};
    struct Case {
        const char* what;
        std::function<void(PictureBox&)> change;
        std::size_t first;
    };
    const std::vector<Case> cases = {
        {"nothing drawn", [](PictureBox&) {}, 3},
        {"the same again",
         [](PictureBox& b) {
             b.Cls();
             Draw(b, kThree);
         },
         3},
        {"shorter then longer again, unread between",
         [](PictureBox& b) {
             b.Cls();
             Draw(b, {kThree[0]});
             b.Cls();
             Draw(b, kThree);
         },
         3},
        {"shorter, read, then longer again",
         [](PictureBox& b) {
             b.Cls();
             Draw(b, {kThree[0]});
             (void)b.ops();
             b.Cls();
             Draw(b, kThree);
         },
         1},
        {"shorter",
         [](PictureBox& b) {
             b.Cls();
             Draw(b, {kThree[0]});
         },
         1},
        {"longer", [&](PictureBox& b) { Draw(b, {other}); }, 3},
        {"the last one changed",
         [&](PictureBox& b) {
             b.Cls();
             Draw(b, {kThree[0], kThree[1], other});
         },
         2},
        {"the first one changed",
         [&](PictureBox& b) {
             b.Cls();
             Draw(b, {other, kThree[1], kThree[2]});
         },
         0},
        {"the second one changed and put back",
         [&](PictureBox& b) {
             b.Cls();
             Draw(b, {kThree[0], other});
             b.Cls();
             Draw(b, kThree);
         },
         1},
    };
    for (const Case& c : cases) {
        PictureBox box("p");
        Draw(box, {other, other, other, other});
        box.Cls();
        Draw(box, kThree);
        ASSERT_EQ(box.ops(), kThree) << c.what;
        const std::uint64_t version = box.drawingVersion();
        c.change(box);
        // Never after a change; exactly the end when there is none.
        const std::size_t found = box.firstChangeSince(version);
        EXPECT_LE(found, c.first) << c.what;
        if (c.first == box.ops().size()) {
            EXPECT_EQ(found, c.first) << c.what;
        }
        EXPECT_EQ(box.firstChangeSince(box.drawingVersion()), box.ops().size()) << c.what;
    }
}

TEST(PictureBox, FindsTheFirstChangeAnywhereInALongDrawing) {
    std::vector<DrawOp> ops;
    for (int i = 0; i < 200; ++i) {
        ops.push_back({Kind::Line, float(i), 1, 7});
    }
    const struct {
        std::vector<std::size_t> changed;
        std::size_t first;
    } cases[] = {{{}, 200},  {{130}, 130},  {{190, 10}, 10}, {{199}, 199}, {{63}, 63},
                 {{64}, 64}, {{0, 128}, 0}, {{15}, 15},      {{16}, 16}};
    for (const auto& c : cases) {
        PictureBox box("p");
        Draw(box, ops);
        ASSERT_EQ(box.ops().size(), 200u);
        const std::uint64_t version = box.drawingVersion();
        std::vector<DrawOp> changed = ops;
        for (const std::size_t i : c.changed) {
            changed[i].y = 2;
        }
        box.Cls();
        Draw(box, changed);
        // Never after the first change, and in the block of primitives that holds it.
        const std::size_t found = box.firstChangeSince(version);
        EXPECT_LE(found, c.first);
        EXPECT_LT(c.first - found, PictureBox::kChangeBlock) << c.first;
    }
}

} // namespace
} // namespace thermavik::core
