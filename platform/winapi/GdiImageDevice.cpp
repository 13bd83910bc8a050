// The image device: the context's figures as pixel sets, painted through the clip region
// with the pen, the brush and the raster operation.
#include "platform/winapi/GdiImageDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/winapi/GdiRaster.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// ---- The frame of one drawing call -----------------------------------------------------------

struct Frame {
    // The surface pixels of the drawing target and where device (0, 0) lies on them; every device
    // coordinate is shifted by Origin before a pixel is read or written.
    GdiSurface Surface;
    POINT Origin{}; // device (0, 0) on the surface
    GdiRegion Clip; // device coordinates
    RECT Box{};     // bounds of Clip
    // True when the clip is a single rectangle, so Visible can compare against Box instead of
    // asking the region.
    bool Simple = false;

    bool Visible(LONG x, LONG y) const {
        if (Simple) return x >= Box.left && x < Box.right && y >= Box.top && y < Box.bottom;
        return Clip.Contains(x, y);
    }
    // Adds Origin to reach surface coordinates and indexes the row directly, with no range check,
    // so callers must first make sure the point lies inside the clip (Visible or a set already
    // intersected with Clip).
    GdiPixel& At(LONG x, LONG y) const { return Surface.Row(y + Origin.y)[x + Origin.x]; }
    // The brush origin in surface coordinates, so that patterns line up with the surface rather
    // than with the device's origin.
    POINT Phase(const GdiDC& dc) const {
        return {dc.State.BrushOrg.x + Origin.x, dc.State.BrushOrg.y + Origin.y};
    }
};

// Fails when the device has no valid pixels; on success the frame holds the context's effective
// clip, its bounds and whether it is one rectangle.
bool OpenFrame(const GdiDevice& device, const GdiDC& dc, Frame& f) {
    if (!device.SourcePixels(dc, f.Surface, f.Origin) || !f.Surface.IsValid()) return false;
    f.Clip = dc.EffectiveClip();
    f.Box = f.Clip.Bounds();
    f.Simple = f.Clip.Rects().size() == 1;
    return true;
}

// Paints a pixel set (device coordinates) inside the clip.
void PaintSet(const Frame& f, GdiRegion set, const GdiPaint& paint, std::uint8_t rop) {
    // A paint marked None with a raster operation that reads the pattern has nothing to draw, so
    // the call ends before any clipping work.
    if (set.IsEmpty() || (paint.None && GdiRopUsesPattern(rop))) return;
    set &= f.Clip;
    if (set.IsEmpty()) return;
    // The set is clipped in device coordinates and only then moved to surface coordinates, which
    // is what GdiPaintRects expects.
    set.Offset(f.Origin.x, f.Origin.y);
    GdiPaintRects(f.Surface, set.Rects(), paint, rop);
}

void PaintPixel(const Frame& f, LONG x, LONG y, GdiPixel p, std::uint8_t rop) {
    // The colour goes in as the pattern operand with a zero source, so pen raster operations,
    // which combine pattern and destination, apply to it.
    GdiPixel& d = f.At(x, y);
    d = GdiCompose(rop, p, 0, d);
}

