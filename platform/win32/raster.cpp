// Rasterisation: lines with the platform's pixel rules (end point excluded, dash patterns, wide
// pens), rectangles, ellipses, rectangle fills, single pixels, block transfers and polygon regions.
// Every coordinate is taken as 64-bit and every write is clipped to the canvas, so no value of the
// 32-bit range overflows, hangs or writes outside the surface.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/win32/internal.h"

using namespace tamvero_win32;

namespace {

// ----- exact 128-bit helpers for lines and polygon edges that span the whole 32-bit range -------

struct Wide {
    uint64_t high;
    uint64_t low;
};

Wide multiplyWide(uint64_t a, uint64_t b) {
    const uint64_t aLow = a & 0xffffffffu;
    const uint64_t aHigh = a >> 32;
    const uint64_t bLow = b & 0xffffffffu;
    const uint64_t bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow;
    const uint64_t lowHigh = aLow * bHigh;
    const uint64_t highLow = aHigh * bLow;
    const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffffu) + (highLow & 0xffffffffu);
    return Wide{aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
                (lowLow & 0xffffffffu) | (middle << 32)};
}

Wide addWide(Wide a, uint64_t b) {
    const uint64_t low = a.low + b;
    return Wide{a.high + (low < a.low ? 1u : 0u), low};
}

// Quotient and remainder of n / divisor for a divisor below 2^62 and a quotient below 2^64.
void divideWide(Wide n, uint64_t divisor, uint64_t& quotient, uint64_t& remainder) {
    if (n.high == 0) {
        quotient = n.low / divisor;
        remainder = n.low % divisor;
        return;
    }
    quotient = 0;
    remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const uint64_t next = bit >= 64 ? (n.high >> (bit - 64)) & 1u : (n.low >> bit) & 1u;
        remainder = (remainder << 1) | next;
        if (remainder >= divisor) {
            remainder -= divisor;
            if (bit < 64) {
                quotient |= uint64_t{1} << bit;
            }
        }
    }
}

// ceil(numerator * factor / divisor) for |numerator|, |factor| < 2^33 and divisor > 0.
int64_t ceilMulDiv(int64_t numerator, int64_t factor, int64_t divisor) {
    const bool negative = (numerator < 0) != (factor < 0);
    const uint64_t a = static_cast<uint64_t>(numerator < 0 ? -numerator : numerator);
    const uint64_t b = static_cast<uint64_t>(factor < 0 ? -factor : factor);
    uint64_t quotient = 0;
    uint64_t remainder = 0;
    if (a < (uint64_t{1} << 31) && b < (uint64_t{1} << 31)) {
        quotient = a * b / static_cast<uint64_t>(divisor);
        remainder = a * b % static_cast<uint64_t>(divisor);
    } else {
        divideWide(multiplyWide(a, b), static_cast<uint64_t>(divisor), quotient, remainder);
    }
    const auto q = static_cast<int64_t>(quotient);
    return negative ? -q : q + (remainder != 0 ? 1 : 0);
}

// ----- lines ---------------------------------------------------------------------------------------

// Steps [first, last) of the run start + sign * i, 0 <= i < length, that lie in [low, high).
void clipSteps(int64_t start, int sign, int64_t length, int64_t low, int64_t high, int64_t& first,
               int64_t& last) {
    first = 0;
    last = length;
    if (sign > 0) {
        first = std::max(first, low - start);
        last = std::min(last, high - start);
    } else {
        first = std::max(first, start - high + 1);
        last = std::min(last, start - low + 1);
    }
}

