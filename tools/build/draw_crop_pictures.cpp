// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the eighteen crop pictures of the station as JPEG (JFIF) files.
// Run once by hand when a drawing changes; its output is kept in the sources:
//
//   cmake --build BUILD --target draw_crop_pictures
//   QT_QPA_PLATFORM=offscreen BUILD/tools/build/draw_crop_pictures data/pictures
//
// Each drawing works in a square design box of 100 units centred on the
// picture (the shorter side is 100 units); wider or taller pictures show more
// of the box's surroundings.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Paints a fixed table of pictures from code and saves each one into a folder given on the command
// line. main takes the table entries in turn, sets the painter so that the origin is the picture's
// middle and y grows downwards, and passes it to the entry's draw function with a Box telling how
// far the visible area reaches from there. Each draw function covers the whole Box with a
// background and then paints from back to front, so the order of its calls decides what hides
// what. Pen and brush stay set from one step to the next; the helpers that move, turn or clip the
// painter save and restore it around their work.
struct Box {
    qreal w;  // half width in design units
    qreal h;  // half height in design units
};

QColor rgb(int r, int g, int b, int a = 255) {
    return QColor(r, g, b, a);
}

// The value runs from low up to high, so high must be the larger. Each call advances the
// generator, so an added or removed call shifts every later value drawn from the same seed.
qreal between(QRandomGenerator& random, qreal low, qreal high) {
    return low + random.bounded(high - low);
}

// Pores of a citrus skin: fixed-seed dots inside the outline.
void speckle(QPainter& p, const QPainterPath& outline, quint32 seed, int count, qreal radius,
             const QColor& colour) {
    // Centres are picked in the bounding rectangle and the clip hides what falls outside the
    // outline, so fewer than count dots show. For an ellipse about 79 in 100 centres land inside:
    // of 160 dots, roughly 126.
    const QRectF area = outline.boundingRect();
    QRandomGenerator dots(seed);
    p.save();
    // The clip also trims dots that straddle the edge. It would cut everything painted afterwards
    // too, which is why the save and restore enclose it.
    p.setClipPath(outline);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < count; ++i) {
        p.drawEllipse(QPointF(between(dots, area.left(), area.right()),
                              between(dots, area.top(), area.bottom())),
                      radius, radius);
    }
    p.restore();
}

// Has to come first in a drawing, since it paints over the whole visible area. The gradient runs
// from the top edge to the bottom edge whatever the picture's shape.
void background(QPainter& p, const Box& b, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, -b.h, 0, b.h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(QRectF(-b.w, -b.h, 2 * b.w, 2 * b.h), g);
}

// A radial gradient is circular, so a circle of radius rx is painted and squashed to height ry
// about its own centre. With cy 56, rx 36 and ry 6 the factor is 1/6, and the circle's lowest
// point moves from 92 to 62. rx must not be zero, as it divides.
void shadow(QPainter& p, qreal cx, qreal cy, qreal rx, qreal ry) {
    QRadialGradient g(QPointF(cx, cy), rx);
    g.setColorAt(0, rgb(60, 50, 30, 90));
    g.setColorAt(1, rgb(60, 50, 30, 0));
    p.save();
    // These three calls act on a point in reverse order: centre to the origin, squash, back again.
    // Without the translations the scaling would also pull the shadow towards y 0.
    p.translate(cx, cy);
    p.scale(1, ry / rx);
    p.translate(-cx, -cy);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(cx, cy), rx, rx);
    p.restore();
}

// A shiny round fill: light at the upper left, colour, dark at the rim.
QBrush roundFill(QPointF centre, qreal radius, const QColor& light, const QColor& base,
                 const QColor& dark) {
    // The gradient ends at 1.15 times the radius and starts off centre, so the rim darkens
    // unevenly: at the lower right it lies about 0.91 along the gradient, at the upper left about
    // 0.73. The centre is in the painter's current coordinates, so a caller that has translated to
    // its shape passes a point near 0,0.
    QRadialGradient g(centre, radius * 1.15, centre + QPointF(-radius * 0.4, -radius * 0.45));
    g.setColorAt(0, light);
    g.setColorAt(0.45, base);
    g.setColorAt(1, dark);
    return g;
}

// The leaf is built along the x axis from its base and then turned clockwise by angle in degrees:
// 0 points right, -90 straight up, 200 left and a little up. width places the curve's control
// points, not the edge; the blade reaches about two thirds of it on either side, so 9 gives some 6
// units.
void leaf(QPainter& p, QPointF base, qreal length, qreal width, qreal angle, const QColor& colour) {
    p.save();
    p.translate(base);
    p.rotate(angle);
    QPainterPath path;
    path.moveTo(0, 0);
    path.cubicTo(length * 0.3, -width, length * 0.75, -width * 0.8, length, 0);
    path.cubicTo(length * 0.75, width * 0.8, length * 0.3, width, 0, 0);
    // This gradient turns with the leaf, so the paler edge is the upper one at angle 0 but the
    // lower one at 200.
    QLinearGradient g(0, -width, 0, width);
    g.setColorAt(0, colour.lighter(135));
    g.setColorAt(1, colour.darker(125));
    p.setPen(QPen(colour.darker(160), 0.8));
    p.setBrush(g);
    p.drawPath(path);
    p.setPen(QPen(colour.lighter(150), 0.7));
    p.drawLine(QPointF(length * 0.05, 0), QPointF(length * 0.9, 0));
    p.restore();
}

// Translating before rotating makes the ellipse turn about its own centre. The white is partly
// transparent, so the colours beneath still show through.
void highlight(QPainter& p, QPointF centre, qreal rx, qreal ry, qreal angle = -30) {
    p.save();
    p.translate(centre);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(255, 255, 255, 110));
    p.drawEllipse(QPointF(0, 0), rx, ry);
    p.restore();
}