// Swaps edges so that left <= right and top <= bottom, e.g. {10, 5, 2, 8} becomes {2, 5, 10, 8}.
RECT Normalized(const RECT& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

RECT Inflated(const RECT& r, LONG by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// ---- Pens --------------------------------------------------------------------------------------

struct Pen {
    // Null starts true, so a default Pen{} draws nothing; callers pass Pen{} to PaintFigure to
    // paint a fill alone and then draw a styled outline themselves.
    bool Null = true;
    bool Geometric = false;
    double Width = 1;
    bool InsideFrame = false;
    GdiPaint Paint;
    // Even entries are drawn lengths, odd entries gaps; an empty vector means a solid pen.
    std::vector<long long> Dashes; // thin styled pens: on, off, on, ... in pixels
    std::vector<double> GeoDashes; // geometric styled pens: lengths
    GdiPixel Back = 0;
    // When the background mode is OPAQUE, gap pixels are painted with Back instead of being
    // skipped.
    bool OpaqueGaps = false;
    GdiStroke Stroke;
    std::uint8_t Rop = 0xF0;

    bool Styled() const { return !Dashes.empty(); }
    // Reduces the position modulo the pattern length and walks the entries; with Dashes {18, 6},
    // position 30 becomes 6, which falls inside the first entry and is on, while position 20
    // leaves 2 inside the gap and is off.
    bool On(long long position) const {
        if (Dashes.empty()) return true;
        long long total = 0;
        for (long long d : Dashes)
            total += d;
        // Guards the modulo against a pattern whose lengths add up to zero or less, which then
        // counts as solid.
        if (total <= 0) return true;
        position %= total;
        bool on = true;
        for (long long d : Dashes) {
            if (position < d) return on;
            position -= d;
            on = !on;
        }
        return on;
    }
};

// Turns the context's pen into drawing state for this frame; with no pen selected or a PS_NULL
// style, the returned pen stays Null and draws nothing.
Pen RealizePen(const GdiDC& dc, const Frame& f) {
    Pen pen;
    if (!dc.State.Pen) return pen;
    const GdiPen& p = *dc.State.Pen;
    int dash = p.Dash();
    if (dash == PS_NULL) return pen;
    pen.Null = false;
    pen.Rop = GdiRop2ToRop3(dc.State.Rop2);
    pen.Geometric = p.IsGeometric();
    // A width of zero or less is drawn as one pixel.
    pen.Width = std::max(1, p.Width);
    // InsideFrame applies only to geometric pens; a cosmetic pen with that style draws like a
    // solid one.
    pen.InsideFrame = dash == PS_INSIDEFRAME && pen.Geometric;
    // An extended pen with a hatched brush paints through a hatch brush in the pen colour, phased
    // by the brush origin like any brush.
    if (p.Extended && p.BrushStyle == BS_HATCHED) {
        GdiBrush hatch;
        hatch.Style = BS_HATCHED;
        hatch.Color = dc.PenColor();
        hatch.Hatch = int(p.Hatch);
        pen.Paint = GdiBrushPaint(dc, hatch, f.Surface.Mono, f.Phase(dc));
    } else {
        pen.Paint = GdiSolidPaint(GdiDevicePixel(dc.PenColor(), f.Surface.Mono));
    }
    pen.Stroke.Width = pen.Width;
    pen.Stroke.Cap = p.Cap();
    pen.Stroke.Join = p.Join();
    pen.Back = GdiDevicePixel(dc.State.BkColor, f.Surface.Mono);
    pen.OpaqueGaps = dc.State.BkMode == OPAQUE;
    // Cosmetic pens use fixed pixel patterns; extended geometric pens use lengths scaled by the
    // width, so with width 4 a PS_DASH pen becomes {12, 4}.
    if (!pen.Geometric) {
        switch (dash) {
        case PS_DASH:
            pen.Dashes = {18, 6};
            break;
        case PS_DOT:
            pen.Dashes = {3, 3};
            break;
        case PS_DASHDOT:
            pen.Dashes = {9, 6, 3, 6};
            break;
        case PS_DASHDOTDOT:
            pen.Dashes = {9, 3, 3, 3, 3, 3};
            break;
        case PS_ALTERNATE:
            pen.Dashes = {1, 1};
            break;
        case PS_USERSTYLE:
            pen.Dashes.assign(p.UserStyle.begin(), p.UserStyle.end());
            break;
        default:
            break;
        }
    } else if (p.Extended) {
        double w = pen.Width;
        switch (dash) {
        case PS_DASH:
            pen.GeoDashes = {3 * w, w};
            break;
        case PS_DOT:
            pen.GeoDashes = {w, w};
            break;
        case PS_DASHDOT:
            pen.GeoDashes = {3 * w, w, w, w};
            break;
        case PS_DASHDOTDOT:
            pen.GeoDashes = {3 * w, w, w, w, w, w};
            break;
        case PS_USERSTYLE:
            pen.GeoDashes.assign(p.UserStyle.begin(), p.UserStyle.end());
            break;
        default:
            break;
        }
    }
    // A pattern of nothing but gaps (or of nothing) draws solid.
    long long total = 0;
    // Only even indexes, the drawn lengths, are summed, so a pattern such as {0, 5} is cleared and
    // the pen draws solid.
    for (std::size_t i = 0; i < pen.Dashes.size(); i += 2)
        total += pen.Dashes[i];
    if (total <= 0) pen.Dashes.clear();
    double geoTotal = 0;
    for (std::size_t i = 0; i < pen.GeoDashes.size(); i += 2)
        geoTotal += pen.GeoDashes[i];
    if (geoTotal <= 0) pen.GeoDashes.clear();
    return pen;
}

// Visits the pixels of a thin polyline (device points) with their dash state, one segment
// after the other; the dash pattern runs on across the segments.
template <class F>
void ForThinPixels(const Frame& f, const Pen& pen, const std::vector<POINT>& pts, bool closed, F&& visit) {
    // A closed polyline adds a final segment from the last point back to the first.
    std::size_t n = pts.size();
    if (n < 2) return;
    std::size_t segments = closed ? n : n - 1;
    // Style counts pattern positions already used: each segment advances it by its larger axis
    // extent, so the pattern carries on where the previous segment stopped; (0,0) to (5,2)
    // advances it by 5.
    long long style = 0;
    RECT limit = f.Box;
    for (std::size_t i = 0; i < segments; ++i) {
        POINT a = pts[i], b = pts[(i + 1) % n];
        GdiLinePixels(a, b, limit, [&](LONG x, LONG y, long long k) { visit(x, y, pen.On(style + k)); });
        style += std::max(std::llabs((long long)b.x - a.x), std::llabs((long long)b.y - a.y));
    }
}

// Opaque gap pixels are collected as well as drawn ones, since both get painted and the fill must
// leave them out.
void CollectThin(const Frame& f, const Pen& pen, const std::vector<POINT>& pts, bool closed,
                 GdiRegionBuilder& out) {
    ForThinPixels(f, pen, pts, closed, [&](LONG x, LONG y, bool on) {
        if (on || pen.OpaqueGaps) out.AddSpan(y, x, x + 1);
    });
}

// Painted pixel by pixel, because the dash state can change from one pixel to the next and each
// pixel is tested against the clip on its own.
void PaintThin(const Frame& f, const Pen& pen, const std::vector<POINT>& pts, bool closed) {
    ForThinPixels(f, pen, pts, closed, [&](LONG x, LONG y, bool on) {
        if (!f.Visible(x, y)) return;
        if (on)
            PaintPixel(f, x, y, pen.Paint.Color, pen.Rop);
        else if (pen.OpaqueGaps)
            PaintPixel(f, x, y, pen.Back, pen.Rop);
    });
}

std::vector<GdiPointD> ToDoubles(const std::vector<POINT>& pts) {
    std::vector<GdiPointD> out;
    out.reserve(pts.size());
    for (const POINT& p : pts)
        out.push_back({double(p.x), double(p.y)});
    return out;
}

// The polygons to fill. Without a pen their vertices are points of the plane, so a
// rectangle covers exactly its half-open pixels; with a pen, whose outline runs through the
// pixel centres of the vertices, they move to those centres so that the interior stays
// inside the outline.
std::vector<std::vector<GdiPointD>> FillPolygonsFor(const std::vector<std::vector<GdiPointD>>& polygons,
                                                    bool outlined) {
    if (!outlined) return polygons;
    std::vector<std::vector<GdiPointD>> moved = polygons;
    for (auto& poly : moved)
        for (GdiPointD& p : poly) {
            // A vertex at (2, 3) moves to (2.5, 3.5), the centre of pixel (2, 3).
            p.x += 0.5;
            p.y += 0.5;
        }
    return moved;
}

// A wide pen along points (pixel positions, device coordinates).
void CollectWide(const Frame& f, const Pen& pen, const std::vector<GdiPointD>& pts, bool closed,
                 GdiRegionBuilder& out) {
    // Strokes are gathered one pixel beyond the clip bounds; PaintSet later trims them to the clip
    // itself.
    RECT limit = Inflated(f.Box, 1);
    // Without a geometric dash pattern the whole polyline is stroked once, with its joins;
    // otherwise each dash piece is stroked on its own as an open polyline.
    if (pen.GeoDashes.empty()) {
        GdiStrokePolyline(pts, closed, pen.Stroke, limit, out);
        return;
    }
    for (const auto& piece : GdiDashPolyline(pts, closed, pen.GeoDashes))
        GdiStrokePolyline(piece, false, pen.Stroke, limit, out);
}

// Fill first, then the pen; the fill leaves out the pen's pixels so that every pixel is
// painted once.
void PaintFigure(const GdiDC& dc, const Frame& f, GdiRegion fill, const Pen& pen, const GdiRegion& penSet) {
    // Nothing is filled without a selected brush; the fill uses the context's brush and the same
    // Rop2 as the pen.
    if (!fill.IsEmpty() && dc.State.Brush) {
        // Removing the pen pixels keeps a pixel from being composed twice, which would change the
        // result for raster operations that read the destination.
        fill -= penSet;
        GdiPaint brush = GdiBrushPaint(dc, *dc.State.Brush, f.Surface.Mono, f.Phase(dc));
        PaintSet(f, std::move(fill), brush, GdiRop2ToRop3(dc.State.Rop2));
    }
    if (!pen.Null) PaintSet(f, penSet, pen.Paint, pen.Rop);
}

std::vector<POINT> DevicePoints(const GdiDC& dc, const POINT* points, std::size_t count) {
    std::vector<POINT> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = dc.ToDevice(points[i]);
    return out;
}

RECT DeviceBox(const GdiDC& dc, const RECT& box) {
    // Both corners are mapped and then normalized, since the mapping can reverse an axis.
    POINT a = dc.ToDevice({box.left, box.top}), b = dc.ToDevice({box.right, box.bottom});
    return Normalized({a.x, a.y, b.x, b.y});
}

// All four edges must pass GdiCoordOk before any drawing starts.
bool BoxOk(const RECT& r) {
    return GdiCoordOk(r.left) && GdiCoordOk(r.right) && GdiCoordOk(r.top) && GdiCoordOk(r.bottom);
}

// ---- Box figures: ellipses, rounded rectangles, arcs, chords, pies ------------------------------

struct Angles {
    // Full starts true, so Contains accepts every pixel until MakeAngles sets a real sweep.
    bool Full = true;
    double Cx = 0, Cy = 0; // centre in the plane
    double Start = 0, Sweep = 2 * Pi;
    bool Clockwise = false;

    // Angle (counter-clockwise on screen) of a plane point seen from the centre.
    double AngleOf(double x, double y) const { return std::atan2(Cy - y, x - Cx); }
    // Whether the direction of a pixel centre lies in the arc's sweep.
    bool Contains(LONG px, LONG py) const {
        if (Full) return true;
        // Pixels are tested by their centres, and the centre point itself counts as inside every
        // sweep.
        double x = px + 0.5, y = py + 0.5;
        if (std::fabs(x - Cx) < 1e-9 && std::fabs(y - Cy) < 1e-9) return true;
        double a = AngleOf(x, y);
        double from = Clockwise ? Start - a : a - Start;
        // atan2 differences lie in [-2π, 2π]; adding 4π before fmod makes them land in [0, 2π).
        // For example, with Start 0 and a counter-clockwise sweep of π/2, a centre in the
        // upper-left direction has angle 3π/4 and is rejected.
        from = std::fmod(from + 4 * Pi, 2 * Pi);
        // The second test accepts differences just under 2π, which are rounding noise around the
        // start direction.
        return from <= Sweep + 1e-12 || from >= 2 * Pi - 1e-12;
    }
    // The angle a fraction of the way along the sweep.
    double At(double fraction) const {
        return Clockwise ? Start - Sweep * fraction : Start + Sweep * fraction;
    }
};

// The sweep seen from a centre (plane coordinates) from the direction of one point to that
// of another.
Angles MakeAngles(GdiPointD centre, GdiPointD start, GdiPointD end, bool clockwise) {
    Angles a;
    a.Full = false;
    a.Cx = centre.x;
    a.Cy = centre.y;
    a.Clockwise = clockwise;
    a.Start = a.AngleOf(start.x, start.y);
    // Angles are measured as on screen, with y flipped, so a point to the right of the centre has
    // angle 0 and one above it has angle π/2.
    double e = a.AngleOf(end.x, end.y);
    double sweep = a.Clockwise ? a.Start - e : e - a.Start;
    sweep = std::fmod(sweep + 4 * Pi, 2 * Pi);
    // Start and end directions that coincide give a full turn, not an empty sweep.
    a.Sweep = sweep < 1e-12 ? 2 * Pi : sweep;
    return a;
}

Angles MakeAngles(const RECT& box, POINT start, POINT end, int direction) {
    // The centre is the midpoint of the device box's corners; start and end are used as device
    // points without a half-pixel shift.
    GdiPointD centre{(double(box.left) + box.right) / 2, (double(box.top) + box.bottom) / 2};
    return MakeAngles(centre, {double(start.x), double(start.y)}, {double(end.x), double(end.y)},
                      direction == AD_CLOCKWISE);
}

GdiPointD CentreOf(POINT pixel) { return {pixel.x + 0.5, pixel.y + 0.5}; }

// The point at an angle on the ellipse through the centres of the box's outer pixels (plane
// coordinates).
GdiPointD AxisPoint(const RECT& box, double angle) {
    GdiPointD p = GdiEllipsePoint(box, angle, 0);
    return {p.x + 0.5, p.y + 0.5};
}

// Rounds toward negative infinity, so plane x = -0.2 falls in pixel -1, not pixel 0.
POINT PixelOf(GdiPointD plane) { return {LONG(std::floor(plane.x)), LONG(std::floor(plane.y))}; }

struct RowSpan {
    bool Any = false;
    long long X0 = 0, X1 = 0;
};

RowSpan ShapeRow(const GdiBoxShape& s, long long y) {
    RowSpan r;
    r.Any = GdiBoxRow(s, y, r.X0, r.X1);
    return r;
}

// Adds the pixels of [x0, x1) on row y that pass the angle filter.
void AddFiltered(GdiRegionBuilder& out, long long y, long long x0, long long x1, const RECT& limit,
                 const std::function<bool(LONG, LONG)>* keep) {
    // The span is first trimmed to the limit's columns; without a filter it goes in whole.
    x0 = std::max<long long>(x0, limit.left);
    x1 = std::min<long long>(x1, limit.right);
    if (x0 >= x1) return;
    if (!keep) {
        out.AddSpan(LONG(y), LONG(x0), LONG(x1));
        return;
    }
    long long runStart = -1;
    // The loop runs one column past the span so that a run still open at x1 is closed there: with
    // keep true for columns 3 to 5 in [2, 7), the span [3, 6) is added.
    for (long long x = x0; x <= x1; ++x) {
        bool in = x < x1 && (*keep)(LONG(x), LONG(y));
        if (in && runStart < 0) runStart = x;
        if (!in && runStart >= 0) {
            out.AddSpan(LONG(y), LONG(runStart), LONG(x));
            runStart = -1;
        }
    }
}

// The pixels of a shape; with inner, those not in inner (a ring).
void AddShape(GdiRegionBuilder& out, const GdiBoxShape& outer, const GdiBoxShape* inner, const RECT& limit,
              const std::function<bool(LONG, LONG)>* keep) {
    // The rows to scan are derived from the shape's T and B and clipped to the limit's rows.
    long long from = std::max<long long>(GdiCeilDiv(outer.T - 2, 4), limit.top);
    long long to = std::min<long long>(GdiCeilDiv(outer.B - 2, 4), limit.bottom);
    for (long long y = from; y < to; ++y) {
        RowSpan o = ShapeRow(outer, y);
        if (!o.Any) continue;
        RowSpan i = inner ? ShapeRow(*inner, y) : RowSpan{};
        // Where the inner row is absent or does not overlap, the outer span is added whole;
        // otherwise only the parts left and right of it are added, e.g. outer [0, 10) and inner
        // [3, 7) give [0, 3) and [7, 10).
        if (!i.Any || i.X0 >= o.X1 || i.X1 <= o.X0) {
            AddFiltered(out, y, o.X0, o.X1, limit, keep);
        } else {
            AddFiltered(out, y, o.X0, std::max(o.X0, i.X0), limit, keep);
            AddFiltered(out, y, std::min(o.X1, i.X1), o.X1, limit, keep);
        }
    }
}

// The thin outline of a shape: its pixels that have a 4-neighbour outside it. With inside,
// the other pixels (the interior) go there.
void AddOutline(GdiRegionBuilder* outline, GdiRegionBuilder* inside, const GdiBoxShape& s, const RECT& limit,
                const std::function<bool(LONG, LONG)>* keepOutline,
                const std::function<bool(LONG, LONG)>* keepInside) {
    long long from = std::max<long long>(GdiCeilDiv(s.T - 2, 4), limit.top);
    long long to = std::min<long long>(GdiCeilDiv(s.B - 2, 4), limit.bottom);
    if (from >= to) return;
    // Three rows are kept in a rolling window (above, here, below), so each row of the shape is
    // computed once.
    RowSpan above = ShapeRow(s, from - 1), here = ShapeRow(s, from);
    for (long long y = from; y < to; ++y) {
        RowSpan below = ShapeRow(s, y + 1);
        if (here.Any) {
            // An interior pixel needs both horizontal neighbours in its row and its column in the
            // rows above and below. With here [2, 10), above [3, 9) and below [1, 11), the
            // interior is [3, 9) and the outline is [2, 3) and [9, 10).
            long long i0 = here.X0 + 1, i1 = here.X1 - 1;
            if (above.Any && below.Any) {
                i0 = std::max({i0, above.X0, below.X0});
                i1 = std::min({i1, above.X1, below.X1});
            } else {
                // When the row above or below is empty, the whole row is outline.
                i1 = i0;
            }
            if (i0 >= i1) {
                if (outline) AddFiltered(*outline, y, here.X0, here.X1, limit, keepOutline);
            } else {
                if (outline) {
                    AddFiltered(*outline, y, here.X0, i0, limit, keepOutline);
                    AddFiltered(*outline, y, i1, here.X1, limit, keepOutline);
                }
                if (inside) AddFiltered(*inside, y, i0, i1, limit, keepInside);
            }
        }
        above = here;
        here = below;
    }
}

// Pixels of a thin outline in order along the curve (for dash patterns): sorted by angle
// from the start of the sweep.
std::vector<POINT> OrderedOutline(const GdiRegion& outline, const Angles& angles) {
    std::vector<std::pair<double, POINT>> pixels;
    for (const RECT& r : outline.Rects())
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                // Each pixel is keyed by how far its centre turns from the start direction in the
                // drawing direction; the stable sort keeps region order for pixels at equal
                // angles.
                double a = angles.AngleOf(x + 0.5, y + 0.5);
                double from = angles.Clockwise ? angles.Start - a : a - angles.Start;
                from = std::fmod(from + 4 * Pi, 2 * Pi);
                pixels.push_back({from, POINT{x, y}});
            }
    std::stable_sort(pixels.begin(), pixels.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<POINT> out;
    out.reserve(pixels.size());
    for (const auto& p : pixels)
        out.push_back(p.second);
    return out;
}

enum class Figure { Ellipse, RoundRect, Arc, Chord, Pie };

BOOL DrawBoxFigure(const GdiDevice& device, GdiDC& dc, const RECT& logicalBox, Figure figure, int cw, int ch,
                   POINT logicalStart, POINT logicalEnd) {
    Frame f;
    // Fails when the target has no pixels or the box maps outside the coordinate range; an empty
    // clip or a box of zero width or height draws nothing but succeeds.
    if (!OpenFrame(device, dc, f)) return FALSE;
    RECT box = DeviceBox(dc, logicalBox);
    if (!BoxOk(box)) return FALSE;
    if (f.Clip.IsEmpty() || box.left == box.right || box.top == box.bottom) return TRUE;
    Pen pen = RealizePen(dc, f);
    // Every figure except a rounded rectangle is built on the ellipse of the box.
    bool ellipse = figure != Figure::RoundRect;
    bool curve = figure == Figure::Arc || figure == Figure::Chord || figure == Figure::Pie;
    Angles angles;
    // Ellipses and rounded rectangles keep Full angles, so every sweep filter below accepts all
    // pixels for them.
    if (curve)
        angles = MakeAngles(box, dc.ToDevice(logicalStart), dc.ToDevice(logicalEnd), dc.State.ArcDirection);
    std::function<bool(LONG, LONG)> inSweep = [&](LONG x, LONG y) { return angles.Contains(x, y); };
    // Points on the ellipse of outer pixel centres at the start, end and middle of the sweep.
    GdiPointD arcStart = AxisPoint(box, angles.At(0)), arcEnd = AxisPoint(box, angles.At(1));
    GdiPointD arcMid = AxisPoint(box, angles.At(0.5));
    // Thin radii and chords join pixels; a point on a pixel edge takes the pixel on the
    // figure's side.
    GdiPointD inward{(angles.Cx + arcMid.x) / 2, (angles.Cy + arcMid.y) / 2};
    auto pixelInward = [&](GdiPointD p) {
        double dx = inward.x - p.x, dy = inward.y - p.y, len = std::hypot(dx, dy);
        if (len > 0) {
            // A nudge of 1e-6 toward that point decides which pixel a point on a pixel edge falls
            // into: an end at x = 10.0 with the figure to its left becomes 9.999999 and takes
            // pixel 9.
            p.x += dx / len * 1e-6;
            p.y += dy / len * 1e-6;
        }
        return PixelOf(p);
    };
    POINT startPixel = pixelInward(arcStart), endPixel = pixelInward(arcEnd);
    POINT centrePixel = pixelInward({angles.Cx, angles.Cy});
    // The chord's side: pixels on the side of the line start-end where the arc runs.
    auto sideOf = [](GdiPointD a, GdiPointD b, double x, double y) {
        // The sign of this cross product tells on which side of the line from a to b the point (x,
        // y) lies.
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    };
    auto sameSide = [&](GdiPointD a, GdiPointD b, LONG x, LONG y) {
        double s = sideOf(a, b, x + 0.5, y + 0.5), mid = sideOf(a, b, arcMid.x, arcMid.y);
        // Pixel centres exactly on the line count as being on the arc's side.
        return s == 0 || (s > 0) == (mid > 0);
    };
    std::function<bool(LONG, LONG)> inChord = [&](LONG x, LONG y) {
        // A full sweep has no chord, so every pixel passes.
        return angles.Full || angles.Sweep >= 2 * Pi || sameSide(arcStart, arcEnd, x, y);
    };
    // With a thin pen the radii and the chord run through pixel centres near the exact
    // ones; the interior also stays on their inner side, so that none of it shows outside.
    Angles drawnSweep =
        MakeAngles(CentreOf(centrePixel), CentreOf(startPixel), CentreOf(endPixel), angles.Clockwise);
    // The interior of a pie with a thin pen must lie in the exact sweep and also between the radii
    // drawn through pixel centres.
    std::function<bool(LONG, LONG)> inThinSweep = [&](LONG x, LONG y) {
        return angles.Contains(x, y) && drawnSweep.Contains(x, y);
    };
    std::function<bool(LONG, LONG)> inThinChord = [&](LONG x, LONG y) {
        // When start and end fall in the same pixel no chord line is drawn, so only the exact
        // chord test applies.
        bool apart = startPixel.x != endPixel.x || startPixel.y != endPixel.y;
        return inChord(x, y) && (!apart || sameSide(CentreOf(startPixel), CentreOf(endPixel), x, y));
    };
    bool thin = !pen.Null && !pen.Geometric;
    // Pies filter the fill by sweep and chords by the chord's side, each in its thin-pen variant
    // when the pen is cosmetic; ellipses, rounded rectangles and arcs take no filter.
    const std::function<bool(LONG, LONG)>* fillKeep = figure == Figure::Pie ? (thin ? &inThinSweep : &inSweep)
                                                      : figure == Figure::Chord
                                                          ? (thin ? &inThinChord : &inChord)
                                                          : nullptr;
    // For arcs, chords and pies the outline is limited to the sweep; closed figures keep their
    // whole outline.
    const std::function<bool(LONG, LONG)>* penKeep = curve ? &inSweep : nullptr;
    RECT limit = Inflated(f.Box, 1);

    GdiRegionBuilder fillOut, penOut;
    std::vector<POINT> ordered; // thin styled outline in drawing order
    GdiBoxShape shape = GdiMakeBoxShape(box, 0, ellipse, cw, ch);
    // A figure without a pen fills a shape built from a box one pixel smaller on the right and
    // bottom; an arc without a pen draws nothing.
    if (pen.Null) {
        if (figure != Figure::Arc) {
            RECT smaller{box.left, box.top, box.right - 1, box.bottom - 1};
            GdiBoxShape s = GdiMakeBoxShape(smaller, 0, ellipse, cw, ch);
            AddShape(fillOut, s, nullptr, limit, fillKeep);
        }
    } else if (!pen.Geometric) {
        GdiRegionBuilder outline;
        // One pass yields the outline and, except for arcs, the interior as the fill.
        AddOutline(&outline, figure == Figure::Arc ? nullptr : &fillOut, shape, limit, penKeep, fillKeep);
        GdiRegion outlineSet = outline.Build();
        if (pen.Styled()) {
            // Dash order for a whole ellipse or rounded rectangle is by angle about the box
            // centre, starting at angle 0 and running counter-clockwise on screen.
            Angles order = curve ? angles : Angles{};
            if (!curve) {
                order.Full = false;
                order.Cx = (double(box.left) + box.right) / 2;
                order.Cy = (double(box.top) + box.bottom) / 2;
            }
            ordered = OrderedOutline(outlineSet, order);
        }
        penOut.AddRegion(outlineSet);
        if (figure == Figure::Pie || figure == Figure::Chord) {
            // The radii (or the chord), end points included.
            std::vector<POINT> lines{endPixel, startPixel};
            // The lines run from the end through the centre (for a pie) to the start, so their
            // pixels follow the arc's end in the dash order.
            if (figure == Figure::Pie) lines = {endPixel, centrePixel, startPixel};
            Pen solid = pen;
            // The lines are traced solid here; any dash pattern is applied later through the
            // ordered list.
            solid.Dashes.clear();
            std::vector<POINT> drawn;
            ForThinPixels(f, solid, lines, false, [&](LONG x, LONG y, bool) { drawn.push_back({x, y}); });
            // The last point is added separately when it lies within the limit, so the line's
            // final end point is drawn too.
            POINT last = lines.back();
            if (last.x >= limit.left && last.x < limit.right && last.y >= limit.top && last.y < limit.bottom)
                drawn.push_back(last);
            for (const POINT& p : drawn) {
                // Pixels already on the outline are skipped, so no pixel enters the ordered list
                // twice.
                if (outlineSet.Contains(p.x, p.y)) continue;
                penOut.AddSpan(p.y, p.x, p.x + 1);
                if (pen.Styled()) ordered.push_back(p);
            }
        }
    } else {
        double w = pen.Width;
        // A dashed geometric pen on a whole ellipse or rounded rectangle strokes a closed polyline
        // from GdiEllipseArc, moved inward by (w - 1) / 2 for an inside-frame pen (2 for width 5);
        // arcs, chords and pies take the undashed ring below.
        if (!pen.GeoDashes.empty() && !curve) {
            double shrink = pen.InsideFrame ? (w - 1) / 2 : 0;
            CollectWide(f, pen, GdiEllipseArc(box, 0, 0, false, shrink), true, penOut);
        } else {
            long long lw = (long long)std::llround(w);
            // The ring lies between the shape grown outward (not at all for an inside-frame pen)
            // and the shape shrunk inward, both sized from the width rounded to an integer.
            long long growOut = pen.InsideFrame ? 0 : 2 * (lw - 1);
            long long growIn = pen.InsideFrame ? -4 * lw : -2 * (lw + 1);
            GdiBoxShape outer = GdiMakeBoxShape(box, growOut, ellipse, cw, ch);
            GdiBoxShape inner = GdiMakeBoxShape(box, growIn, ellipse, cw, ch);
            AddShape(penOut, outer, &inner, limit, penKeep);
        }
        if (figure == Figure::Pie || figure == Figure::Chord) {
            // Half a pixel is taken back off the plane points, since strokes take pixel positions.
            GdiPointD s{arcStart.x - 0.5, arcStart.y - 0.5}, e{arcEnd.x - 0.5, arcEnd.y - 0.5};
            std::vector<GdiPointD> lines{e, s};
            if (figure == Figure::Pie) lines = {e, {angles.Cx - 0.5, angles.Cy - 0.5}, s};
            GdiStrokePolyline(lines, false, pen.Stroke, limit, penOut);
        }
        // The whole shape is filled; PaintFigure then leaves out the pixels the pen covers.
        if (figure != Figure::Arc) AddShape(fillOut, shape, nullptr, limit, fillKeep);
    }
    GdiRegion penSet = penOut.Build();
    GdiRegion fillSet = fillOut.Build();
    if (figure == Figure::Arc) fillSet.Clear();
    // A styled thin outline: the fill is painted first without the pen pixels, then the outline
    // pixel by pixel in curve order; pixels outside the clip still advance the pattern, so
    // clipping does not shift the dashes.
    if (!ordered.empty()) {
        PaintFigure(dc, f, std::move(fillSet), Pen{}, penSet);
        long long k = 0;
        for (const POINT& p : ordered) {
            bool on = pen.On(k++);
            if (!f.Visible(p.x, p.y)) continue;
            if (on)
                PaintPixel(f, p.x, p.y, pen.Paint.Color, pen.Rop);
            else if (pen.OpaqueGaps)
                PaintPixel(f, p.x, p.y, pen.Back, pen.Rop);
        }
        return TRUE;
    }
    PaintFigure(dc, f, std::move(fillSet), pen, penSet);
    return TRUE;
}

} // namespace

// ---- Surface and capabilities --------------------------------------------------------------------

bool GdiImageDevice::SourcePixels(const GdiDC& dc, GdiSurface& surface, POINT& origin) const {
    // An external target supplies its own surface and origin; otherwise the bitmap selected into
    // the context is drawn into at origin (0, 0), and without one there are no pixels.
    if (FExternal) {
        surface = FTarget.Surface;
        origin = FTarget.Origin;
        return surface.IsValid();
    }
    if (!dc.State.Bitmap) return false;
    surface = dc.State.Bitmap->Surface();
    origin = {0, 0};
    return surface.IsValid();
}

RECT GdiImageDevice::Bounds(const GdiDC& dc) const {
    if (FExternal) {
        const GdiSurface& s = FTarget.Surface;
        RECT r = FTarget.Bounds;
        // The target's bounds are cut to the surface in device coordinates: with Origin.x = 10 and
        // a surface 100 pixels wide, right is at most 90.
        r.left = std::max<LONG>(r.left, -FTarget.Origin.x);
        r.top = std::max<LONG>(r.top, -FTarget.Origin.y);
        r.right = std::min<LONG>(r.right, s.Width - FTarget.Origin.x);
        r.bottom = std::min<LONG>(r.bottom, s.Height - FTarget.Origin.y);
        // A bounds rectangle cut to nothing is returned empty, never inverted.
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
        return r;
    }
    if (!dc.State.Bitmap) return RECT{};
    return RECT{0, 0, dc.State.Bitmap->Width, dc.State.Bitmap->Height};
}

const GdiRegion* GdiImageDevice::Visible(const GdiDC& dc) const {
    // Only an external target with a visible region reports one; otherwise nullptr.
    return FExternal && FTarget.Visible ? &*FTarget.Visible : nullptr;
}

int GdiImageDevice::Caps(const GdiDC& dc, int index) const {
    int width = 0, height = 0;
    if (FExternal) {
        width = FTarget.Bounds.right - FTarget.Bounds.left;
        height = FTarget.Bounds.bottom - FTarget.Bounds.top;
    } else if (dc.State.Bitmap) {
        width = dc.State.Bitmap->Width;
        height = dc.State.Bitmap->Height;
    }
    // Millimetres at 96 pixels per inch, rounded: 960 pixels give 254 mm.
    auto mm = [](int pixels) { return int(std::lround(pixels * 25.4 / 96)); };
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZSIZE:
        return mm(width);
    case VERTSIZE:
        return mm(height);
    case HORZRES:
    case DESKTOPHORZRES:
        return width;
    case VERTRES:
    case DESKTOPVERTRES:
        return height;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
        return -1;
    case CURVECAPS:
        return CC_CIRCLES | CC_PIE | CC_CHORD | CC_ELLIPSES | CC_WIDE | CC_STYLED | CC_WIDESTYLED |
               CC_INTERIORS | CC_ROUNDRECT;
    case LINECAPS:
        return LC_POLYLINE | LC_MARKER | LC_POLYMARKER | LC_WIDE | LC_STYLED | LC_WIDESTYLED | LC_INTERIORS;
    case POLYGONALCAPS:
        return PC_POLYGON | PC_RECTANGLE | PC_WINDPOLYGON | PC_SCANLINE | PC_WIDE | PC_STYLED |
               PC_WIDESTYLED | PC_INTERIORS;
    case CLIPCAPS:
        return CP_RECTANGLE;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_STRETCHBLT;
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case COLORRES:
        return 24;
    default:
        return 0;
    }
}