// Visits the pixels of the line from (x0, y0) up to, not including, (x1, y1) whose coordinates lie
// in [left, right) x [top, bottom): visit(x, y, step) with step the pixel's index along the line.
// Minor coordinates follow the nearest-pixel rule with halves rounded away from the start.
template <class Visit>
void walkLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t left, int64_t top,
              int64_t right, int64_t bottom, Visit visit) {
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    if (adx == 0 && ady == 0) {
        return;
    }
    const bool xMajor = adx >= ady;
    const int64_t major = xMajor ? adx : ady;
    const int64_t minor = xMajor ? ady : adx;
    const int64_t majorStart = xMajor ? x0 : y0;
    const int64_t minorStart = xMajor ? y0 : x0;
    const int majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t majorLow = xMajor ? left : top;
    const int64_t majorHigh = xMajor ? right : bottom;
    int64_t first = 0;
    int64_t last = 0;
    clipSteps(majorStart, majorSign, major, majorLow, majorHigh, first, last);
    if (first >= last) {
        return;
    }
    // Minor offset q and remainder r of (2 i minor + major) / (2 major) at the first step, exactly.
    const int64_t twiceMajor = 2 * major;
    uint64_t q = 0;
    uint64_t r = 0;
    divideWide(addWide(multiplyWide(static_cast<uint64_t>(first), static_cast<uint64_t>(2 * minor)),
                       static_cast<uint64_t>(major)),
               static_cast<uint64_t>(twiceMajor), q, r);
    auto offset = static_cast<int64_t>(q);
    auto rest = static_cast<int64_t>(r);
    for (int64_t i = first; i < last; ++i) {
        const int64_t majorCoordinate = majorStart + majorSign * i;
        const int64_t minorCoordinate = minorStart + minorSign * offset;
        if (xMajor) {
            visit(majorCoordinate, minorCoordinate, i);
        } else {
            visit(minorCoordinate, majorCoordinate, i);
        }
        rest += 2 * minor;
        if (rest >= twiceMajor) {
            rest -= twiceMajor;
            ++offset;
        }
    }
}

// Dash patterns in pixels, alternating on and off runs, starting with on.
struct Pattern {
    int runs[6];
    int count;
    int length;
};

const Pattern* patternOf(const Pen& pen) {
    static const Pattern alternate{{1, 1}, 2, 2};
    static const Pattern dash{{18, 6}, 2, 24};
    static const Pattern dot{{3, 3}, 2, 6};
    static const Pattern dashDot{{9, 6, 3, 6}, 4, 24};
    static const Pattern dashDotDot{{9, 3, 3, 3, 3, 3}, 6, 24};
    switch (pen.style) {
    case PS_DASH: return &dash;
    case PS_DOT:
        // The extended cosmetic dotted pen sets every other pixel.
        return pen.extended && pen.cosmetic ? &alternate : &dot;
    case PS_DASHDOT: return &dashDot;
    case PS_DASHDOTDOT: return &dashDotDot;
    case PS_ALTERNATE: return &alternate;
    default: return nullptr;
    }
}

// Position in a dash pattern, moved one pixel at a time.
class PatternCursor {
public:
    explicit PatternCursor(const Pattern& pattern) : pattern_(pattern) {}

    void seek(uint64_t step) {
        int position = static_cast<int>(step % static_cast<uint64_t>(pattern_.length));
        run_ = 0;
        while (position >= pattern_.runs[run_]) {
            position -= pattern_.runs[run_];
            ++run_;
        }
        left_ = pattern_.runs[run_] - position;
    }
    bool on() const { return run_ % 2 == 0; }
    void advance() {
        if (--left_ == 0) {
            run_ = run_ + 1 == pattern_.count ? 0 : run_ + 1;
            left_ = pattern_.runs[run_];
        }
    }

private:
    const Pattern& pattern_;
    int run_ = 0;
    int left_ = 0;  // pixels left in the current run
};