// A tapering body along a cubic curve: chiles, bananas.
QPainterPath taperedBody(QPointF a, QPointF c1, QPointF c2, QPointF d,
                         const std::function<qreal(qreal)>& halfWidth) {
    // The cubic Bezier formula: t 0 gives a, t 1 gives d, and c1 and c2 only pull the curve
    // towards themselves.
    auto at = [&](qreal t) {
        const qreal u = 1 - t;
        return a * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + d * (t * t * t);
    };
    // One side is appended and the other prepended, so left followed by right walks down one edge
    // and back up the other. Appending both would make the outline cross itself. With 48 steps
    // there are 49 points a side, 98 in all.
    QPolygonF left;
    QPolygonF right;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const qreal t = qreal(i) / steps;
        const QPointF here = at(t);
        // The direction comes from two points close by on either side of t, clamped so that the
        // ends use a one-sided difference, such as t 0 to 0.01 at the start. The curve must move
        // between them, because the length divides in the next steps.
        const QPointF ahead = at(qMin<qreal>(1, t + 0.01)) - at(qMax<qreal>(0, t - 0.01));
        const qreal len = qSqrt(ahead.x() * ahead.x() + ahead.y() * ahead.y());
        // The direction turned by a right angle and brought to length 1, so halfWidth is measured
        // in design units across the curve however fast the curve runs there.
        const QPointF normal(-ahead.y() / len, ahead.x() / len);
        left << here + normal * halfWidth(t);
        right.prepend(here - normal * halfWidth(t));
    }
    QPainterPath path;
    // A polygon is added as an open outline; closing it lets the pen draw the last edge, between
    // the two sides at the start of the curve.
    path.addPolygon(left + right);
    path.closeSubpath();
    return path;
}

void chile(QPainter& p, QPointF top, QPointF c1, QPointF c2, QPointF tip, qreal width,
           const QColor& colour) {
    // Half width along the pod. For width 13 it starts at 10.15, swells to about 12.7 at t 1/6,
    // and from t 1/3 on only narrows. The added 0.4 is all that remains at the tip, which keeps
    // the two sides from meeting in a single point.
    const QPainterPath body = taperedBody(top, c1, c2, tip, [width](qreal t) {
        return width * (1 - qPow(t, 1.6)) * (0.75 + 0.25 * qSin(M_PI * qMin<qreal>(1, t * 3))) +
               0.4;
    });
    // The colours span only a diagonal of one width around the top; points further along it keep
    // the darkest colour, so the tip end of the pod is darker than its shoulder.
    QLinearGradient g(top + QPointF(-width, -width), top + QPointF(width, width));
    g.setColorAt(0, colour.lighter(150));
    g.setColorAt(0.5, colour);
    g.setColorAt(1, colour.darker(150));
    p.setPen(QPen(colour.darker(180), 0.8));
    p.setBrush(g);
    p.drawPath(body);
    // gloss along the body
    p.setPen(QPen(rgb(255, 255, 255, 120), width * 0.25, Qt::SolidLine, Qt::RoundCap));
    // The body's gradient is still the brush, and drawPath fills open curves as well; without this
    // the gloss line would become a filled patch.
    p.setBrush(Qt::NoBrush);
    QPainterPath gloss;
    gloss.moveTo(top + (c1 - top) * 0.3 + QPointF(-width * 0.35, -width * 0.2));
    gloss.quadTo(c1 + QPointF(-width * 0.4, -width * 0.2),
                 (c1 + c2) / 2 + QPointF(-width * 0.3, 0));
    p.drawPath(gloss);
    // calyx and stem
    p.setPen(QPen(rgb(40, 90, 30), 0.8));
    p.setBrush(rgb(70, 140, 50));
    // Painted after the body and centred on its top, so the cap covers the blunt upper end of the
    // outline.
    p.drawEllipse(top, width * 0.9, width * 0.55);
    p.setPen(QPen(rgb(60, 120, 40), width * 0.35, Qt::SolidLine, Qt::RoundCap));
    QPainterPath stem;
    stem.moveTo(top);
    stem.quadTo(top + QPointF(-width * 0.3, -width * 1.2),
                top + QPointF(width * 0.6, -width * 1.8));
    p.drawPath(stem);
}

// --- the eighteen drawings ---

void drawCafe(QPainter& p, const Box& b) {
    background(p, b, rgb(236, 244, 226), rgb(214, 228, 200));
    p.setPen(QPen(rgb(110, 75, 45), 3.5, Qt::SolidLine, Qt::RoundCap));
    // Drawn while the painter still has no brush, so this open curve is only stroked. The leaves
    // and cherries follow so that they lie over the branch.
    QPainterPath branch;
    branch.moveTo(-40, -60);
    branch.cubicTo(-10, -40, 10, -20, 30, 10);
    p.drawPath(branch);
    leaf(p, {-28, -52}, 30, 9, -20, rgb(40, 110, 45));
    leaf(p, {-22, -48}, 28, 8, 95, rgb(35, 100, 40));
    leaf(p, {5, -28}, 30, 9, -35, rgb(45, 120, 50));
    leaf(p, {10, -22}, 28, 8, 120, rgb(35, 100, 40));
    leaf(p, {26, 4}, 22, 7, 40, rgb(45, 115, 45));
    const QPointF cherries[] = {{-14, -40}, {-8, -44}, {-9, -36}, {14, -14},
                                {19, -10},  {13, -7},  {21, -3},  {-3, -40}};
    for (const QPointF& c : cherries) {
        p.setPen(QPen(rgb(110, 10, 20), 0.6));
        p.setBrush(roundFill(c, 5, rgb(255, 130, 120), rgb(200, 20, 30), rgb(110, 0, 10)));
        p.drawEllipse(c, 5, 5);
    }
    // two roasted beans
    shadow(p, 0, 56, 36, 6);
    for (int i = 0; i < 2; ++i) {
        // The first bean sits at -14, 40 and the second at 14, 44, leaning opposite ways. After
        // the translate and rotate below, all coordinates are relative to the bean's middle.
        const QPointF c(i == 0 ? -14 : 14, 40 + (i == 0 ? 0 : 4));
        p.save();
        p.translate(c);
        p.rotate(i == 0 ? -25 : 20);
        p.setPen(QPen(rgb(50, 25, 10), 0.8));
        p.setBrush(roundFill({0, 0}, 13, rgb(170, 110, 70), rgb(110, 60, 30), rgb(60, 30, 10)));
        p.drawEllipse(QPointF(0, 0), 10, 14);
        p.setPen(QPen(rgb(45, 20, 5), 2, Qt::SolidLine, Qt::RoundCap));
        QPainterPath crease;
        crease.moveTo(0, -11);
        crease.cubicTo(-5, -4, 5, 4, 0, 11);
        p.setBrush(Qt::NoBrush);
        p.drawPath(crease);
        p.restore();
    }
}

