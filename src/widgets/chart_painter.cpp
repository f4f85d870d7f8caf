#include "widgets/chart_painter.h"

#include "widgets/qt_widgets.h"

#include <QPaintEngine>
#include <algorithm>
#include <cstring>

namespace thermavik::widgets {

namespace {
using widgets::Px;

// Where the drawing stops being the same from frame to frame: the start of its last run of
// one colour.
std::size_t StablePrefix(const std::vector<core::DrawOp>& ops) {
    std::size_t start = ops.size();
    while (start > 0 && ops[start - 1].colour == ops.back().colour) {
        --start;
    }
    return start;
}
// The first n primitives of both are the same (memcmp must not see the null data of an empty
// vector, even for no bytes).
bool SameOps(const std::vector<core::DrawOp>& a, const std::vector<core::DrawOp>& b,
             std::size_t n) {
    return n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(core::DrawOp)) == 0;
}
// Half away from zero, as std::lround, without a call into the maths library for each of the
// curve's points: v - trunc(v) is exact for a double.
long RoundHalfAway(double v) {
    long whole = long(v);
    const double rest = v - double(whole);
    if (rest >= 0.5) {
        ++whole;
    } else if (rest <= -0.5) {
        --whole;
    }
    return whole;
}

} // namespace

QPoint ChartPainter::Mapping::operator()(float x, float y) const {
    return {inset + int(RoundHalfAway((x - x1) * sx)), inset + int(RoundHalfAway((y - y1) * sy))};
}

ChartPainter::Mapping ChartPainter::MappingOf(const core::PictureBox& box) {
    const core::ScaleRect s = box.scale();
    return {box.border ? 1 : 0, s.x1, s.y1, (box.innerWidthPixels() - 1) / double(s.x2 - s.x1),
            (box.innerHeightPixels() - 1) / double(s.y2 - s.y1)};
}

void ChartPainter::TraceOps(const Mapping& map, const core::DrawOp* first, const core::DrawOp* last,
                            QPoint at, Trace& out) {
    out.pieces.clear();
    out.points.clear();
    for (const core::DrawOp* op = first; op != last;) {
        const core::Colour colour = op->colour;
        if (op->kind == core::DrawOp::Kind::PSet) {
            at = map(op->x, op->y);
            out.pieces.push_back({colour, true, out.points.size(), 1});
            out.points.push_back(at);
            ++op;
            continue;
        }
        // A run of lines in one colour is one polyline from the drawing position.
        const std::size_t start = out.points.size();
        out.points.push_back(at);
        for (; op != last && op->kind == core::DrawOp::Kind::Line && op->colour == colour; ++op) {
            out.points.push_back(map(op->x, op->y));
        }
        out.pieces.push_back({colour, false, start, out.points.size() - start});
        at = out.points.back();
    }
    out.end = at;
    out.bounds = out.points.empty() ? QRect() : Bounds(out.points);
}

void ChartPainter::DrawTrace(QPainter& p, const Trace& trace, const QRect* within) {
    // A line's pixels, its caps included, lie within a pixel of its ends; lines further than
    // this from the rectangle painted are left out. A run of lines is cut only where a point
    // lies that far out, so every line drawn is drawn as in the whole polyline.
    constexpr int kReach = 2;
    const QRect near =
        within != nullptr ? within->adjusted(-kReach, -kReach, kReach, kReach) : QRect();
    auto isNear = [&near](const QPoint& a, const QPoint& b) {
        return std::min(a.x(), b.x()) <= near.right() && std::max(a.x(), b.x()) >= near.left() &&
               std::min(a.y(), b.y()) <= near.bottom() && std::max(a.y(), b.y()) >= near.top();
    };
    QPen pen(Qt::SolidLine);
    pen.setWidth(0);
    for (const Piece& piece : trace.pieces) {
        pen.setColor(ToQColor(piece.colour));
        p.setPen(pen);
        const QPoint* points = trace.points.data() + piece.first;
        if (piece.point) {
            if (within == nullptr || near.contains(*points)) {
                p.drawPoint(*points);
            }
            continue;
        }
        if (within == nullptr) {
            p.drawPolyline(points, int(piece.count));
            continue;
        }
        for (std::size_t i = 0; i + 1 < piece.count;) {
            if (!isNear(points[i], points[i + 1])) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j + 1 < piece.count && isNear(points[j], points[j + 1])) {
                ++j;
            }
            p.drawPolyline(points + i, int(j - i + 1));
            i = j;
        }
    }
}