// Draws one segment with the DC's pen; the dash pattern continues from dc->styleStep.
void drawSegment(DeviceContext* dc, const Canvas& canvas, int64_t x0, int64_t y0, int64_t x1,
                 int64_t y1) {
    const Pen* pen = dc->pen;
    if (pen == nullptr || pen->style == PS_NULL || canvas.empty()) {
        return;
    }
    const int64_t length = std::max(x1 > x0 ? x1 - x0 : x0 - x1, y1 > y0 ? y1 - y0 : y0 - y1);
    const Pattern* pattern = patternOf(*pen);
    const uint64_t startStep = dc->styleStep;
    const COLORREF colour = pen->colour;
    const COLORREF gapColour = dc->backgroundColour;
    const bool fillGaps = dc->backgroundMode == OPAQUE;
    if (pen->width <= 1 && (x0 == x1) != (y0 == y1)) {
        // A horizontal or vertical line, the pixels walkLine would give, along a row or a column.
        const bool horizontal = y0 == y1;
        const int64_t fixed = horizontal ? y0 : x0;
        const bool fixedInside = horizontal ? fixed >= canvas.clipTop && fixed < canvas.clipBottom
                                            : fixed >= canvas.clipLeft && fixed < canvas.clipRight;
        const int64_t start = horizontal ? x0 : y0;
        const int sign = (horizontal ? x1 : y1) < start ? -1 : 1;
        int64_t first = 0;
        int64_t last = 0;
        clipSteps(start, sign, length, horizontal ? canvas.clipLeft : canvas.clipTop,
                  horizontal ? canvas.clipRight : canvas.clipBottom, first, last);
        if (fixedInside && first < last) {
            const int64_t from = start + sign * first;
            COLORREF* pixel = horizontal ? &canvas.at(from, fixed) : &canvas.at(fixed, from);
            const ptrdiff_t advance =
                sign * (horizontal ? ptrdiff_t{1} : static_cast<ptrdiff_t>(canvas.stride));
            if (pattern == nullptr) {
                for (int64_t i = first; i < last; ++i, pixel += advance) {
                    *pixel = colour;
                }
            } else {
                PatternCursor cursor(*pattern);
                cursor.seek(startStep + static_cast<uint64_t>(first));
                for (int64_t i = first; i < last; ++i, pixel += advance) {
                    if (cursor.on()) {
                        *pixel = colour;
                    } else if (fillGaps) {
                        *pixel = gapColour;
                    }
                    cursor.advance();
                }
            }
        }
    } else if (pen->width <= 1) {
        if (pattern == nullptr) {
            walkLine(x0, y0, x1, y1, canvas.clipLeft, canvas.clipTop, canvas.clipRight,
                     canvas.clipBottom,
                     [&](int64_t x, int64_t y, int64_t) { canvas.plot(x, y, colour); });
        } else {
            // Steps come one by one from the first pixel inside the clip.
            PatternCursor cursor(*pattern);
            bool first = true;
            walkLine(x0, y0, x1, y1, canvas.clipLeft, canvas.clipTop, canvas.clipRight,
                     canvas.clipBottom, [&](int64_t x, int64_t y, int64_t step) {
                         if (first) {
                             cursor.seek(startStep + static_cast<uint64_t>(step));
                             first = false;
                         }
                         if (cursor.on()) {
                             canvas.plot(x, y, colour);
                         } else if (fillGaps) {
                             canvas.plot(x, y, gapColour);
                         }
                         cursor.advance();
                     });
        }
    } else {
        // A wide pen stamps a square of its width centred on every pixel of the thin line.
        const int64_t before = (pen->width - 1) / 2;
        const int64_t after = pen->width - 1 - before;
        walkLine(x0, y0, x1, y1, canvas.clipLeft - after, canvas.clipTop - after,
                 canvas.clipRight + before, canvas.clipBottom + before,
                 [&](int64_t x, int64_t y, int64_t) {
                     for (int64_t row = y - before; row <= y + after; ++row) {
                         canvas.span(row, x - before, x + after + 1, colour);
                     }
                 });
    }
    dc->styleStep = startStep + static_cast<uint64_t>(length);
}

DeviceContext* findDC(HDC dc) { return findObjectOf<DeviceContext>(dc, ObjectKind::DeviceContext); }

struct Box {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

// Rectangle and Ellipse take their corners in either order.
Box orderedBox(int left, int top, int right, int bottom) {
    return Box{std::min(left, right), std::min(top, bottom), std::max(left, right),
               std::max(top, bottom)};
}

// A brush handle, or a system colour given as COLOR_* + 1; false for a null brush.
bool brushColour(HBRUSH handle, COLORREF& colour) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (value > 0 && value <= 31) {
        colour =
            static_cast<int>(value) - 1 == COLOR_WINDOW ? RGB(255, 255, 255) : RGB(240, 240, 240);
        return true;
    }
    auto* brush = findObjectOf<Brush>(handle, ObjectKind::Brush);
    if (brush == nullptr || brush->style == BS_NULL) {
        return false;
    }
    colour = brush->colour;
    return true;
}