// ---- Lines and polygons --------------------------------------------------------------------------

BOOL GdiImageDevice::Polyline(GdiDC& dc, const POINT* points, int count) {
    Frame f;
    if (!OpenFrame(*this, dc, f)) return FALSE;
    // Every point is checked before anything is drawn, so a point out of range fails the whole
    // call.
    std::vector<POINT> pts = DevicePoints(dc, points, std::size_t(count));
    for (const POINT& p : pts)
        if (!GdiCoordOk(p.x) || !GdiCoordOk(p.y)) return FALSE;
    Pen pen = RealizePen(dc, f);
    if (pen.Null || f.Clip.IsEmpty()) return TRUE;
    // Thin pens are painted along the points directly; wide pens are gathered into one set first,
    // so pixels where segments overlap are painted once.
    if (!pen.Geometric) {
        PaintThin(f, pen, pts, false);
        return TRUE;
    }
    GdiRegionBuilder out;
    CollectWide(f, pen, ToDoubles(pts), false, out);
    PaintSet(f, out.Build(), pen.Paint, pen.Rop);
    return TRUE;
}

BOOL GdiImageDevice::PolyPolygon(GdiDC& dc, const POINT* points, const INT* counts, int polygons) {
    Frame f;
    if (!OpenFrame(*this, dc, f)) return FALSE;
    std::vector<std::vector<POINT>> polys;
    std::size_t at = 0;
    for (int i = 0; i < polygons; ++i) {
        // Counts are consumed in order, each polygon starting where the previous one ended in the
        // points array.
        polys.push_back(DevicePoints(dc, points + at, std::size_t(counts[i])));
        at += std::size_t(counts[i]);
        for (const POINT& p : polys.back())
            if (!GdiCoordOk(p.x) || !GdiCoordOk(p.y)) return FALSE;
    }
    if (f.Clip.IsEmpty()) return TRUE;
    Pen pen = RealizePen(dc, f);
    std::vector<std::vector<GdiPointD>> plane;
    for (const auto& poly : polys)
        plane.push_back(ToDoubles(poly));
    GdiRegionBuilder fillOut, penOut;
    // Polygons are filled under the winding rule when the context's fill mode is WINDING,
    // otherwise alternate.
    GdiFillPolygons(FillPolygonsFor(plane, !pen.Null), dc.State.PolyFillMode == WINDING, f.Box, fillOut);
    if (!pen.Null) {
        for (std::size_t i = 0; i < polys.size(); ++i) {
            if (pen.Geometric)
                CollectWide(f, pen, plane[i], true, penOut);
            else
                CollectThin(f, pen, polys[i], true, penOut);
        }
    }
    GdiRegion penSet = penOut.Build();
    // With a thin pen the fill leaves out every pen pixel, opaque gaps included, and then each
    // outline is painted pixel by pixel so its dash pattern applies.
    if (!pen.Null && !pen.Geometric) {
        PaintFigure(dc, f, fillOut.Build(), Pen{}, penSet);
        for (const auto& poly : polys)
            PaintThin(f, pen, poly, true);
        return TRUE;
    }
    PaintFigure(dc, f, fillOut.Build(), pen, penSet);
    return TRUE;
}