QRect ChartPainter::Bounds(const std::vector<QPoint>& points) {
    int left = points.front().x(), right = left;
    int top = points.front().y(), bottom = top;
    for (const QPoint& pt : points) {
        left = std::min(left, pt.x());
        right = std::max(right, pt.x());
        top = std::min(top, pt.y());
        bottom = std::max(bottom, pt.y());
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<QRect> ChartPainter::TailBounds(const Mapping& map,
                                              const std::vector<core::DrawOp>& ops,
                                              std::size_t prefix) {
    if (prefix == ops.size()) {
        return std::nullopt;
    }
    // A curve that starts with a line draws it from the drawing position: the end of the
    // primitive before it, or the top left of the box.
    const bool fromBefore = ops[prefix].kind == core::DrawOp::Kind::Line;
    const std::size_t first = fromBefore && prefix > 0 ? prefix - 1 : prefix;
    // The mapping keeps the order along each axis, so the corners of the primitives' extent
    // map to the corners of their pixels' extent.
    float left = ops[first].x, right = left, low = ops[first].y, high = low;
    for (std::size_t i = first; i < ops.size(); ++i) {
        left = std::min(left, ops[i].x);
        right = std::max(right, ops[i].x);
        low = std::min(low, ops[i].y);
        high = std::max(high, ops[i].y);
    }
    QRect bounds = QRect(map(left, low), map(right, high)).normalized();
    if (fromBefore && prefix == 0) {
        bounds |= QRect(map.inset, map.inset, 1, 1);
    }
    return bounds;
}

QRect ChartPainter::damage(const core::PictureBox& box) {
    const QRect all(0, 0, Px(box.width), Px(box.height));
    const auto& ops = box.ops();
    const bool sameDrawing =
        seen_.valid && seen_.scale == box.scale() && seen_.ops.size() == ops.size() &&
        (seen_.version == box.drawingVersion() || SameOps(seen_.ops, ops, ops.size()));
    if (sameDrawing) {
        seen_.version = box.drawingVersion();
        return {}; // the usual case at a steady temperature
    }
    const std::size_t prefix = StablePrefix(ops);
    const bool samePrefix = seen_.valid && seen_.scale == box.scale() && seen_.prefix == prefix &&
                            SameOps(seen_.ops, ops, prefix);
    const std::optional<QRect> tail = TailBounds(MappingOf(box), ops, prefix);

    QRect area;
    if (!samePrefix || !tail || !seen_.tail) {
        area = all;
    } else {
        // The same grid with another curve, whose pixels lie within its points.
        area = (*tail | *seen_.tail).adjusted(-1, -1, 1, 1) & all;
    }
    seen_.ops = ops;
    seen_.prefix = prefix;
    seen_.tail = tail;
    seen_.scale = box.scale();
    seen_.version = box.drawingVersion();
    seen_.valid = true;
    return area;
}

bool ChartPainter::layerFits(const core::PictureBox& box, std::size_t prefix) const {
    return !layer_.isNull() && layer_.width() == Px(box.width) &&
           layer_.height() == Px(box.height) && layerScale_ == box.scale() &&
           layerBack_ == box.backColor() && layerOps_.size() == prefix &&
           SameOps(layerOps_, box.ops(), prefix);
}

void ChartPainter::paint(QPainter& p, const core::PictureBox& box, const QImage& picture) {
    const int w = Px(box.width);
    const int h = Px(box.height);
    const auto& ops = box.ops();
    const Mapping map = MappingOf(box);
    const QRect inner(map.inset, map.inset, box.innerWidthPixels(), box.innerHeightPixels());

    const std::size_t prefix = StablePrefix(ops);
    if (prefix == 0 || !picture.isNull()) {
        p.fillRect(0, 0, w, h, ToQColor(box.backColor()));
        if (!picture.isNull()) {
            p.drawImage(map.inset, map.inset, picture);
        }
        p.save();
        p.setClipRect(inner);
        TraceOps(map, ops.data(), ops.data() + ops.size(), QPoint(map.inset, map.inset), trace_);
        DrawTrace(p, trace_);
        p.restore();
        if (box.border) {
            DrawBorder(p, w, h);
        }
        return;
    }

    if (!layerFits(box, prefix)) {
        layer_ = QImage(w, h, QImage::Format_RGB32);
        layer_.fill(ToQColor(box.backColor()));
        QPainter lp(&layer_);
        lp.setClipRect(inner);
        TraceOps(map, ops.data(), ops.data() + prefix, QPoint(map.inset, map.inset), trace_);
        DrawTrace(lp, trace_);
        layerEnd_ = trace_.end;
        lp.setClipping(false);
        if (box.border) { // outside the inner area, so nothing drawn later covers it
            DrawBorder(lp, w, h);
        }
        layerOps_.assign(ops.begin(), ops.begin() + std::ptrdiff_t(prefix));
        layerScale_ = box.scale();
        layerBack_ = box.backColor();
        ++rebuilds_;
    }
    TraceOps(map, ops.data() + prefix, ops.data() + ops.size(), layerEnd_, trace_);

    // Labels over the chart cut holes into the area repainted. Against such a clip Qt blends
    // every span of the layer and of the curve through the clip's list of rectangles (and the
    // layer's in its thread pool once the area is tall); one rectangle at a time, the same
    // pixels are copied row by row and the curve is drawn against a plain rectangle.
    const QRegion area = p.paintEngine() != nullptr ? p.paintEngine()->systemClip() : QRegion();
    p.save();
    if (area.rectCount() <= 1) {
        p.drawImage(0, 0, layer_);
        p.setClipRect(inner);
        DrawTrace(p, trace_);
    } else {
        // The clip is in the device's pixels, which at a scale factor other than 1 (a grab
        // at twice the size) are not the widget's: each rectangle is mapped back, rounded out
        // to whole pixels of the widget; the clip itself keeps the painting within it.
        const QTransform toWidget = p.deviceTransform().inverted();
        for (const QRect& device : area) {
            const QRect r = toWidget.mapRect(QRectF(device)).toAlignedRect();
            p.setClipRect(r);
            p.drawImage(r.topLeft(), layer_, r);
            const QRect curve = r & inner;
            if (curve.intersects(trace_.bounds)) {
                p.setClipRect(curve);
                DrawTrace(p, trace_, &curve);
            }
        }
    }
    p.restore();
}

void ChartPainter::DrawBorder(QPainter& p, int w, int h) {
    p.setPen(QColor(100, 100, 100));
    p.drawRect(0, 0, w - 1, h - 1);
}

} // namespace thermavik::widgets