void fillBox(const Canvas& canvas, int64_t left, int64_t top, int64_t right, int64_t bottom,
             COLORREF colour) {
    top = std::max(top, canvas.clipTop);
    bottom = std::min(bottom, canvas.clipBottom);
    for (int64_t y = top; y < bottom; ++y) {
        canvas.span(y, left, right, colour);
    }
}

// ----- polygon regions -----------------------------------------------------------------------------

struct Crossing {
    int64_t x;  // first pixel column at or right of the edge
    int direction;
};

// The polygon's edges for a scan of rows in increasing order: each row's crossings come from the
// edges that span it only, listed in polygon order, so that crossings in one column reach the
// sort in the same order whichever rows were scanned before.
class EdgeScan {
public:
    explicit EdgeScan(const Region& region) {
        const size_t n = region.points.size();
        edges_.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const POINT& a = region.points[i];
            const POINT& b = region.points[(i + 1) % n];
            if (a.y != b.y) {
                edges_.push_back(Edge(a.y < b.y ? a : b, a.y < b.y ? b : a, a.y < b.y ? 1 : -1, i));
            }
        }
        std::sort(edges_.begin(), edges_.end(),
                  [](const Edge& l, const Edge& r) { return l.upper.y < r.upper.y; });
        active_.reserve(edges_.size());
        merged_.reserve(edges_.size());
    }

    // Crossings of row y; y must not be below the row of the previous call.
    void crossings(int64_t y, std::vector<Crossing>& out) {
        auto ended = [y](const Edge* edge) { return edge->lower.y <= y; };
        active_.erase(std::remove_if(active_.begin(), active_.end(), ended), active_.end());
        const size_t kept = active_.size();
        for (; next_ < edges_.size() && edges_[next_].upper.y <= y; ++next_) {
            if (edges_[next_].lower.y > y) {
                active_.push_back(&edges_[next_]);
            }
        }
        if (active_.size() > kept) {
            auto byOrder = [](const Edge* l, const Edge* r) { return l->order < r->order; };
            const auto added = active_.begin() + static_cast<ptrdiff_t>(kept);
            std::sort(added, active_.end(), byOrder);
            merged_.clear();
            std::merge(active_.begin(), added, added, active_.end(), std::back_inserter(merged_),
                       byOrder);
            active_.swap(merged_);
        }
        out.clear();
        for (Edge* edge : active_) {
            out.push_back(Crossing{edge->columnAt(y), edge->direction});
        }
    }

private:
    // An edge from upper to lower (upper.y < lower.y) and where it crosses the row last asked.
    struct Edge {
        Edge(const POINT& from, const POINT& to, int edgeDirection, size_t index)
            : upper(from),
              lower(to),
              direction(edgeDirection),
              order(index),
              height(static_cast<int64_t>(to.y) - from.y),
              run(static_cast<int64_t>(to.x) - from.x) {
            // run = stepWhole * height + stepRest with 0 <= stepRest < height.
            stepWhole = run / height;
            stepRest = run % height;
            if (stepRest < 0) {
                stepRest += height;
                --stepWhole;
            }
        }

        // First pixel column at or right of the edge on row y (upper.y <= y < lower.y): upper.x +
        // ceil((y - upper.y) run / height), stepped exactly from the row before when that was the
        // last row asked.
        int64_t columnAt(int64_t y) {
            if (y == row + 1) {
                column += stepWhole;
                rest -= stepRest;
                if (rest < 0) {
                    rest += height;
                    ++column;
                }
            } else {
                const int64_t offset = y - upper.y;
                const int64_t shift = ceilMulDiv(offset, run, height);
                column = upper.x + shift;
                // shift * height - offset * run lies in [0, height), so it comes out exact modulo 2^64.
                rest = static_cast<int64_t>(
                    static_cast<uint64_t>(shift) * static_cast<uint64_t>(height) -
                    static_cast<uint64_t>(offset) * static_cast<uint64_t>(run));
            }
            row = y;
            return column;
        }

        POINT upper;
        POINT lower;
        int direction;
        size_t order;  // index in the polygon
        int64_t height;
        int64_t run;
        int64_t stepWhole = 0;
        int64_t stepRest = 0;
        int64_t row = INT64_MIN;  // row of column; none yet
        int64_t column = 0;
        int64_t rest = 0;  // ceil's excess: (column - upper.x) height - (row - upper.y) run
    };
    std::vector<Edge> edges_;    // by upper row
    size_t next_ = 0;            // first edge not yet reached by the scan
    std::vector<Edge*> active_;  // edges spanning the current row, in polygon order
    std::vector<Edge*> merged_;  // room for merging the edges a row adds
};

