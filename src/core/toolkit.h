#pragma once

// Plain models of the window's controls. They hold every property the monitor sets and the
// drawing of a picture box since its last Cls; a view shows them on screen and tests read
// them back. Each control counts its changes in `revision`, so a view redraws only what
// changed since it last looked.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace thermavik::core {

// 0x00BBGGRR
using Colour = std::uint32_t;

namespace colours {
constexpr Colour kBlack = 0x00000000;
constexpr Colour kRed = 0x000000FF;
constexpr Colour kDarkRed = 0x000000C0;
constexpr Colour kMaroon = 0x00000080;
constexpr Colour kGreen = 0x0000C000;
constexpr Colour kDarkGreen = 0x00008000;
constexpr Colour kDarkBlue = 0x00C00000;
constexpr Colour kBlue = 0x00FF0000;
constexpr Colour kYellow = 0x0000FFFF;
constexpr Colour kPurple = 0x00C000C0;
constexpr Colour kTeal = 0x00808000;
constexpr Colour kDarkTeal = 0x00404000;
constexpr Colour kBrown = 0x00404080;
constexpr Colour kLightGrey = 0x00C0C0C0;
// System colours, resolved by the view. Their high byte marks them as such.
constexpr Colour kButtonFace = 0x8000000F;
constexpr Colour kButtonText = 0x80000012;
constexpr Colour kWindowBackground = 0x80000005;
constexpr Colour kWindowText = 0x80000008;
} // namespace colours

constexpr int kTwipsPerPixel = 15;

struct Font {
    std::string face; // empty: the window's default interface font
    double points = 9;
    bool bold = false;
    int charset = 0; // 134 is GB2312
};

enum class ControlKind { Label, PictureBox, Frame, ComboBox, CommandButton, Timer };

class Control {
public:
    Control(ControlKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    ControlKind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    Control* container() const { return container_; }
    unsigned revision() const { return revision_; }

    // Layout, in twips relative to the container's client area.
    int left = 0;
    int topTwips = 0;
    int width = 0;
    int height = 0;
    Font font;
    bool handCursor = false;
    bool border = false;

    Colour foreColor() const { return foreColor_; }
    Colour backColor() const { return backColor_; }
    bool visible() const { return visible_; }
    void setForeColor(Colour c) { assign(foreColor_, c); }
    void setBackColor(Colour c) { assign(backColor_, c); }
    void setVisible(bool v) { assign(visible_, v); }

    void place(Control* container, int l, int t, int w, int h) {
        container_ = container;
        left = l;
        topTwips = t;
        width = w;
        height = h;
    }

    std::function<void()> onClick;
    void click() {
        if (onClick) {
            onClick();
        }
    }

protected:
    template <typename T> void assign(T& field, const T& value) {
        if (!(field == value)) {
            field = value;
            ++revision_;
        }
    }
    void touch() { ++revision_; }

private:
    ControlKind kind_;
    std::string name_;
    Control* container_ = nullptr;
    Colour foreColor_ = colours::kButtonText;
    Colour backColor_ = colours::kButtonFace;
    bool visible_ = true;
    unsigned revision_ = 0;
};

class Frame : public Control {
public:
    explicit Frame(std::string name) : Control(ControlKind::Frame, std::move(name)) {}
    std::string caption;
};

class CommandButton : public Control {
public:
    explicit CommandButton(std::string name)
        : Control(ControlKind::CommandButton, std::move(name)) {}
    std::string caption;
};

// One primitive drawn on a picture box, in the box's scale units.
struct DrawOp {
    enum class Kind { PSet, Line };
    Kind kind;
    float x;
    float y;
    Colour colour;
    bool operator==(const DrawOp&) const = default;
};

struct ScaleRect {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const ScaleRect&) const = default;
};

// Primitives kept to be drawn again as they were. Each change of them gives the block a new
// stamp, so a picture box that still holds the block where it goes need not copy it again.
class DrawBlock {
public:
    const std::vector<DrawOp>& ops() const { return ops_; }
    std::uint64_t stamp() const { return stamp_; }
    void assign(std::vector<DrawOp> ops) {
        static std::atomic<std::uint64_t> stamps{0};
        ops_ = std::move(ops);
        stamp_ = ++stamps;
    }

private:
    std::vector<DrawOp> ops_;
    std::uint64_t stamp_ = 0;
};