BOOL GdiImageDevice::Rectangle(GdiDC& dc, const RECT& logicalBox) {
    Frame f;
    if (!OpenFrame(*this, dc, f)) return FALSE;
    RECT b = DeviceBox(dc, logicalBox);
    if (!BoxOk(b)) return FALSE;
    if (f.Clip.IsEmpty() || b.left == b.right || b.top == b.bottom) return TRUE;
    Pen pen = RealizePen(dc, f);
    if (pen.Null) {
        // Without a pen the fill covers the box less its right column and bottom row: {0, 0, 4, 3}
        // fills columns 0 to 2 and rows 0 to 1.
        PaintFigure(dc, f, GdiRegion(b.left, b.top, b.right - 1, b.bottom - 1), pen, GdiRegion());
        return TRUE;
    }
    if (!pen.Geometric) {
        // A box at most two pixels wide or tall has no interior inside a one-pixel frame, so the
        // whole box is painted solid with the pen.
        if (b.right - b.left <= 2 || b.bottom - b.top <= 2) {
            // Nothing inside the frame: the pen covers the whole box.
            Pen solid = pen;
            solid.Dashes.clear();
            PaintFigure(dc, f, GdiRegion(), solid, GdiRegion(b));
            return TRUE;
        }
        // The outline runs through the box's outer pixels, and the fill covers the pixels inside
        // it.
        std::vector<POINT> corners{
            {b.left, b.top}, {b.right - 1, b.top}, {b.right - 1, b.bottom - 1}, {b.left, b.bottom - 1}};
        GdiRegionBuilder penOut;
        CollectThin(f, pen, corners, true, penOut);
        PaintFigure(dc, f, GdiRegion(b.left + 1, b.top + 1, b.right - 1, b.bottom - 1), Pen{},
                    penOut.Build());
        PaintThin(f, pen, corners, true);
        return TRUE;
    }
    // An inside-frame pen's path is moved inward by half its extra width; when that crosses over,
    // both sides collapse to the middle. A box from 0 to 3 with width 5 gives l = 2 and r = 0, so
    // both become 1.
    double in = pen.InsideFrame ? (pen.Width - 1) / 2 : 0;
    double l = b.left + in, t = b.top + in, r = b.right - 1 - in, bt = b.bottom - 1 - in;
    if (l > r) l = r = (b.left + b.right - 1) / 2.0;
    if (t > bt) t = bt = (b.top + b.bottom - 1) / 2.0;
    GdiRegionBuilder penOut;
    CollectWide(f, pen, {{l, t}, {r, t}, {r, bt}, {l, bt}}, true, penOut);
    // The whole box is offered as fill; PaintFigure removes the stroke's pixels from it.
    PaintFigure(dc, f, GdiRegion(b), pen, penOut.Build());
    return TRUE;
}