// Spans of one row, left to right, as [left, right) pairs, from the row's crossings in polygon
// order. A pixel (x, y) belongs to a polygon when the point (x, y) lies inside it under the fill
// mode, with left and top edges inclusive and right and bottom edges exclusive: the polygon
// (L, T) .. (R, B) covers columns L to R - 1 and rows T to B - 1.
template <class Emit>
void crossingSpans(const Region& region, std::vector<Crossing>& crossings, Emit emit) {
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
    int winding = 0;
    bool inside = false;
    int64_t spanStart = 0;
    for (const Crossing& crossing : crossings) {
        winding += region.fillMode == WINDING ? crossing.direction : 1;
        const bool nowInside = region.fillMode == WINDING ? winding != 0 : (winding % 2) != 0;
        if (nowInside && !inside) {
            spanStart = crossing.x;
        } else if (!nowInside && inside && crossing.x > spanStart) {
            emit(spanStart, crossing.x);
        }
        inside = nowInside;
    }
}

// Spans of rows first to last - 1 of a region: emit(y, left, right).
template <class Emit>
void scanRegionRows(const Region& region, int64_t first, int64_t last, Emit emit) {
    if (region.points.empty()) {
        // A rectangle region: one span on each of its rows.
        if (region.complexity != NULLREGION) {
            const int64_t end = std::min<int64_t>(last, region.rect.bottom);
            for (int64_t y = std::max<int64_t>(first, region.rect.top); y < end; ++y) {
                emit(y, static_cast<int64_t>(region.rect.left),
                     static_cast<int64_t>(region.rect.right));
            }
        }
        return;
    }
    EdgeScan scan(region);
    std::vector<Crossing> crossings;
    for (int64_t y = first; y < last; ++y) {
        scan.crossings(y, crossings);
        crossingSpans(region, crossings, [&](int64_t l, int64_t r) { emit(y, l, r); });
    }
}