void drawChileRojo(QPainter& p, const Box& b) {
    background(p, b, rgb(250, 244, 226), rgb(236, 222, 196));
    shadow(p, 4, 40, 40, 7);
    // The first pod is painted first and so lies behind the second where they overlap.
    chile(p, {-30, -32}, {-10, -40}, {30, -20}, {38, 38}, 13, rgb(215, 30, 25));
    chile(p, {-38, -8}, {-22, 20}, {0, 36}, {30, 40}, 11, rgb(190, 20, 20));
}

void drawCebolla(QPainter& p, const Box& b) {
    background(p, b, rgb(246, 242, 232), rgb(226, 216, 196));
    // Draws one onion about its own origin. The shadow is drawn inside the scaled frame, so it
    // shrinks together with the bulb and stays at its foot.
    auto onion = [&](QPointF c, qreal s, const QColor& light, const QColor& base,
                     const QColor& dark) {
        p.save();
        p.translate(c);
        p.scale(s, s);
        shadow(p, 0, 34, 30, 5);
        QPainterPath bulb;
        bulb.moveTo(0, -30);
        bulb.cubicTo(6, -20, 32, -14, 30, 8);
        bulb.cubicTo(28, 28, 12, 34, 0, 34);
        bulb.cubicTo(-12, 34, -28, 28, -30, 8);
        bulb.cubicTo(-32, -14, -6, -20, 0, -30);
        p.setPen(QPen(dark.darker(140), 0.8));
        p.setBrush(roundFill({0, 8}, 30, light, base, dark));
        p.drawPath(bulb);
        p.setPen(QPen(light.lighter(110), 0.9));
        p.setBrush(Qt::NoBrush);
        // Five skin lines share the neck point 0, -28 and end side by side at y 33. For i -2 the
        // curve bulges through control points at x -18 and -24 and ends at -8; for i 0 it is
        // straight.
        for (int i = -2; i <= 2; ++i) {
            QPainterPath line;
            line.moveTo(0, -28);
            line.cubicTo(i * 9, -12, i * 12, 18, i * 4, 33);
            p.drawPath(line);
        }
        p.setPen(QPen(rgb(170, 150, 110), 1.2, Qt::SolidLine, Qt::RoundCap));
        for (int i = -3; i <= 3; ++i) {
            p.drawLine(QPointF(i * 1.5, 34), QPointF(i * 3.2, 40));
        }
        p.setPen(QPen(rgb(80, 140, 50), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -30), QPointF(-3, -42));
        p.drawLine(QPointF(0, -30), QPointF(4, -40));
        p.restore();
    };
    onion({26, 4}, 0.85, rgb(255, 245, 220), rgb(230, 205, 150), rgb(170, 130, 70));
    onion({-14, 6}, 1.0, rgb(235, 160, 200), rgb(150, 40, 100), rgb(80, 10, 50));
}

void drawChileVerde(QPainter& p, const Box& b) {
    background(p, b, rgb(248, 246, 230), rgb(230, 226, 200));
    shadow(p, 0, 36, 46, 6);
    chile(p, {-44, -14}, {-20, -24}, {20, 0}, {30, 30}, 11, rgb(40, 130, 35));
    chile(p, {-20, -34}, {10, -36}, {40, -20}, {50, 10}, 9, rgb(60, 150, 40));
}