BOOL GdiImageDevice::RoundRect(GdiDC& dc, const RECT& box, int width, int height) {
    // Corner ellipse sizes are taken as magnitudes, so their signs do not matter.
    return DrawBoxFigure(*this, dc, box, Figure::RoundRect, std::abs(width), std::abs(height), {}, {});
}

BOOL GdiImageDevice::Ellipse(GdiDC& dc, const RECT& box) {
    return DrawBoxFigure(*this, dc, box, Figure::Ellipse, 0, 0, {}, {});
}

BOOL GdiImageDevice::ArcFigure(GdiDC& dc, GdiArcKind kind, const RECT& box, POINT start, POINT end) {
    Figure figure = kind == GdiArcKind::Arc     ? Figure::Arc
                    : kind == GdiArcKind::Chord ? Figure::Chord
                                                : Figure::Pie;
    return DrawBoxFigure(*this, dc, box, figure, 0, 0, start, end);
}

// ---- Regions, pixels, paths ----------------------------------------------------------------------

BOOL GdiImageDevice::PaintRegion(GdiDC& dc, const GdiRegion& region, const GdiBrush* brush, DWORD rop) {
    Frame f;
    if (!OpenFrame(*this, dc, f)) return FALSE;
    // Only the part that can show is moved to the device (far-off coordinates stay out).
    POINT offset = dc.Offset();
    RECT box = f.Box;
    GdiRegion set = GdiRegion::Combine(
        region, GdiRegion(box.left - offset.x, box.top - offset.y, box.right - offset.x, box.bottom - offset.y),
        RGN_AND);
    // A move that cannot be represented fails the call.
    if (!set.Offset(offset.x, offset.y)) return FALSE;
    std::uint8_t index = GdiRopIndex(rop);
    GdiPaint paint;
    // A brush is needed only when the raster operation reads the pattern; other operations paint
    // with an empty paint.
    if (GdiRopUsesPattern(index)) {
        if (!brush) return FALSE;
        paint = GdiBrushPaint(dc, *brush, f.Surface.Mono, f.Phase(dc));
    }
    PaintSet(f, std::move(set), paint, index);
    return TRUE;
}