class PictureBox : public Control {
public:
    explicit PictureBox(std::string name) : Control(ControlKind::PictureBox, std::move(name)) {}

    std::string picture; // the name of the image shown at the top left, if any
    bool autoRedraw = false;
    bool autoSize = false;

    // The inner area in pixels: the box less its border.
    int innerWidthPixels() const { return width / kTwipsPerPixel - (border ? 2 : 0); }
    int innerHeightPixels() const { return height / kTwipsPerPixel - (border ? 2 : 0); }

    // Without a user scale the inner area is measured in twips from its top left.
    ScaleRect scale() const {
        if (userScale_) {
            return scale_;
        }
        return {0, 0, float(innerWidthPixels() * kTwipsPerPixel),
                float(innerHeightPixels() * kTwipsPerPixel)};
    }
    void Scale(float x1, float y1, float x2, float y2) {
        userScale_ = true;
        assign(scale_, ScaleRect{x1, y1, x2, y2});
    }
    void Cls() {
        if (end_ != 0) {
            end_ = 0;
            touch();
        }
        ++clears_;
    }
    void setDrawColor(Colour c) { drawColour_ = c; }
    Colour drawColor() const { return drawColour_; }
    void PSet(float x, float y) {
        put({DrawOp::Kind::PSet, x, y, drawColour_});
        touch();
    }
    void Line(float x, float y) {
        put({DrawOp::Kind::Line, x, y, drawColour_});
        touch();
    }
    // Primitives drawn before, added again as they were.
    void appendOps(const DrawBlock& block) {
        const std::size_t n = block.ops().size();
        if (kept_.stamp == block.stamp() && kept_.at == end_ && end_ + n <= ops_.size()) {
            end_ += n; // still in place since the last Cls
        } else {
            for (const DrawOp& op : block.ops()) {
                put(op);
            }
            kept_ = {block.stamp(), end_ - n, n};
        }
        touch();
    }

    // The drawing since the last Cls.
    const std::vector<DrawOp>& ops() const {
        ops_.resize(end_); // drops what a redraw has not reached (yet)
        return ops_;
    }
    // The first primitive of ops() that may differ from the one at its place when
    // drawingVersion() gave `version` and ops() was read: one changed since, or one put again
    // after ops() had dropped its place. ops().size() when there is none. Changes are kept
    // a block of kChangeBlock primitives at a time, so it may lie up to kChangeBlock - 1
    // primitives before the first one changed.
    std::size_t firstChangeSince(std::uint64_t version) const {
        if (version == drawingVersion_) {
            return end_;
        }
        std::size_t block = 0;
        while (block < blockStamps_.size() && blockStamps_[block] <= version) {
            ++block;
        }
        return std::min(block * kChangeBlock, end_);
    }
    static constexpr std::size_t kChangeBlock = 16;
    // Changes whenever the drawing since the last Cls may differ from what it was before: a
    // Cls followed by the same primitives leaves it as it was.
    std::uint64_t drawingVersion() const { return drawingVersion_; }
    unsigned clears() const { return clears_; }

private:
    // After a Cls the primitives of the last drawing stay in ops_ beyond end_; a redraw that
    // puts the same ones again finds them in place and changes nothing.
    void put(const DrawOp& op) {
        if (end_ < ops_.size()) {
            if (!SameBits(ops_[end_], op)) {
                ops_[end_] = op;
                changed(end_);
            }
        } else {
            ops_.push_back(op);
            if (end_ / kChangeBlock >= blockStamps_.size()) {
                blockStamps_.resize(end_ / kChangeBlock + 1);
            }
            changed(end_);
        }
        ++end_;
    }
    // Field by field: the new primitive is still in registers.
    static bool SameBits(const DrawOp& a, const DrawOp& b) {
        return a.kind == b.kind &&
               std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
               std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
               a.colour == b.colour;
    }
    void changed(std::size_t at) {
        // One store for each change: the chart's curve changes all of its 300 primitives at
        // every frame.
        blockStamps_[at / kChangeBlock] = ++drawingVersion_;
        if (at >= kept_.at && at < kept_.at + kept_.size) {
            kept_ = {};
        }
    }