void drawDurazno(QPainter& p, const Box& b) {
    background(p, b, rgb(244, 246, 236), rgb(224, 230, 210));
    shadow(p, 0, 42, 36, 6);
    const QPointF c(0, 4);
    // Four stops are needed for the change from yellow to red, one more than roundFill offers. The
    // radius of 44 exceeds the fruit's 38, so the darkest red is approached at the rim but not
    // reached.
    QRadialGradient g(c, 44, c + QPointF(-14, -16));
    g.setColorAt(0, rgb(255, 225, 140));
    g.setColorAt(0.45, rgb(250, 160, 80));
    g.setColorAt(0.8, rgb(225, 80, 60));
    g.setColorAt(1, rgb(170, 40, 40));
    p.setPen(QPen(rgb(150, 50, 30), 0.8));
    p.setBrush(g);
    p.drawEllipse(c, 38, 36);
    p.setPen(QPen(rgb(190, 70, 50, 180), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath crease;
    crease.moveTo(2, -30);
    crease.cubicTo(16, -14, 16, 16, 4, 36);
    p.drawPath(crease);
    highlight(p, {-16, -14}, 8, 5);
    p.setPen(QPen(rgb(100, 70, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, -30), QPointF(0, -38));
    leaf(p, {0, -36}, 30, 8, -25, rgb(60, 140, 50));
    leaf(p, {0, -36}, 24, 7, 200, rgb(50, 125, 45));
}

void drawFresa(QPainter& p, const Box& b) {
    background(p, b, rgb(245, 248, 236), rgb(226, 232, 212));
    shadow(p, 0, 42, 34, 5);
    auto berry = [&](QPointF c, qreal s, qreal angle) {
        p.save();
        // Translate, rotate, scale, in this order: the berry leans and shrinks about its own
        // middle, and its position is not affected by either.
        p.translate(c);
        p.rotate(angle);
        p.scale(s, s);
        QPainterPath body;
        body.moveTo(-30, -16);
        body.cubicTo(-36, 12, -10, 38, 0, 40);
        body.cubicTo(10, 38, 36, 12, 30, -16);
        body.cubicTo(20, -26, -20, -26, -30, -16);
        p.setPen(QPen(rgb(130, 0, 10), 0.8));
        p.setBrush(roundFill({0, 6}, 34, rgb(255, 120, 110), rgb(220, 20, 35), rgb(130, 0, 15)));
        p.drawPath(body);
        // The inner save limits the clip to the seeds. The leaves and the stem reach beyond the
        // body and would be cut off if the clip were still set.
        p.save();
        p.setClipPath(body);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(250, 220, 90));
        for (int row = 0; row < 8; ++row) {
            for (int col = -4; col <= 4; ++col) {
                // Seeds stand 8 apart, and odd rows shift by 4 so that they fall between those
                // above: row 1 runs from x -28 to 36 at y -3. The grid is wider than the berry,
                // and the clip drops the surplus.
                const QPointF seed(col * 8 + (row % 2) * 4, -10 + row * 7);
                p.drawEllipse(seed, 1.1, 1.7);
            }
        }
        p.restore();
        for (int i = 0; i < 6; ++i) {
            // Six leaves from one point at -165, -135 and so on to -15 degrees, a fan over the
            // upper half.
            leaf(p, {0, -20}, 16, 4.5, -165 + i * 30, rgb(50, 140, 45));
        }
        p.setPen(QPen(rgb(60, 120, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -20), QPointF(3, -32));
        p.restore();
    };
    berry({-22, 6}, 0.8, -15);
    berry({18, 4}, 0.95, 12);
}

void drawGuayaba(QPainter& p, const Box& b) {
    background(p, b, rgb(246, 246, 232), rgb(226, 226, 204));
    shadow(p, 0, 42, 40, 6);
    const QPointF whole(-12, -4);
    p.setPen(QPen(rgb(110, 130, 40), 0.8));
    p.setBrush(roundFill(whole, 30, rgb(240, 250, 170), rgb(190, 210, 80), rgb(110, 140, 30)));
    p.drawEllipse(whole, 30, 32);
    p.setPen(QPen(rgb(90, 70, 40), 1.5));
    p.drawLine(whole + QPointF(0, -32), whole + QPointF(2, -38));
    leaf(p, whole + QPointF(2, -36), 24, 7, -20, rgb(70, 140, 50));
    // the cut half: rind, pink flesh, cream seeds
    const QPointF half(18, 18);
    p.setPen(QPen(rgb(110, 140, 40), 1));
    // The rind ellipse is 4 units larger each way than the flesh painted over it, which leaves the
    // green ring.
    p.setBrush(rgb(200, 220, 100));
    p.drawEllipse(half, 26, 24);
    p.setBrush(roundFill(half, 22, rgb(255, 190, 190), rgb(245, 110, 120), rgb(210, 70, 90)));
    p.setPen(Qt::NoPen);
    p.drawEllipse(half, 22, 20);
    p.setBrush(rgb(255, 170, 170));
    p.drawEllipse(half, 11, 10);
    p.setBrush(rgb(250, 235, 200));
    // Twelve seeds stand 30 degrees apart just outside the paler core. Each even step adds one
    // inside the core, turned by 0.3 radians so that it does not line up with the outer one, which
    // makes 18.
    for (int i = 0; i < 12; ++i) {
        const qreal a = i * 2 * M_PI / 12;
        p.drawEllipse(half + QPointF(14 * qCos(a), 13 * qSin(a)), 1.6, 1.6);
        if (i % 2 == 0) {
            p.drawEllipse(half + QPointF(6 * qCos(a + 0.3), 5 * qSin(a + 0.3)), 1.4, 1.4);
        }
    }
}

void drawLechuga(QPainter& p, const Box& b) {
    background(p, b, rgb(240, 246, 236), rgb(205, 190, 160));
    shadow(p, 0, 40, 56, 8);
    // A wavy ellipse: its radius swings by depth around 1, so rx 56 with depth 0.06 runs from
    // about 52.6 to 59.4. waves must be a whole number, or the outline would not meet itself after
    // the full turn. One point every 2 degrees gives 14 waves about 13 points each.
    auto ruffle = [&](QPointF c, qreal rx, qreal ry, int waves, qreal depth, const QColor& colour,
                      qreal phase) {
        QPainterPath path;
        const int steps = 180;
        for (int i = 0; i <= steps; ++i) {
            const qreal a = 2 * M_PI * i / steps;
            const qreal r = 1 + depth * qSin(waves * a + phase);
            const QPointF pt = c + QPointF(rx * r * qCos(a), ry * r * qSin(a));
            if (i == 0) {
                path.moveTo(pt);
            } else {
                path.lineTo(pt);
            }
        }
        p.setPen(QPen(colour.darker(150), 0.8));
        p.setBrush(roundFill(c, qMax(rx, ry), colour.lighter(140), colour, colour.darker(140)));
        p.drawPath(path);
    };
    // Large dark leaves come first and small pale ones last, so the heart lies on top. The two
    // side leaves differ only in place and phase, which keeps their edges from being copies.
    ruffle({0, 8}, 56, 32, 14, 0.06, rgb(60, 140, 40), 0);
    ruffle({-20, 2}, 30, 26, 9, 0.07, rgb(90, 170, 55), 1);
    ruffle({20, 2}, 30, 26, 9, 0.07, rgb(90, 170, 55), 2);
    ruffle({0, 0}, 32, 28, 10, 0.06, rgb(140, 200, 80), 0.5);
    ruffle({0, -2}, 18, 16, 8, 0.07, rgb(190, 225, 120), 1.5);
    p.setPen(QPen(rgb(235, 245, 210, 200), 1.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = -3; i <= 3; ++i) {
        QPainterPath vein;
        // The veins fan out from the foot: i 0 goes straight up from y 24 to -6, while i 3 runs
        // from 9, 24 to 45, 3, its end lower the further out it is.
        vein.moveTo(i * 3, 24);
        vein.quadTo(i * 10, 8, i * 15, -6 + qAbs(i) * 3);
        p.drawPath(vein);
    }
}

void drawGeneral(QPainter& p, const Box& b) {
    // sky, sun, hills, and rows of young plants on ploughed ground
    background(p, b, rgb(150, 200, 245), rgb(220, 240, 255));
    p.setPen(Qt::NoPen);
    // Placed from the Box's corner rather than from the middle, so it stays in the upper right for
    // any picture shape. At 122 by 87 pixels the half width is about 70.1, which puts the centre
    // at 52.1, -34.
    QRadialGradient sun(QPointF(b.w - 18, -b.h + 16), 18);
    sun.setColorAt(0, rgb(255, 250, 200));
    sun.setColorAt(0.5, rgb(255, 220, 60));
    sun.setColorAt(1, rgb(255, 200, 40, 0));
    p.setBrush(sun);
    p.drawEllipse(QPointF(b.w - 18, -b.h + 16), 18, 18);
    p.setBrush(rgb(110, 170, 80));
    // Both hills are whole ellipses; the soil painted afterwards from y -2 down hides their lower
    // halves.
    p.drawEllipse(QPointF(-40, -6), 60, 22);
    p.setBrush(rgb(90, 150, 60));
    p.drawEllipse(QPointF(40, -4), 55, 18);
    QLinearGradient soil(0, -4, 0, b.h);
    soil.setColorAt(0, rgb(150, 100, 60));
    soil.setColorAt(1, rgb(110, 70, 40));
    p.setBrush(soil);
    p.drawRect(QRectF(-b.w, -2, 2 * b.w, b.h + 2));
    // rows of plants, smaller towards the hills
    const qreal rows[] = {4, 11, 20, 32, 46};
    for (int r = 0; r < 5; ++r) {
        const qreal y = rows[r];
        // Plant size and spacing grow with the row to suggest depth: row 0 has size 1.4 every 5
        // units, row 4 size 6.6 every 21.
        const qreal s = 1.4 + r * 1.3;
        p.setPen(QPen(rgb(95, 60, 35), 0.6 + r * 0.3));
        p.drawLine(QPointF(-b.w, y + s * 0.4), QPointF(b.w, y + s * 0.4));
        p.setPen(Qt::NoPen);
        const qreal step = 5 + r * 4.0;
        // Odd rows start half a step in, so plants do not stand in straight columns: row 1, with
        // step 9, begins 4.5 units from the left edge.
        for (qreal x = -b.w + (r % 2) * step / 2; x <= b.w; x += step) {
            p.setBrush(r % 2 ? rgb(70, 165, 50) : rgb(50, 140, 45));
            p.drawEllipse(QPointF(x - s * 0.45, y - s * 0.5), s * 0.5, s * 0.9);
            p.drawEllipse(QPointF(x + s * 0.45, y - s * 0.5), s * 0.5, s * 0.9);
            p.setBrush(rgb(110, 190, 70));
            p.drawEllipse(QPointF(x, y - s * 0.9), s * 0.35, s * 0.8);
        }
    }
    // a water drop: what the station is about
    QPainterPath drop;
    // Tied to the upper left corner as the sun is to the right one. The path starts and ends at
    // the drop's point, 20 units above its bottom.
    drop.moveTo(-b.w + 16, -b.h + 6);
    drop.cubicTo(-b.w + 8, -b.h + 18, -b.w + 8, -b.h + 26, -b.w + 16, -b.h + 26);
    drop.cubicTo(-b.w + 24, -b.h + 26, -b.w + 24, -b.h + 18, -b.w + 16, -b.h + 6);
    p.setPen(QPen(rgb(20, 90, 170), 0.8));
    p.setBrush(roundFill({-b.w + 16, -b.h + 20}, 8, rgb(200, 235, 255), rgb(60, 150, 230),
                         rgb(20, 90, 170)));
    p.drawPath(drop);
}

void drawLimon(QPainter& p, const Box& b) {
    background(p, b, rgb(246, 248, 232), rgb(226, 232, 206));
    shadow(p, 0, 44, 30, 5);
    QPainterPath body;
    // The outline goes down the right side and back up the left with mirrored control points, 30,
    // -28 and 32, 20 returning as -32, 20 and -30, -28. A point changed on one side needs its twin
    // changed to keep the fruit symmetrical.
    body.moveTo(0, -40);
    body.cubicTo(6, -40, 8, -36, 12, -34);
    body.cubicTo(30, -28, 32, 20, 12, 32);
    body.cubicTo(8, 35, 5, 40, 0, 42);
    body.cubicTo(-5, 40, -8, 35, -12, 32);
    body.cubicTo(-32, 20, -30, -28, -12, -34);
    body.cubicTo(-8, -36, -6, -40, 0, -40);
    p.setPen(QPen(rgb(40, 100, 20), 0.8));
    p.setBrush(roundFill({0, 0}, 32, rgb(210, 245, 140), rgb(110, 190, 40), rgb(40, 110, 20)));
    p.drawPath(body);
    // After the body, which would hide the pores, and before the highlight, which should lie over
    // them.
    speckle(p, body, 7, 90, 0.6, rgb(40, 110, 20, 90));
    highlight(p, {-10, -14}, 6, 10, 15);
    leaf(p, {2, -40}, 26, 7, -40, rgb(50, 130, 40));
}

void drawManzana(QPainter& p, const Box& b) {
    background(p, b, rgb(246, 248, 238), rgb(226, 232, 214));
    shadow(p, 0, 42, 34, 5);
    QPainterPath body;
    body.moveTo(0, -26);
    body.cubicTo(14, -40, 42, -32, 40, -2);
    body.cubicTo(38, 25, 20, 42, 8, 40);
    body.cubicTo(3, 39, -3, 39, -8, 40);
    body.cubicTo(-20, 42, -38, 25, -40, -2);
    body.cubicTo(-42, -32, -14, -40, 0, -26);
    p.setPen(QPen(rgb(110, 0, 10), 0.8));
    p.setBrush(roundFill({0, 2}, 40, rgb(255, 120, 110), rgb(210, 20, 30), rgb(110, 0, 10)));
    p.drawPath(body);
    highlight(p, {-18, -12}, 6, 10, 20);
    p.setPen(QPen(rgb(100, 65, 30), 3, Qt::SolidLine, Qt::RoundCap));
    QPainterPath stem;
    stem.moveTo(0, -24);
    stem.quadTo(0, -36, 5, -44);
    // The highlight restored the painter on leaving, so the apple's red fill is the brush again
    // and would fill the bend of the stem.
    p.setBrush(Qt::NoBrush);
    p.drawPath(stem);
    leaf(p, {3, -38}, 26, 8, -25, rgb(60, 150, 50));
}

void drawMelon(QPainter& p, const Box& b) {
    background(p, b, rgb(246, 244, 232), rgb(226, 220, 200));
    shadow(p, 0, 42, 60, 7);
    const QPointF c(-14, 0);
    p.setPen(QPen(rgb(120, 110, 60), 0.8));
    p.setBrush(roundFill(c, 40, rgb(235, 230, 170), rgb(190, 180, 110), rgb(110, 110, 60)));
    p.drawEllipse(c, 42, 38);
    QPainterPath whole;
    whole.addEllipse(c, 42, 38);
    p.save();
    p.setClipPath(whole);
    // The fixed seed repeats the same sequence of numbers on each run. Every strand uses six of
    // them: two for its start, two for an end at most 10 away in each direction, two for the bend.
    QRandomGenerator net(3);
    p.setPen(QPen(rgb(245, 240, 210, 200), 0.9));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 60; ++i) {
        const QPointF a(c.x() + between(net, -44.0, 44.0), c.y() + between(net, -40.0, 40.0));
        const QPointF d = a + QPointF(between(net, -10.0, 10.0), between(net, -10.0, 10.0));
        QPainterPath strand;
        strand.moveTo(a);
        strand.quadTo((a + d) / 2 + QPointF(between(net, -4.0, 4.0), between(net, -4.0, 4.0)), d);
        p.drawPath(strand);
    }
    p.restore();
    // a slice in front: green rind, orange flesh, seeds
    p.save();
    // From here the origin is the middle of the slice's straight cut edge.
    p.translate(34, 22);
    QPainterPath rind;
    rind.moveTo(-30, 0);
    // Qt counts arc angles anticlockwise from the right, so starting at 180 and sweeping 180
    // passes through the bottom: the lower half of the disc. The moveTo matches the arc's start,
    // so no extra line joins them.
    rind.arcTo(QRectF(-30, -30, 60, 60), 180, 180);
    rind.closeSubpath();
    p.setPen(QPen(rgb(80, 110, 40), 0.8));
    p.setBrush(rgb(140, 170, 70));
    p.drawPath(rind);
    QPainterPath flesh;
    flesh.moveTo(-27, 0);
    flesh.arcTo(QRectF(-27, -27, 54, 54), 180, 180);
    flesh.closeSubpath();
    QRadialGradient fg(QPointF(0, 0), 27);
    fg.setColorAt(0, rgb(255, 200, 120));
    fg.setColorAt(0.7, rgb(250, 150, 60));
    fg.setColorAt(1, rgb(240, 190, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(fg);
    p.drawPath(flesh);
    p.setBrush(rgb(240, 225, 170));
    // Seven seeds at 22.5 to 157.5 degrees; 0 and 8 are left out because they would lie on the cut
    // edge. The sine is positive here, which is downwards, into the flesh.
    for (int i = 1; i < 8; ++i) {
        const qreal a = M_PI * i / 8;
        p.drawEllipse(QPointF(9 * qCos(a), 9 * qSin(a)), 1.4, 1.4);
    }
    p.restore();
}

void drawNaranja(QPainter& p, const Box& b) {
    background(p, b, rgb(246, 248, 236), rgb(226, 232, 212));
    shadow(p, 0, 44, 36, 6);
    const QPointF c(0, 6);
    p.setPen(QPen(rgb(170, 80, 0), 0.8));
    p.setBrush(roundFill(c, 38, rgb(255, 210, 120), rgb(250, 140, 20), rgb(190, 80, 0)));
    p.drawEllipse(c, 38, 37);
    QPainterPath skin;
    skin.addEllipse(c, 38, 37);
    speckle(p, skin, 11, 160, 0.7, rgb(190, 90, 0, 80));
    highlight(p, {-15, -10}, 7, 11, 30);
    p.setPen(QPen(rgb(100, 70, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -30), QPointF(1, -36));
    leaf(p, {1, -35}, 30, 9, -20, rgb(40, 120, 40));
    leaf(p, {1, -35}, 22, 7, 205, rgb(35, 110, 35));
}

void drawPera(QPainter& p, const Box& b) {
    background(p, b, rgb(246, 246, 236), rgb(226, 226, 210));
    shadow(p, 0, 46, 32, 5);
    QPainterPath body;
    body.moveTo(0, -36);
    body.cubicTo(10, -36, 13, -22, 14, -12);
    body.cubicTo(15, -2, 34, 6, 32, 22);
    body.cubicTo(30, 40, 14, 44, 0, 44);
    body.cubicTo(-14, 44, -30, 40, -32, 22);
    body.cubicTo(-34, 6, -15, -2, -14, -12);
    body.cubicTo(-13, -22, -10, -36, 0, -36);
    // The last stop gives a brownish blush near the rim. The top of the neck is about 50 units
    // from the gradient's centre, beyond its radius of 44, so it takes that colour entirely.
    QRadialGradient g(QPointF(-6, 14), 44, QPointF(-14, 4));
    g.setColorAt(0, rgb(250, 250, 170));
    g.setColorAt(0.5, rgb(200, 210, 70));
    g.setColorAt(0.85, rgb(170, 170, 40));
    g.setColorAt(1, rgb(190, 110, 40));
    p.setPen(QPen(rgb(120, 120, 30), 0.8));
    p.setBrush(g);
    p.drawPath(body);
    highlight(p, {-14, 14}, 5, 10, 15);
    p.setPen(QPen(rgb(100, 65, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath stem;
    stem.moveTo(0, -34);
    stem.quadTo(-1, -42, 4, -48);
    p.drawPath(stem);
    leaf(p, {2, -44}, 22, 7, -30, rgb(60, 140, 50));
}

void drawPina(QPainter& p, const Box& b) {
    background(p, b, rgb(246, 248, 236), rgb(226, 232, 212));
    shadow(p, 0, 70, 28, 4);
    for (int i = 0; i < 9; ++i) {
        // The crown is a fan of nine leaves 16 degrees apart: the middle one is 46 long and
        // upright, the outermost are 22 long at -154 and -26. They start at y -16, the top of the
        // body painted next.
        const qreal angle = -90 + (i - 4) * 16;
        const qreal len = 46 - qAbs(i - 4) * 6;
        leaf(p, {0, -16}, len, 5, angle, i % 2 ? rgb(50, 130, 60) : rgb(70, 150, 70));
    }
    QPainterPath body;
    body.addEllipse(QPointF(0, 26), 26, 42);
    p.setPen(QPen(rgb(120, 70, 10), 0.8));
    p.setBrush(roundFill({0, 26}, 40, rgb(255, 220, 110), rgb(220, 150, 30), rgb(140, 80, 10)));
    p.drawPath(body);
    p.save();
    p.setClipPath(body);
    p.setPen(QPen(rgb(130, 80, 10), 1.2));
    for (int k = -8; k <= 8; ++k) {
        // Two families of slanted lines, 10 apart, cut the skin into diamonds. They run past the
        // body on purpose, and the clip trims them.
        p.drawLine(QPointF(-40, -20 + k * 10), QPointF(40, 40 + k * 10));
        p.drawLine(QPointF(40, -20 + k * 10), QPointF(-40, 40 + k * 10));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(110, 60, 10));
    for (int row = -8; row <= 10; ++row) {
        for (int col = -5; col <= 5; ++col) {
            // The lines cross at steps of 6.67 across and 5 down; the dots keep those steps and so
            // sit within a unit of the diamonds' middles. Changing the line spacing means changing
            // these numbers too. Negative odd rows shift as well, since -7 % 2 is -1 and counts as
            // true.
            p.drawEllipse(QPointF(col * 13.33 + (row % 2 ? 6.67 : 0), 26 + row * 5), 0.9, 0.9);
        }
    }
    p.restore();
    highlight(p, {-11, 12}, 5, 13, 10);
}

void drawPlatano(QPainter& p, const Box& b) {
    background(p, b, rgb(246, 248, 236), rgb(226, 230, 210));
    shadow(p, 6, 40, 52, 7);
    auto banana = [&](qreal tilt) {
        p.save();
        p.translate(-34, -26);
        // All bananas turn about the shared stem end, and a larger tilt lowers the tip. They are
        // drawn from the highest to the lowest, so the lowest is in front.
        p.rotate(tilt);
        const QPainterPath body = taperedBody({0, 0}, {6, 40}, {44, 62}, {80, 46}, [](qreal t) {
            // Half width is 3 at the stem, grows quickly over the first tenth to about 8.4,
            // reaches 11 near t 0.41 and returns to 3 at the tip.
            return 3 + 8 * qSin(M_PI * qMin<qreal>(1, 0.15 + t * 0.85)) * (t < 0.1 ? t * 10 : 1);
        });
        QLinearGradient g(0, 20, 30, 70);
        g.setColorAt(0, rgb(255, 240, 120));
        g.setColorAt(0.6, rgb(245, 205, 40));
        g.setColorAt(1, rgb(200, 150, 20));
        p.setPen(QPen(rgb(150, 110, 10), 0.9));
        p.setBrush(g);
        p.drawPath(body);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(80, 55, 20));
        p.drawEllipse(QPointF(80, 46), 2.2, 2.2);
        p.restore();
    };
    banana(-6);
    banana(6);
    banana(18);
    // Painted last, so the thick stroke covers the point where the three bananas begin.
    p.setPen(QPen(rgb(120, 140, 40), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-34, -26), QPointF(-38, -38));
}

void drawTrigo(QPainter& p, const Box& b) {
    background(p, b, rgb(190, 220, 250), rgb(245, 235, 200));
    const QColor grain(220, 170, 60);
    for (int s = -3; s <= 3; ++s) {
        // The feet lie 2 units below the lower edge, so the stalks leave the picture without a
        // visible end.
        const QPointF foot(s * 2.0, b.h + 2);
        const QPointF head(s * 14.0, -22 + qAbs(s) * 4.0);
        p.setPen(QPen(rgb(190, 150, 60), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(foot, head + QPointF(0, 8));
        // The stalk's lean from upright, in the clockwise degrees rotate expects; hence x
        // difference first and height second. For s 3 in the 99 by 75 picture the differences are
        // 36 and 62, about 30 degrees.
        const qreal angle = qRadiansToDegrees(qAtan2(head.x() - foot.x(), foot.y() - head.y()));
        p.save();
        p.translate(head);
        p.rotate(angle);
        for (int k = 0; k < 7; ++k) {
            for (int side = -1; side <= 1; side += 2) {
                p.save();
                // Seven pairs of grains climb from y 8 to -22 along the leaning head; side mirrors
                // the offset, the tilt and the awn.
                p.translate(side * 2.2, 8 - k * 5.0);
                p.rotate(side * 25);
                p.setPen(QPen(rgb(160, 110, 30), 0.5));
                p.setBrush(roundFill({0, 0}, 3, grain.lighter(130), grain, grain.darker(140)));
                p.drawEllipse(QPointF(0, 0), 2.2, 3.6);
                p.setPen(QPen(rgb(200, 160, 80), 0.5));
                p.drawLine(QPointF(0, -3.6), QPointF(side * 4, -16));
                p.restore();
            }
        }
        p.restore();
    }
}

void drawUva(QPainter& p, const Box& b) {
    background(p, b, rgb(246, 246, 236), rgb(226, 226, 212));
    shadow(p, 0, 66, 26, 4);
    // a vine leaf, the stem, then the berries from the back rows forward
    leaf(p, {2, -50}, 34, 13, -15, rgb(70, 140, 50));
    p.setPen(QPen(rgb(100, 80, 40), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -62), QPointF(0, -40));
    const int rows[] = {5, 5, 4, 4, 3, 2, 1};
    for (int r = 0; r < 7; ++r) {
        for (int i = 0; i < rows[r]; ++i) {
            // Each row is centred by its own count: five berries run from x -30 to 30, four from
            // -22.5 to 22.5. The 2.0 matters, as whole-number division would set the four at -15
            // to 30. Berries are 16 wide but 15 apart, so they overlap slightly.
            const QPointF c((i - (rows[r] - 1) / 2.0) * 15, -34 + r * 14.5);
            p.setPen(QPen(rgb(50, 10, 60), 0.8));
            p.setBrush(roundFill(c, 8, rgb(200, 150, 220), rgb(110, 40, 130), rgb(50, 10, 60)));
            p.drawEllipse(c, 8, 8.5);
            p.setPen(Qt::NoPen);
            p.setBrush(rgb(255, 255, 255, 120));
            p.drawEllipse(c + QPointF(-3, -3), 1.8, 2.4);
        }
    }
}

// Size in pixels, and the function that fills it. The drawings take their extent from the Box, so
// the size can change here alone, though another shape shows more or less of the surroundings.
struct Picture {
    const char* file;
    int width;
    int height;
    void (*draw)(QPainter&, const Box&);
};

// The file name here is also the name written into the output folder. A new drawing needs its
// function above and a line here; main picks it up from the table.
const Picture kPictures[] = {
    {"cafe.jpg", 101, 134, drawCafe},       {"chile_rojo.jpg", 131, 131, drawChileRojo},
    {"cebolla.jpg", 120, 81, drawCebolla},  {"chile_verde.jpg", 96, 79, drawChileVerde},
    {"durazno.jpg", 122, 122, drawDurazno}, {"fresa.jpg", 98, 74, drawFresa},
    {"guayaba.jpg", 88, 90, drawGuayaba},   {"lechuga.jpg", 134, 101, drawLechuga},
    {"general.jpg", 122, 87, drawGeneral},  {"limon.jpg", 74, 98, drawLimon},
    {"manzana.jpg", 85, 90, drawManzana},   {"melon.jpg", 134, 101, drawMelon},
    {"naranja.jpg", 101, 103, drawNaranja}, {"pera.jpg", 96, 106, drawPera},
    {"pina.jpg", 73, 110, drawPina},        {"platano.jpg", 116, 98, drawPlatano},
    {"trigo.jpg", 99, 75, drawTrigo},       {"uva.jpg", 70, 103, drawUva},
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Checked after the application object is made, because Qt takes its own options, such as
    // -platform, out of the arguments. Wrong use ends with 2, a picture that could not be written
    // with 1.
    if (argc != 2) {
        std::fprintf(stderr, "uso: draw_crop_pictures CARPETA\n");
        return 2;
    }
    // The folder must already exist; saving does not create it and would fail at the first
    // picture.
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const Picture& picture : kPictures) {
        QImage image(picture.width, picture.height, QImage::Format_RGB32);
        // A new image holds undefined pixels, so it is filled before anything is painted.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal unit = qMin(picture.width, picture.height) / 100.0;
        // The move to the middle is given in pixels and so has to come before the scale. For 122
        // by 87 pixels a unit is 0.87 pixels, and the Box passed below is about 70.1 by 50.
        painter.translate(picture.width / 2.0, picture.height / 2.0);
        painter.scale(unit, unit);
        picture.draw(painter, Box{picture.width / 2.0 / unit, picture.height / 2.0 / unit});
        // Painting is finished before the image is read for saving.
        painter.end();
        const QString path = folder.filePath(QString::fromLatin1(picture.file));
        // Stops at the first failure; pictures saved before it stay in the folder.
        if (!image.save(path, "JPEG", 92)) {
            std::fprintf(stderr, "no se pudo escribir %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