COLORREF GdiImageDevice::SetPixel(GdiDC& dc, POINT point, COLORREF color) {
    Frame f;
    if (!OpenFrame(*this, dc, f)) return CLR_INVALID;
    POINT p = dc.ToDevice(point);
    if (!f.Visible(p.x, p.y)) return CLR_INVALID;
    GdiPixel pixel = GdiDevicePixel(color, f.Surface.Mono);
    // The pixel is written directly, with no raster operation; the return value is the colour
    // actually stored, which on a monochrome surface can differ from the one asked for.
    f.At(p.x, p.y) = pixel;
    return GdiPixelToColor(pixel);
}

COLORREF GdiImageDevice::GetPixel(GdiDC& dc, POINT point) {
    Frame f;
    if (!OpenFrame(*this, dc, f)) return CLR_INVALID;
    POINT p = dc.ToDevice(point);
    if (!f.Visible(p.x, p.y)) return CLR_INVALID;
    // Only the low 24 bits are turned into the returned colour.
    return GdiPixelToColor(f.At(p.x, p.y) & 0x00FFFFFF);
}

BOOL GdiImageDevice::DrawPath(GdiDC& dc, const GdiPath& path, bool fill, bool stroke) {
    Frame f;
    if (!OpenFrame(*this, dc, f)) return FALSE;
    if (f.Clip.IsEmpty()) return TRUE;
    Pen pen = stroke ? RealizePen(dc, f) : Pen{};
    GdiRegionBuilder fillOut, penOut;
    if (fill) {
        std::vector<std::vector<GdiPointD>> polys;
        for (const GdiPathFigure& figure : path.Figures)
            polys.push_back(figure.Points);
        GdiFillPolygons(FillPolygonsFor(polys, !pen.Null), dc.State.PolyFillMode == WINDING, f.Box, fillOut);
    }
    std::vector<std::pair<std::vector<POINT>, bool>> thin;
    if (!pen.Null) {
        for (const GdiPathFigure& figure : path.Figures) {
            if (pen.Geometric) {
                CollectWide(f, pen, figure.Points, figure.Closed, penOut);
                continue;
            }
            std::vector<POINT> pts;
            for (const GdiPointD& p : figure.Points) {
                // Thin pens draw through the nearest pixel of each point, and repeated pixels in a
                // row are dropped.
                POINT q{LONG(std::floor(p.x + 0.5)), LONG(std::floor(p.y + 0.5))};
                if (pts.empty() || pts.back().x != q.x || pts.back().y != q.y) pts.push_back(q);
            }
            CollectThin(f, pen, pts, figure.Closed, penOut);
            thin.emplace_back(std::move(pts), figure.Closed);
        }
    }
    GdiRegion penSet = penOut.Build();
    GdiRegion fillSet = fillOut.Build();
    // A fill without a selected brush is emptied, leaving only the pen.
    if (fill && !dc.State.Brush) fillSet.Clear();
    if (!pen.Null && !pen.Geometric) {
        PaintFigure(dc, f, std::move(fillSet), Pen{}, penSet);
        for (const auto& figure : thin)
            PaintThin(f, pen, figure.first, figure.second);
        return TRUE;
    }
    PaintFigure(dc, f, std::move(fillSet), pen, penSet);
    return TRUE;
}