    bool userScale_ = false;
    ScaleRect scale_;
    Colour drawColour_ = colours::kButtonText;
    mutable std::vector<DrawOp> ops_;
    // The drawingVersion of the last change in each block of kChangeBlock slots of ops_.
    std::vector<std::uint64_t> blockStamps_;
    std::size_t end_ = 0;
    std::uint64_t drawingVersion_ = 0;
    struct Kept { // where the last appended block lies in ops_, untouched since
        std::uint64_t stamp = 0;
        std::size_t at = 0, size = 0;
    } kept_;
    unsigned clears_ = 0;
};

class Label : public Control {
public:
    explicit Label(std::string name) : Control(ControlKind::Label, std::move(name)) {}

    bool autoSize = false;
    bool centred = false;

    const std::string& caption() const { return caption_; }
    void setCaption(std::string_view text) {
        if (caption_ != text) { // most writes repeat what is shown
            caption_.assign(text);
            touch();
        }
    }
    // The caption `text` followed by `suffix` ("25.5000" and " ℃"), told apart from the one
    // shown without putting the two together first.
    void setCaption(std::string_view text, std::string_view suffix) {
        const std::string_view shown = caption_;
        if (shown.size() != text.size() + suffix.size() || !shown.starts_with(text) ||
            !shown.ends_with(suffix)) {
            caption_.assign(text);
            caption_.append(suffix);
            touch();
        }
    }

    // Top in the container's units: the user scale of a picture box, twips elsewhere.
    float Top() const;
    void setTop(float top);

private:
    std::string caption_;
};

// An editable drop-down list. Setting Text never counts as a pick: only userPicks raises Click.
class ComboBox : public Control {
public:
    explicit ComboBox(std::string name) : Control(ControlKind::ComboBox, std::move(name)) {}

    std::vector<std::string> items;

    const std::string& text() const { return text_; }
    void setText(std::string text) { assign(text_, text); }
    int ListIndex() const { return listIndex_; }

    void userPicks(int index) {
        if (index < 0 || index >= int(items.size())) {
            return;
        }
        listIndex_ = index;
        assign(text_, items[std::size_t(index)]);
        click();
    }

private:
    std::string text_;
    int listIndex_ = -1;
};

class Timer : public Control {
public:
    explicit Timer(std::string name) : Control(ControlKind::Timer, std::move(name)) {}

    int interval() const { return interval_; }
    bool enabled() const { return enabled_; }
    void setInterval(int ms) { assign(interval_, ms); }
    void setEnabled(bool on) { assign(enabled_, on); }

    std::function<void()> onTimer;
    void tick() {
        if (onTimer) {
            onTimer();
        }
    }

private:
    int interval_ = 0;
    bool enabled_ = false;
};

// The picture box the label stands on, if it stands on one.
inline const PictureBox* ScaleOwner(const Control* container) {
    return container != nullptr && container->kind() == ControlKind::PictureBox
               ? static_cast<const PictureBox*>(container)
               : nullptr;
}

inline float Label::Top() const {
    const PictureBox* box = ScaleOwner(container());
    if (box == nullptr) {
        return float(topTwips);
    }
    const ScaleRect s = box->scale();
    const float innerTwips = float(box->innerHeightPixels() * kTwipsPerPixel);
    return s.y1 + (s.y2 - s.y1) * (float(topTwips) / innerTwips);
}

inline void Label::setTop(float top) {
    const PictureBox* box = ScaleOwner(container());
    float twips = top;
    if (box != nullptr) {
        const ScaleRect s = box->scale();
        const float innerTwips = float(box->innerHeightPixels() * kTwipsPerPixel);
        twips = (top - s.y1) / (s.y2 - s.y1) * innerTwips;
    }
    const int rounded = int(twips < 0 ? twips - 0.5f : twips + 0.5f);
    if (rounded != topTwips) {
        topTwips = rounded;
        touch();
    }
}

} // namespace thermavik::core
