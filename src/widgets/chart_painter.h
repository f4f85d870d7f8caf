#pragma once

#include "core/toolkit.h"

#include <QImage>
#include <QPainter>
#include <optional>
#include <vector>

namespace thermavik::widgets {

// Paints a picture box model: background, picture, the drawing since its last Cls mapped
// through the box's scale, then the border. The chart's drawing starts with the same grid
// and limit lines frame after frame, so everything before the last run of one colour (the
// curve) is kept in a layer and painted again only when it changes. What it paints is the
// same as painting every primitive anew.
class ChartPainter {
public:
    void paint(QPainter& p, const core::PictureBox& box, const QImage& picture);

    // What must be painted again since the last call: nothing when the drawing looks the
    // same, the area the curve moved through when only the curve changed, else all of it.
    QRect damage(const core::PictureBox& box);

    // How often the kept layer was drawn anew, for the benchmarks.
    long layerRebuilds() const { return rebuilds_; }

private:
    struct Mapping {
        int inset;
        float x1, y1;
        double sx, sy;
        QPoint operator()(float x, float y) const;
    };
    static Mapping MappingOf(const core::PictureBox& box);

    // Primitives mapped to pixels: each PSet a point, each run of lines in one colour a
    // polyline from the drawing position. Worked out once, drawn into each rectangle painted.
    struct Piece {
        core::Colour colour;
        bool point;
        std::size_t first, count; // of points
    };
    struct Trace {
        std::vector<Piece> pieces;
        std::vector<QPoint> points;
        QPoint end;   // the drawing position after the last primitive
        QRect bounds; // of every point: a line's pixels lie within its ends
    };
    static void TraceOps(const Mapping& map, const core::DrawOp* first, const core::DrawOp* last,
                         QPoint at, Trace& out);
    // Draws all of it, or what may show within a rectangle.
    static void DrawTrace(QPainter& p, const Trace& trace, const QRect* within = nullptr);
    static QRect Bounds(const std::vector<QPoint>& points);
    static std::optional<QRect> TailBounds(const Mapping& map, const std::vector<core::DrawOp>& ops,
                                           std::size_t prefix);
    static void DrawBorder(QPainter& p, int w, int h);
    bool layerFits(const core::PictureBox& box, std::size_t prefix) const;

    struct Seen {
        std::vector<core::DrawOp> ops;
        std::size_t prefix = 0;
        std::optional<QRect> tail; // the pixels the curve spans
        core::ScaleRect scale;
        std::uint64_t version = 0; // the model's drawingVersion for ops
        bool valid = false;
    };
    Seen seen_;
    Trace trace_; // its storage kept from paint to paint
    QImage layer_;
    std::vector<core::DrawOp> layerOps_;
    core::ScaleRect layerScale_;
    core::Colour layerBack_ = 0;
    QPoint layerEnd_;
    long rebuilds_ = 0;
};

} // namespace thermavik::widgets
