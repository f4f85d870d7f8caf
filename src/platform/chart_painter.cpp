#include "platform/chart_painter.h"

#include "platform/qt_widgets.h"

#include <QPaintEngine>
#include <cmath>
#include <cstring>

namespace thermavik::platform {

namespace {
using widgets::Px;

// Where the drawing stops being the same from frame to frame: the start of its last run of
// one colour.
std::size_t StablePrefix(const std::vector<ui::DrawOp>& ops) {
    std::size_t start = ops.size();
    while (start > 0 && ops[start - 1].colour == ops.back().colour) {
        --start;
    }
    return start;
}
// The first n primitives of both are the same (memcmp must not see the null data of an empty
// vector, even for no bytes).
bool SameOps(const std::vector<ui::DrawOp>& a, const std::vector<ui::DrawOp>& b, std::size_t n) {
    return n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(ui::DrawOp)) == 0;
}
// Copies the kept layer into what is being repainted. Labels over the chart cut holes into
// that area; against such a clip Qt blends image pixels span by span, in its thread pool once
// the area is tall, and each frame pays for waking those threads. One rectangle of the area
// at a time, the same pixels are copied row by row.
void DrawLayer(QPainter& p, const QImage& layer) {
    const QRegion area = p.paintEngine() != nullptr ? p.paintEngine()->systemClip() : QRegion();
    if (area.rectCount() <= 1) {
        p.drawImage(0, 0, layer);
        return;
    }
    const QPoint origin = p.deviceTransform().map(QPoint(0, 0));
    p.save();
    for (const QRect& device : area) {
        const QRect r = device.translated(-origin);
        p.setClipRect(r);
        p.drawImage(r.topLeft(), layer, r);
    }
    p.restore();
}

} // namespace

QPoint ChartPainter::Mapping::operator()(float x, float y) const {
    return {inset + int(std::lround((x - x1) * sx)), inset + int(std::lround((y - y1) * sy))};
}

ChartPainter::Mapping ChartPainter::MappingOf(const ui::PictureBox& box) {
    const ui::ScaleRect s = box.scale();
    return {box.border ? 1 : 0, s.x1, s.y1, (box.innerWidthPixels() - 1) / double(s.x2 - s.x1),
            (box.innerHeightPixels() - 1) / double(s.y2 - s.y1)};
}

QPoint ChartPainter::DrawOps(QPainter& p, const Mapping& map, const ui::DrawOp* first,
                             const ui::DrawOp* last, QPoint at) {
    QPen pen(Qt::SolidLine);
    pen.setWidth(0);
    std::vector<QPoint> run;
    for (const ui::DrawOp* op = first; op != last;) {
        const ui::Colour colour = op->colour;
        pen.setColor(ToQColor(colour));
        p.setPen(pen);
        if (op->kind == ui::DrawOp::Kind::PSet) {
            at = map(op->x, op->y);
            p.drawPoint(at);
            ++op;
            continue;
        }
        // A run of lines in one colour is one polyline from the drawing position.
        run.assign(1, at);
        for (; op != last && op->kind == ui::DrawOp::Kind::Line && op->colour == colour; ++op) {
            run.push_back(map(op->x, op->y));
        }
        p.drawPolyline(run.data(), int(run.size()));
        at = run.back();
    }
    return at;
}

QRect ChartPainter::damage(const ui::PictureBox& box) {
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
    const Mapping map = MappingOf(box);
    std::vector<QPoint> tail;
    tail.reserve(ops.size() - prefix);
    for (std::size_t i = prefix; i < ops.size(); ++i) {
        tail.push_back(map(ops[i].x, ops[i].y));
    }
    const ui::Colour tailColour = ops.empty() ? 0 : ops.back().colour;

    QRect area;
    if (!samePrefix || tail.empty() || seen_.tail.empty()) {
        area = all;
    } else if (tail != seen_.tail || tailColour != seen_.tailColour) {
        // The curve starts with a point of its own, so its pixels lie within its points.
        auto bounds = [](const std::vector<QPoint>& points) {
            QRect r(points.front(), points.front());
            for (const QPoint& pt : points) {
                r |= QRect(pt, pt);
            }
            return r;
        };
        area = (bounds(tail) | bounds(seen_.tail)).adjusted(-1, -1, 1, 1) & all;
    }
    seen_.ops = ops;
    seen_.prefix = prefix;
    seen_.tail = std::move(tail);
    seen_.tailColour = tailColour;
    seen_.scale = box.scale();
    seen_.version = box.drawingVersion();
    seen_.valid = true;
    return area;
}

bool ChartPainter::layerFits(const ui::PictureBox& box, std::size_t prefix) const {
    return !layer_.isNull() && layer_.width() == Px(box.width) &&
           layer_.height() == Px(box.height) && layerScale_ == box.scale() &&
           layerBack_ == box.backColor() && layerOps_.size() == prefix &&
           SameOps(layerOps_, box.ops(), prefix);
}

void ChartPainter::paint(QPainter& p, const ui::PictureBox& box, const QImage& picture) {
    const int w = Px(box.width);
    const int h = Px(box.height);
    const auto& ops = box.ops();
    const Mapping map = MappingOf(box);
    const QRect inner(map.inset, map.inset, box.innerWidthPixels(), box.innerHeightPixels());

    QPoint at(map.inset, map.inset);
    std::size_t done = 0;
    const std::size_t prefix = StablePrefix(ops);
    if (prefix > 0 && picture.isNull()) {
        if (!layerFits(box, prefix)) {
            layer_ = QImage(w, h, QImage::Format_RGB32);
            layer_.fill(ToQColor(box.backColor()));
            QPainter lp(&layer_);
            lp.setClipRect(inner);
            layerEnd_ = DrawOps(lp, map, ops.data(), ops.data() + prefix, at);
            layerOps_.assign(ops.begin(), ops.begin() + std::ptrdiff_t(prefix));
            layerScale_ = box.scale();
            layerBack_ = box.backColor();
            ++rebuilds_;
        }
        DrawLayer(p, layer_);
        at = layerEnd_;
        done = prefix;
    } else {
        p.fillRect(0, 0, w, h, ToQColor(box.backColor()));
        if (!picture.isNull()) {
            p.drawImage(map.inset, map.inset, picture);
        }
    }
    if (done < ops.size()) {
        p.save();
        p.setClipRect(inner);
        p.setRenderHint(QPainter::Antialiasing, false);
        DrawOps(p, map, ops.data() + done, ops.data() + ops.size(), at);
        p.restore();
    }
    if (box.border) {
        p.setPen(QColor(100, 100, 100));
        p.drawRect(0, 0, w - 1, h - 1);
    }
}

} // namespace thermavik::platform