// Bounding box and kind of a polygon region. Tall polygons are measured on the rows where an edge
// starts or ends and their neighbours, where the extremes of straight edges lie.
void measureRegion(Region& region) {
    int64_t minY = INT64_MAX;
    int64_t maxY = INT64_MIN;
    for (const POINT& p : region.points) {
        minY = std::min<int64_t>(minY, p.y);
        maxY = std::max<int64_t>(maxY, p.y);
    }
    constexpr int64_t kFullScanRows = int64_t{1} << 16;
    const bool fullScan = maxY - minY <= kFullScanRows;
    int64_t left = INT64_MAX;
    int64_t top = INT64_MAX;
    int64_t right = INT64_MIN;
    int64_t bottom = INT64_MIN;
    bool rectangular = fullScan;
    int64_t firstLeft = 0;
    int64_t firstRight = 0;
    int64_t lastRow = 0;
    bool any = false;
    EdgeScan scan(region);
    std::vector<Crossing> crossings;
    // A full scan keeps the spans for filling, up to a bound on their memory.
    constexpr size_t kMostKeptSpans = size_t{1} << 16;
    region.spansKept = fullScan;
    region.spansTop = minY;
    region.rowStarts.clear();
    region.spans.clear();
    auto measureRow = [&](int64_t y) {
        int spans = 0;
        scan.crossings(y, crossings);
        if (region.spansKept) {
            region.rowStarts.push_back(static_cast<uint32_t>(region.spans.size()));
        }
        crossingSpans(region, crossings, [&](int64_t l, int64_t r) {
            if (region.spansKept) {
                if (region.spans.size() < kMostKeptSpans) {
                    // Crossings lie between an edge's end columns, so they fit a LONG.
                    region.spans.push_back({static_cast<LONG>(l), static_cast<LONG>(r)});
                } else {
                    region.spansKept = false;
                }
            }
            ++spans;
            left = std::min(left, l);
            right = std::max(right, r);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
            if (!any) {
                firstLeft = l;
                firstRight = r;
            } else if (l != firstLeft || r != firstRight || (spans == 1 && y != lastRow + 1)) {
                rectangular = false;
            }
            any = true;
        });
        if (spans > 1) {
            rectangular = false;
        }
        if (spans > 0) {
            lastRow = y;
        }
    };
    if (fullScan) {
        for (int64_t y = minY; y < maxY; ++y) {
            measureRow(y);
        }
        region.rowStarts.push_back(static_cast<uint32_t>(region.spans.size()));
        if (!region.spansKept) {
            region.rowStarts = {};
            region.spans = {};
        }
    } else {
        std::vector<int64_t> rows;
        for (const POINT& p : region.points) {
            for (int64_t y : {static_cast<int64_t>(p.y) - 1, static_cast<int64_t>(p.y),
                              static_cast<int64_t>(p.y) + 1}) {
                if (y >= minY && y < maxY) {
                    rows.push_back(y);
                }
            }
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (int64_t y : rows) {
            measureRow(y);
        }
    }
    if (!any) {
        region.box = RECT{0, 0, 0, 0};
        region.complexity = NULLREGION;
        return;
    }
    auto clamp32 = [](int64_t v) {
        return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    region.box = RECT{clamp32(left), clamp32(top), clamp32(right), clamp32(bottom)};
    region.complexity = rectangular ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

BOOL WINAPI MoveToEx(HDC handle, int x, int y, LPPOINT previous) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    if (previous != nullptr) {
        previous->x = static_cast<LONG>(dc->positionX);
        previous->y = static_cast<LONG>(dc->positionY);
    }
    dc->positionX = x;
    dc->positionY = y;
    dc->styleStep = 0;
    return TRUE;
}

BOOL WINAPI LineTo(HDC handle, int x, int y) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    drawSegment(dc, canvasOf(dc), dc->positionX, dc->positionY, x, y);
    dc->positionX = x;
    dc->positionY = y;
    return TRUE;
}

BOOL WINAPI Polyline(HDC handle, const POINT* points, int count) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr || points == nullptr || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Canvas canvas = canvasOf(dc);
    const uint64_t savedStep = dc->styleStep;
    dc->styleStep = 0;
    for (int i = 1; i < count; ++i) {
        drawSegment(dc, canvas, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    }
    dc->styleStep = savedStep;
    return TRUE;
}

BOOL WINAPI Rectangle(HDC handle, int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    auto [l, t, r, b] = orderedBox(left, top, right, bottom);
    const Canvas canvas = canvasOf(dc);
    COLORREF fill = 0;
    const bool hasFill = brushColour(reinterpret_cast<HBRUSH>(dc->brush), fill);
    const bool hasPen = dc->pen != nullptr && dc->pen->style != PS_NULL;
    if (!hasPen) {
        // With a null pen the filled rectangle is one pixel narrower and one pixel lower.
        if (hasFill) {
            fillBox(canvas, l, t, r - 1, b - 1, fill);
        }
        return TRUE;
    }
    if (r - l <= 0 || b - t <= 0) {
        return TRUE;
    }
    if (hasFill) {
        fillBox(canvas, l + 1, t + 1, r - 1, b - 1, fill);
    }
    const uint64_t savedStep = dc->styleStep;
    dc->styleStep = 0;
    drawSegment(dc, canvas, l, t, r - 1, t);
    drawSegment(dc, canvas, r - 1, t, r - 1, b - 1);
    drawSegment(dc, canvas, r - 1, b - 1, l, b - 1);
    drawSegment(dc, canvas, l, b - 1, l, t);
    dc->styleStep = savedStep;
    return TRUE;
}

BOOL WINAPI Ellipse(HDC handle, int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    auto [l, t, r, b] = orderedBox(left, top, right, bottom);
    const bool hasPen = dc->pen != nullptr && dc->pen->style != PS_NULL;
    if (!hasPen) {
        --r;
        --b;
    }
    if (r - l <= 0 || b - t <= 0) {
        return TRUE;
    }
    const Canvas canvas = canvasOf(dc);
    if (canvas.empty()) {
        return TRUE;
    }
    COLORREF fill = 0;
    const bool hasFill = brushColour(reinterpret_cast<HBRUSH>(dc->brush), fill);
    const COLORREF outline = hasPen ? dc->pen->colour : 0;
    const int outlineWidth = hasPen ? std::max(dc->pen->width, 1) : 0;
    // The ellipse inscribed in the box [l, r) x [t, b): pixel (x, y) is inside when its centre is.
    const double centreX = (static_cast<double>(l) + static_cast<double>(r)) / 2.0;
    const double centreY = (static_cast<double>(t) + static_cast<double>(b)) / 2.0;
    const double radiusX = (static_cast<double>(r) - static_cast<double>(l)) / 2.0;
    const double radiusY = (static_cast<double>(b) - static_cast<double>(t)) / 2.0;
    struct Span {
        int64_t first;
        int64_t last;  // inclusive; first > last when the row is empty
    };
    auto rowSpan = [&](int64_t y) {
        if (y < t || y >= b) {
            return Span{1, 0};
        }
        const double v = (static_cast<double>(y) + 0.5 - centreY) / radiusY;
        const double inside = 1.0 - v * v;
        if (inside < 0.0) {
            return Span{1, 0};
        }
        const double half = radiusX * std::sqrt(inside);
        const auto first = static_cast<int64_t>(std::ceil(centreX - half - 0.5));
        const auto last = static_cast<int64_t>(std::floor(centreX + half - 0.5));
        return Span{std::max(first, l), std::min(last, r - 1)};
    };
    const int64_t rowFirst = std::max(t, canvas.clipTop);
    const int64_t rowLast = std::min(b, canvas.clipBottom);
    for (int64_t y = rowFirst; y < rowLast; ++y) {
        const Span here = rowSpan(y);
        if (here.first > here.last) {
            continue;
        }
        if (!hasPen) {
            if (hasFill) {
                canvas.span(y, here.first, here.last + 1, fill);
            }
            continue;
        }
        // Outline pixels: within the pen width of a pixel outside the ellipse, row by row.
        int64_t innerFirst = here.first + outlineWidth;
        int64_t innerLast = here.last - outlineWidth;
        for (int k = 1; k <= outlineWidth; ++k) {
            for (int64_t neighbour : {y - k, y + k}) {
                const Span other = rowSpan(neighbour);
                if (other.first > other.last) {
                    innerFirst = here.last + 1;
                    innerLast = here.first - 1;
                } else {
                    innerFirst = std::max(innerFirst, other.first + 1);
                    innerLast = std::min(innerLast, other.last - 1);
                }
            }
        }
        if (innerFirst > innerLast) {
            canvas.span(y, here.first, here.last + 1, outline);
            continue;
        }
        canvas.span(y, here.first, innerFirst, outline);
        if (hasFill) {
            canvas.span(y, innerFirst, innerLast + 1, fill);
        }
        canvas.span(y, innerLast + 1, here.last + 1, outline);
    }
    return TRUE;
}

int WINAPI FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    COLORREF colour = 0;
    if (dc == nullptr || rect == nullptr) {
        return 0;
    }
    if (!brushColour(brush, colour)) {
        return findObjectOf<Brush>(brush, ObjectKind::Brush) != nullptr ? 1 : 0;
    }
    // Left column and top row included, right column and bottom row excluded; an inverted
    // rectangle fills nothing.
    fillBox(canvasOf(dc), rect->left, rect->top, rect->right, rect->bottom, colour);
    return 1;
}