// ---- Blits -----------------------------------------------------------------------------------------

namespace {

// One axis of a blit: for each destination pixel, the source pixels it takes.
struct AxisMap {
    // For negative sizes this is the lowest destination pixel, so the range always runs upward.
    long long DstStart = 0;          // first destination pixel (device)
    long long Length = 0;            // destination pixels
    std::vector<long long> From, To; // source range [From, To) per destination pixel (device)
};

// dst/width as the call gives them (a negative size runs the other way); the source range
// likewise. shrinkCombine: with fewer destination than source pixels, each destination
// pixel takes all the source pixels it covers (else the one under its centre).
AxisMap MapAxis(long long dst, long long width, long long src, long long srcWidth, bool shrinkCombine) {
    AxisMap m;
    long long w = std::llabs(width), sw = std::llabs(srcWidth);
    // A negative size counts back from dst: dst 10 with width -3 covers pixels 8, 9 and 10.
    m.DstStart = width < 0 ? dst + width + 1 : dst;
    m.Length = w;
    long long srcStart = srcWidth < 0 ? src + srcWidth + 1 : src;
    bool mirror = (width < 0) != (srcWidth < 0);
    m.From.resize(std::size_t(w));
    m.To.resize(std::size_t(w));
    for (long long i = 0; i < w; ++i) {
        long long a, b;
        // When shrinking with combining, destination pixel i takes source pixels [i*sw/w,
        // (i+1)*sw/w): with sw 4 and w 2, pixel 0 takes [0, 2) and pixel 1 takes [2, 4).
        if (shrinkCombine && sw > w) {
            a = i * sw / w;
            b = (i + 1) * sw / w;
        } else {
            // Otherwise it takes the source pixel under its centre: with sw 4 and w 2, pixels 1
            // and 3.
            a = ((2 * i + 1) * sw) / (2 * w);
            b = a + 1;
        }
        if (mirror) {
            // Opposite signs on the two sizes mirror the range within the source, so [1, 2)
            // becomes [2, 3) when sw is 4.
            long long ma = sw - b, mb = sw - a;
            a = ma;
            b = mb;
        }
        m.From[std::size_t(i)] = srcStart + a;
        m.To[std::size_t(i)] = srcStart + b;
    }
    return m;
}

} // namespace