COLORREF WINAPI SetPixel(HDC handle, int x, int y, COLORREF colour) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    const Canvas canvas = canvasOf(dc);
    if (!canvas.contains(x, y)) {
        return CLR_INVALID;
    }
    canvas.at(x, y) = colour & 0x00FFFFFF;
    return colour & 0x00FFFFFF;
}

COLORREF WINAPI GetPixel(HDC handle, int x, int y) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    const Canvas canvas = canvasOf(dc);
    if (!canvas.contains(x, y)) {
        return CLR_INVALID;
    }
    return canvas.at(x, y);
}

BOOL WINAPI BitBlt(HDC destinationHandle, int x, int y, int width, int height, HDC sourceHandle,
                   int sourceX, int sourceY, DWORD rop) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* destination = findDC(destinationHandle);
    if (destination == nullptr) {
        return FALSE;
    }
    const Canvas canvas = canvasOf(destination);
    const int64_t right = static_cast<int64_t>(x) + std::max(width, 0);
    const int64_t bottom = static_cast<int64_t>(y) + std::max(height, 0);
    switch (rop) {
    case BLACKNESS: fillBox(canvas, x, y, right, bottom, RGB(0, 0, 0)); return TRUE;
    case WHITENESS: fillBox(canvas, x, y, right, bottom, RGB(255, 255, 255)); return TRUE;
    case PATCOPY: {
        COLORREF colour = 0;
        if (brushColour(reinterpret_cast<HBRUSH>(destination->brush), colour)) {
            fillBox(canvas, x, y, right, bottom, colour);
        }
        return TRUE;
    }
    case SRCCOPY: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    DeviceContext* source = findDC(sourceHandle);
    if (source == nullptr) {
        return FALSE;
    }
    const Surface* from = source->target == DcTarget::Memory
                              ? (source->bitmap != nullptr ? &source->bitmap->surface : nullptr)
                              : windowSurface(source->window);
    if (from != nullptr) {
        copyPixels(*from, sourceX, sourceY, width, height, canvas, x, y);
    }
    return TRUE;
}