BOOL GdiImageDevice::Blt(GdiDC& dc, const GdiBltRequest& request) {
    Frame f;
    if (!OpenFrame(*this, dc, f)) return FALSE;
    std::uint8_t fore = GdiRopIndex(request.Rop);
    // The second raster operation applies only where a mask is given; without one both are the
    // same.
    std::uint8_t back = request.Mask ? GdiRopIndex(request.BackRop) : fore;
    bool needSource = request.Transparent || GdiRopUsesSource(fore) || GdiRopUsesSource(back);
    bool needPattern = GdiRopUsesPattern(fore) || GdiRopUsesPattern(back);
    // A zero destination size draws nothing and succeeds.
    if (request.Width == 0 || request.Height == 0) return TRUE;

    POINT d0 = dc.ToDevice({request.X, request.Y});
    if (!GdiCoordOk(d0.x) || !GdiCoordOk(d0.y) || !GdiCoordOk((long long)d0.x + request.Width) ||
        !GdiCoordOk((long long)d0.y + request.Height))
        return FALSE;

    GdiSurface src;
    POINT srcOrigin{};
    POINT s0{};
    const GdiDC* srcDc = request.Src;
    if (needSource) {
        if (!srcDc || !srcDc->Device->SourcePixels(*srcDc, src, srcOrigin)) return FALSE;
        // A zero source size also draws nothing, but only after the source context has been
        // checked.
        if (request.SrcWidth == 0 || request.SrcHeight == 0) return TRUE;
        s0 = srcDc->ToDevice({request.SrcX, request.SrcY});
        if (!GdiCoordOk(s0.x) || !GdiCoordOk(s0.y) || !GdiCoordOk((long long)s0.x + request.SrcWidth) ||
            !GdiCoordOk((long long)s0.y + request.SrcHeight))
            return FALSE;
    }
    int mode = dc.State.StretchMode;
    // Combining several source pixels into one applies only in the BLACKONWHITE and WHITEONBLACK
    // stretch modes, and not for transparent blits.
    bool combine = needSource && !request.Transparent && (mode == BLACKONWHITE || mode == WHITEONBLACK);
    // Without a source the axes map with the destination sizes against a zero source position, and
    // the source ranges are never read.
    long long sw = needSource ? request.SrcWidth : request.Width,
              sh = needSource ? request.SrcHeight : request.Height;
    AxisMap mx = MapAxis(d0.x, request.Width, s0.x + srcOrigin.x, sw, combine);
    AxisMap my = MapAxis(d0.y, request.Height, s0.y + srcOrigin.y, sh, combine);

    GdiSurface mask;
    if (request.Mask) {
        mask = request.Mask->Surface();
        // The mask must be monochrome and cover the whole destination extent starting at MaskX,
        // MaskY; otherwise the call fails.
        if (!request.Mask->Mono || request.MaskX < 0 || request.MaskY < 0 ||
            (long long)request.MaskX + mx.Length > mask.Width ||
            (long long)request.MaskY + my.Length > mask.Height)
            return FALSE;
    }

    // Only destination pixels inside the clip are visited; an empty intersection succeeds with
    // nothing drawn.
    GdiRegion area((LONG)mx.DstStart, (LONG)my.DstStart, LONG(mx.DstStart + mx.Length),
                   LONG(my.DstStart + my.Length));
    area &= f.Clip;
    if (area.IsEmpty()) return TRUE;

    GdiPaint pattern;
    if (needPattern) {
        if (!dc.State.Brush) return FALSE;
        pattern = GdiBrushPaint(dc, *dc.State.Brush, f.Surface.Mono, f.Phase(dc));
        // A brush whose paint is None leaves the destination untouched.
        if (pattern.None) return TRUE;
    }

    // A blit within one surface reads the source as it was before the call.
    std::vector<GdiPixel> copy;
    // When source and destination share one surface, the source is read from a copy, so
    // overlapping areas do not read pixels this call has already written.
    if (needSource && src.Bits == f.Surface.Bits) {
        copy.resize(std::size_t(src.Width) * std::size_t(src.Height));
        for (int y = 0; y < src.Height; ++y)
            std::memcpy(&copy[std::size_t(y) * src.Width], src.Row(y), std::size_t(src.Width) * 4);
        src.Bits = reinterpret_cast<std::uint8_t*>(copy.data());
        src.Stride = std::ptrdiff_t(src.Width) * 4;
    }

    // Colour conversions between monochrome and colour.
    bool toColor = needSource && src.Mono && !f.Surface.Mono;
    bool toMono = needSource && !src.Mono && f.Surface.Mono;
    GdiPixel textPixel = GdiColorToPixel(GdiResolveColor(dc.State.TextColor));
    GdiPixel backPixel = GdiColorToPixel(GdiResolveColor(dc.State.BkColor));
    GdiPixel srcBack = srcDc ? GdiColorToPixel(GdiResolveColor(srcDc->State.BkColor)) : 0;
    GdiPixel transparent = GdiColorToPixel(GdiResolveColor(request.TransparentColor));

    // A plain copy of colour pixels, not stretched sideways: whole rows are copied as they are.
    const bool rowCopy = needSource && fore == 0xCC && !request.Mask && !request.Transparent && !toColor &&
                         !toMono && !f.Surface.Mono && request.Width > 0 && request.SrcWidth == request.Width;

    for (const RECT& r : area.Rects()) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            std::size_t iy = std::size_t(y - my.DstStart);
            long long sy0 = my.From[iy], sy1 = my.To[iy];
            if (needSource) {
                // Source rows are clipped to the source surface; destination rows whose source
                // lies wholly outside it are left untouched.
                sy0 = std::max<long long>(sy0, 0);
                sy1 = std::min<long long>(sy1, src.Height);
                if (sy0 >= sy1) continue;
            }
            // The span copy is skipped when rows must be combined, and taken only when the whole
            // span lies within the source width; otherwise the pixel loop handles it.
            if (rowCopy && !(combine && sy1 - sy0 > 1)) {
                const long long sx0 = mx.From[std::size_t(r.left - mx.DstStart)];
                const long long count = r.right - r.left;
                if (sx0 >= 0 && sx0 + count <= src.Width) {
                    std::memcpy(&f.At(r.left, y), &src.Row(int(sy0))[sx0], std::size_t(count) * sizeof(GdiPixel));
                    continue;
                }
            }
            for (LONG x = r.left; x < r.right; ++x) {
                std::size_t ix = std::size_t(x - mx.DstStart);
                GdiPixel s = 0;
                if (needSource) {
                    long long sx0 = std::max<long long>(mx.From[ix], 0),
                              sx1 = std::min<long long>(mx.To[ix], src.Width);
                    if (sx0 >= sx1) continue;
                    s = src.Row(int(sy0))[sx0];
                    // The first pixel is folded in again along with the rest; AND and OR give the
                    // same result for a repeated value.
                    if (combine && (sx1 - sx0 > 1 || sy1 - sy0 > 1)) {
                        for (long long sy = sy0; sy < sy1; ++sy)
                            for (long long sx = sx0; sx < sx1; ++sx) {
                                GdiPixel v = src.Row(int(sy))[sx];
                                s = mode == BLACKONWHITE ? (s & v) : (s | v);
                            }
                    }
                    // Transparency is tested on the source colour before any monochrome
                    // conversion.
                    if (request.Transparent && (s & 0x00FFFFFF) == transparent) continue;
                    if (toColor)
                        s = (s & 0x00FFFFFF) ? backPixel : textPixel;
                    else if (toMono)
                        s = (s & 0x00FFFFFF) == srcBack ? 0x00FFFFFF : 0;
                }
                std::uint8_t rop = fore;
                if (request.Mask) {
                    GdiPixel m =
                        mask.Row(int(request.MaskY + (y - my.DstStart)))[request.MaskX + (x - mx.DstStart)];
                    // A nonzero mask pixel selects the foreground raster operation and a zero one
                    // the background operation.
                    rop = (m & 0x00FFFFFF) ? fore : back;
                }
                GdiPixel p = 0;
                // Where the pattern yields no pixel for this position, the destination is left as
                // it is.
                if (GdiRopUsesPattern(rop) && !pattern.At(x + f.Origin.x, y + f.Origin.y, p)) continue;
                GdiPixel& dst = f.At(x, y);
                dst = GdiCompose(rop, p, s, dst);
                // On a monochrome surface the top byte is cleared after composing, keeping only
                // the 24 colour bits.
                if (f.Surface.Mono) dst &= 0x00FFFFFF;
            }
        }
    }
    return TRUE;
}