HRGN WINAPI CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    if (points == nullptr || count < 1 || (fillMode != WINDING && fillMode != ALTERNATE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto region = std::make_unique<Region>();
    region->points.assign(points, points + count);
    region->fillMode = fillMode;
    measureRegion(*region);
    std::lock_guard<std::mutex> lock(gdiMutex());
    return static_cast<HRGN>(registerObject(std::move(region)));
}

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
    auto region = std::make_unique<Region>();
    region->rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                        std::max(top, bottom)};
    const bool empty =
        region->rect.left == region->rect.right || region->rect.top == region->rect.bottom;
    region->complexity = empty ? NULLREGION : SIMPLEREGION;
    region->box = empty ? RECT{0, 0, 0, 0} : region->rect;
    std::lock_guard<std::mutex> lock(gdiMutex());
    return static_cast<HRGN>(registerObject(std::move(region)));
}

BOOL WINAPI FillRgn(HDC handle, HRGN regionHandle, HBRUSH brush) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    auto* region = findObjectOf<Region>(regionHandle, ObjectKind::Region);
    COLORREF colour = 0;
    if (dc == nullptr || region == nullptr) {
        return FALSE;
    }
    if (!brushColour(brush, colour)) {
        return TRUE;
    }
    const Canvas canvas = canvasOf(dc);
    if (canvas.empty() || region->complexity == NULLREGION) {
        return TRUE;
    }
    const int64_t first = std::max<int64_t>(region->box.top, canvas.clipTop);
    const int64_t last = std::min<int64_t>(region->box.bottom, canvas.clipBottom);
    if (region->spansKept) {
        for (int64_t y = first; y < last; ++y) {
            const auto row = static_cast<size_t>(y - region->spansTop);
            for (uint32_t i = region->rowStarts[row]; i < region->rowStarts[row + 1]; ++i) {
                canvas.span(y, region->spans[i][0], region->spans[i][1], colour);
            }
        }
        return TRUE;
    }
    scanRegionRows(*region, first, last,
                   [&](int64_t y, int64_t l, int64_t r) { canvas.span(y, l, r, colour); });
    return TRUE;
}

int WINAPI GetRgnBox(HRGN handle, LPRECT rect) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    auto* region = findObjectOf<Region>(handle, ObjectKind::Region);
    if (region == nullptr || rect == nullptr) {
        return ERROR;
    }
    *rect = region->box;
    return region->complexity;
}

BOOL WINAPI PtInRegion(HRGN handle, int x, int y) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    auto* region = findObjectOf<Region>(handle, ObjectKind::Region);
    if (region == nullptr) {
        return FALSE;
    }
    bool inside = false;
    scanRegionRows(*region, y, static_cast<int64_t>(y) + 1,
                   [&](int64_t, int64_t l, int64_t r) { inside = inside || (x >= l && x < r); });
    return inside ? TRUE : FALSE;
}
