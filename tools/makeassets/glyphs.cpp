/*
 * Paints the tool button glyphs and the picture of the statistics dialog as vector shapes. Each
 * glyph is a function that gets a painter and works from back to front on a 16 x 16 square, so a
 * later shape covers an earlier one. Glyph hands such a function to Supersample, and
 * MakeToolbarGlyphs pairs the resulting image with its file name. Pen and brush stay set from one
 * step to the next, so the order of the setter calls matters as much as that of the shapes. The
 * statistics picture is drawn the same way on 50 x 50 units and then copied into an image without
 * transparency.
 */
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

#include "assets.h"
#include "paint.h"

namespace makeassets {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The glyph functions use fixed coordinates for a square of 16 units, and ForwardArrow mirrors
// with a literal 16, so another value here needs new drawings as well.
constexpr int kGlyph = 16;
constexpr int kSuper = 8;

// The width counts in canvas units and a pen straddles its line: 1 wide along x = 1.5 it covers 1
// to 2, a whole glyph pixel. Many edges therefore lie on halves; on whole numbers the same line
// would cover two half pixels.
QPen Outline(QColor c, double w = 1.0) {
  return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QImage Glyph(const std::function<void(QPainter&)>& draw) {
  return Supersample(kGlyph, kGlyph, kSuper, draw);
}

// The stops lie at canvas heights, not relative to the shape, and beyond them the end colours
// continue. A shape that is moved up or down needs its top and bottom moved too, as Clan does by
// adding to its own top.
QLinearGradient Vertical(double top, double bottom, QColor a, QColor b) {
  QLinearGradient g(0, top, 0, bottom);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  return g;
}

void OpenFolder(QPainter& p) {
  const QColor line(128, 86, 16);
  QPainterPath back;
  back.moveTo(1.5, 3.5);
  back.lineTo(5.5, 3.5);
  back.lineTo(7, 5);
  back.lineTo(13.5, 5);
  back.lineTo(13.5, 13.5);
  back.lineTo(1.5, 13.5);
  back.closeSubpath();
  p.setPen(Outline(line));
  p.setBrush(Vertical(3, 14, QColor(236, 186, 70), QColor(196, 140, 36)));
  p.drawPath(back);
  // The sheet of paper reaches down to 11.5, but the front flap, painted later from 8.5 on, hides
  // its lower part, so it seems to stick out of the folder.
  p.setPen(Outline(QColor(150, 150, 150)));
  p.setBrush(QColor(250, 250, 246));
  p.drawRect(QRectF(3.5, 6.5, 8, 5));
  // The flap shares its bottom corners, 1.5 and 13.5, with the back, while its top edge is shifted
  // right to 4 and 15.5. This slant makes the folder look open.
  QPainterPath front;
  front.moveTo(4, 8.5);
  front.lineTo(15.5, 8.5);
  front.lineTo(13.5, 13.5);
  front.lineTo(1.5, 13.5);
  front.closeSubpath();
  p.setPen(Outline(line));
  p.setBrush(Vertical(8, 14, QColor(255, 224, 120), QColor(240, 178, 52)));
  p.drawPath(front);
}

void SaveDisk(QPainter& p) {
  QPainterPath body;
  body.moveTo(1.5, 1.5);
  body.lineTo(12.5, 1.5);
  body.lineTo(14.5, 3.5);
  body.lineTo(14.5, 14.5);
  body.lineTo(1.5, 14.5);
  body.closeSubpath();
  p.setPen(Outline(QColor(20, 46, 104)));
  p.setBrush(Vertical(1, 15, QColor(76, 128, 216), QColor(36, 82, 170)));
  p.drawPath(body);
  p.setPen(Qt::NoPen);
  p.setBrush(Vertical(2, 6, QColor(226, 230, 238), QColor(176, 184, 198)));
  p.drawRect(QRectF(4, 2, 7.5, 4.5));
  p.setBrush(QColor(40, 60, 100));
  p.drawRect(QRectF(9, 2.8, 1.6, 3));
  p.setPen(Outline(QColor(20, 46, 104)));
  p.setBrush(QColor(246, 244, 236));
  p.drawRect(QRectF(3.5, 8.5, 9, 6));
  p.setPen(Outline(QColor(170, 170, 190)));
  p.drawLine(QPointF(5, 10.5), QPointF(11, 10.5));
  p.drawLine(QPointF(5, 12.5), QPointF(11, 12.5));
}

// A small folded map sheet with a patch of land, used by the merge glyph.
void MapSheet(QPainter& p, double x, double y, double w, double h) {
  // Merge and Clan both call this. The patches take their size from w and h, but the land keeps a
  // fixed inset of 1.2 and 1.5. On return the pen is off and the brush is blue, so callers must
  // set both before they draw on.
  p.setPen(Outline(QColor(120, 100, 60)));
  p.setBrush(QColor(244, 232, 192));
  p.drawRect(QRectF(x, y, w, h));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(140, 190, 100));
  p.drawEllipse(QRectF(x + 1.2, y + 1.5, w * 0.55, h * 0.45));
  p.setBrush(QColor(110, 160, 220));
  p.drawEllipse(QRectF(x + w * 0.5, y + h * 0.55, w * 0.4, h * 0.35));
}

void Merge(QPainter& p) {
  MapSheet(p, 1.5, 1.5, 8, 9);
  MapSheet(p, 4.5, 4.5, 8, 9);
  p.setPen(Outline(QColor(20, 100, 30)));
  p.setBrush(Vertical(8, 16, QColor(90, 200, 90), QColor(30, 140, 40)));
  p.drawEllipse(QPointF(11.5, 11.5), 4, 4);
  p.setPen(QPen(QColor(250, 250, 246), 1.6, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(9.2, 11.5), QPointF(13.8, 11.5));
  p.drawLine(QPointF(11.5, 9.2), QPointF(11.5, 13.8));
}

void Spreadsheet(QPainter& p) {
  p.setPen(Outline(QColor(40, 100, 50)));
  p.setBrush(QColor(250, 252, 248));
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(52, 150, 72));
  p.drawRect(QRectF(2, 3, 12, 2.5));
  p.setPen(QPen(QColor(150, 190, 156), 1.0));
  for (double y : {7.5, 9.5, 11.5}) p.drawLine(QPointF(2, y), QPointF(14, y));
  for (double x : {5.5, 9.5}) p.drawLine(QPointF(x, 5.5), QPointF(x, 13));
  // A QPen has square caps by default, which lengthen a line by half its width. The grey column
  // lines from 5.5 thus begin at 5, inside the header that ends at 5.5, and these strokes in the
  // header's green cover that overlap.
  p.setPen(QPen(QColor(52, 150, 72), 1.0));
  p.drawLine(QPointF(5.5, 3), QPointF(5.5, 5.5));
  p.drawLine(QPointF(9.5, 3), QPointF(9.5, 5.5));
}

void Route(QPainter& p) {
  QPainterPath path;
  path.moveTo(3.5, 12.5);
  path.cubicTo(10, 14, 2.5, 6, 8.5, 6.5);
  path.cubicTo(11, 6.8, 11, 5, 12.5, 4.5);
  // Without this a brush would fill the open curve as if its ends were joined.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(110, 50, 20), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  // The dashes run along the same path as the brown line, 1 wide on 2.6, which leaves 0.8 of brown
  // on either side. Dash lengths count in pen widths, so 1.5 is 1.5 units only while the width is
  // 1. Flat caps keep the gaps open; square or round ones would shrink each from 1.5 to 0.5.
  QPen trail(QColor(250, 200, 90), 1.0, Qt::CustomDashLine, Qt::FlatCap);
  trail.setDashPattern({1.5, 1.5});
  p.setPen(trail);
  p.drawPath(path);
  p.setPen(Outline(QColor(20, 90, 20)));
  p.setBrush(QColor(70, 200, 70));
  p.drawEllipse(QPointF(3.5, 12.5), 2.5, 2.5);
  // The goal: a small flag in the colour of the route marks.
  p.setPen(QPen(QColor(60, 40, 30), 1.2, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(12.5, 0.8), QPointF(12.5, 6.5));
  p.setPen(Outline(QColor(130, 0, 60)));
  p.setBrush(QColor(224, 0, 128));
  QPainterPath flag;
  flag.moveTo(13, 1);
  flag.lineTo(15.6, 2.6);
  flag.lineTo(13, 4.2);
  flag.closeSubpath();
  p.drawPath(flag);
}

void Search(QPainter& p) {
  // The handle comes first so that the lens covers its inner end: the round cap reaches to about
  // 4.2 from the lens centre, well inside the rim.
  p.setPen(QPen(QColor(90, 60, 30), 3.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));
  p.setPen(QPen(QColor(50, 54, 64), 1.6));
  p.setBrush(QColor(220, 236, 252, 235));
  p.drawEllipse(QPointF(6.5, 6.5), 5, 5);
  // A small house inside the lens.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 64, 40));
  QPainterPath roof;
  roof.moveTo(3.2, 6.6);
  roof.lineTo(6.5, 3.3);
  roof.lineTo(9.8, 6.6);
  roof.closeSubpath();
  p.drawPath(roof);
  p.setBrush(QColor(150, 110, 70));
  p.drawRect(QRectF(4.3, 6.6, 4.4, 3.2));
}

void Marker(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawEllipse(QPointF(8, 14.6), 3.2, 1.1);
  p.setPen(QPen(QColor(120, 124, 132), 1.3, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(8, 8), QPointF(8, 14.5));
  // The centre of the gradient sits up and left of the ball's own centre, which puts the highlight
  // there. The far rim is about 6.9 away, beyond the radius of 5.5, and so keeps the darkest red.
  QRadialGradient ball(QPointF(6.6, 3.6), 5.5);
  ball.setColorAt(0, QColor(255, 170, 160));
  ball.setColorAt(0.35, QColor(230, 36, 40));
  ball.setColorAt(1, QColor(130, 8, 12));
  p.setPen(Outline(QColor(110, 6, 10)));
  p.setBrush(ball);
  p.drawEllipse(QPointF(8, 5.5), 4.5, 4.5);
}

void Settings(QPainter& p) {
  QPainterPath gear;
  const int teeth = 8;
  for (int i = 0; i < teeth * 4; ++i) {
    // Each tooth: two corners out at 7, two in at 5.4.
    const double a = (i - 1.5) * 2 * kPi / (teeth * 4);
    const double r = (i % 4 == 0 || i % 4 == 1) ? 7.2 : 5.4;
    const QPointF pt(8 + r * std::cos(a), 8 + r * std::sin(a));
    if (i == 0) {
      gear.moveTo(pt);
    } else {
      gear.lineTo(pt);
    }
  }
  gear.closeSubpath();
  QPainterPath hole;
  hole.addEllipse(QPointF(8, 8), 2.3, 2.3);
  // Cutting the hole out of the path, rather than painting a disc over it, keeps the middle
  // transparent and lets the pen outline its rim too.
  gear = gear.subtracted(hole);
  p.setPen(Outline(QColor(50, 56, 66)));
  p.setBrush(Vertical(1, 15, QColor(186, 194, 206), QColor(108, 118, 134)));
  p.drawPath(gear);
}

void Info(QPainter& p) {
  QRadialGradient disc(QPointF(6, 4.5), 11);
  disc.setColorAt(0, QColor(120, 180, 250));
  disc.setColorAt(1, QColor(24, 70, 180));
  p.setPen(Outline(QColor(20, 50, 130)));
  p.setBrush(disc);
  p.drawEllipse(QPointF(8, 8), 7, 7);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(252, 252, 250));
  p.drawEllipse(QPointF(8, 4.6), 1.25, 1.25);
  p.drawRect(QRectF(7, 6.8, 2, 5.7));
  p.drawRect(QRectF(6, 11.5, 4, 1));
  p.drawRect(QRectF(6, 6.8, 2, 1));
}

// Undo: an arrow bending back to the left over a hook; redo is its mirror image.
void BackArrow(QPainter& p) {
  const QColor line(24, 70, 150);
  QPainterPath hook;
  hook.moveTo(4.5, 6.5);
  hook.lineTo(10, 6.5);
  hook.cubicTo(16, 6.5, 16, 14, 10, 14);
  hook.lineTo(7, 14);
  p.setBrush(Qt::NoBrush);
  // The hook is stroked twice, 3.4 wide in dark blue and 1.6 in light blue, so 0.9 of the dark
  // shows on each side as an outline. The head must follow, as it covers the round cap at the
  // start of the hook.
  p.setPen(QPen(line, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(hook);
  p.setPen(QPen(QColor(90, 160, 240), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(hook);
  QPainterPath head;
  head.moveTo(0.8, 6.5);
  head.lineTo(6.5, 1.2);
  head.lineTo(6.5, 11.8);
  head.closeSubpath();
  p.setPen(Outline(line));
  p.setBrush(Vertical(1, 12, QColor(120, 186, 250), QColor(40, 110, 210)));
  p.drawPath(head);
}

void ForwardArrow(QPainter& p) {
  // Together the two calls map x to 16 - x, so the tip at 0.8 lands on 15.2. In the other order x
  // would become -16 - x, off the canvas. The painter stays mirrored afterwards, so anything drawn
  // next on it would be mirrored too.
  p.translate(16, 0);
  p.scale(-1, 1);
  BackArrow(p);
}

// The clan's shared map: a map sheet with two players in front of it, one in the blue of the
// undo arrows, one in a warm brown.
void Clan(QPainter& p) {
  MapSheet(p, 0.5, 0.5, 10, 9);
  // All heights are offsets from top, the gradient's included, so a player can be moved as a
  // whole. The shoulders reach top + 8.5: with 6.5 that is 15, or 15.5 with half the outline, just
  // within the glyph.
  const auto player = [&p](double x, double top, QColor light, QColor dark) {
    p.setPen(Outline(dark));
    p.setBrush(Vertical(top + 3, top + 9, light, dark));
    QPainterPath shoulders;
    shoulders.moveTo(x - 3.2, top + 8.5);
    shoulders.cubicTo(x - 3.2, top + 4, x + 3.2, top + 4, x + 3.2, top + 8.5);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.setBrush(light);
    p.drawEllipse(QPointF(x, top + 2.2), 2, 2);
  };
  // The blue player spans x from 4.3 to 10.7 and the brown one from 8.8 to 15.2, so the second
  // call decides who stands in front.
  player(7.5, 5.8, QColor(120, 186, 250), QColor(24, 70, 150));
  player(12, 6.5, QColor(240, 176, 110), QColor(130, 62, 20));
}

}  // namespace

// The names become file names in main, so they must differ from those of the other pictures. The
// program calls this twice, the second time after SetScale(2), and saves that set with "@2x"
// added.
std::vector<NamedImage> MakeToolbarGlyphs() {
  return {
      {"toolbar_open", Glyph(OpenFolder)},   {"toolbar_save", Glyph(SaveDisk)},
      {"toolbar_merge", Glyph(Merge)},       {"toolbar_excel", Glyph(Spreadsheet)},
      {"toolbar_route", Glyph(Route)},       {"toolbar_search", Glyph(Search)},
      {"toolbar_marker", Glyph(Marker)},     {"toolbar_settings", Glyph(Settings)},
      {"toolbar_info", Glyph(Info)},         {"toolbar_undo", Glyph(BackArrow)},
      {"toolbar_redo", Glyph(ForwardArrow)}, {"toolbar_clan", Glyph(Clan)},
  };
}

// The emblem of the statistics dialog: a folded map with a route and a compass rose, on the
// teal of the panel it sits on.
QImage MakeStatisticsPicture() {
  const QImage art = Supersample(50, 50, kSuper, [](QPainter& p) {
    p.fillRect(QRectF(0, 0, 50, 50), QColor(0, 128, 128));
    // Three panels of a folded sheet, alternately lit and in shade.
    const double xs[4] = {4, 18, 32, 46};
    const double tops[4] = {9, 6, 9, 6};
    const double bottoms[4] = {44, 41, 44, 41};
    // Panel i spans fold lines i and i + 1, so neighbours share an edge. Panel 0 runs from x 4 to
    // 18 with its top rising from 9 to 6, and panel 1 falls back to 9 at x 32.
    for (int i = 0; i < 3; ++i) {
      QPainterPath panel;
      panel.moveTo(xs[i], tops[i]);
      panel.lineTo(xs[i + 1], tops[i + 1]);
      panel.lineTo(xs[i + 1], bottoms[i + 1]);
      panel.lineTo(xs[i], bottoms[i]);
      panel.closeSubpath();
      p.setPen(Outline(QColor(120, 96, 52), 1.2));
      p.setBrush(i % 2 == 0 ? QColor(246, 234, 196) : QColor(224, 206, 160));
      p.drawPath(panel);
    }
    // Land and water on the sheet.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(126, 184, 110, 220));
    QPainterPath land;
    land.moveTo(8, 13);
    land.cubicTo(13, 9, 21, 12, 20, 19);
    land.cubicTo(19.5, 25, 13, 24, 12, 29);
    land.cubicTo(11, 33, 6.5, 32, 6.5, 26);
    land.cubicTo(6.5, 21, 4.5, 16, 8, 13);
    p.drawPath(land);
    p.setBrush(QColor(110, 164, 224, 220));
    p.drawEllipse(QRectF(22, 12, 10, 7));
    // A dotted route to a cross.
    p.setPen(QPen(QColor(200, 32, 32), 1.6, Qt::DotLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath route;
    route.moveTo(10, 38);
    route.cubicTo(18, 36, 14, 26, 24, 25);
    p.drawPath(route);
    p.setPen(QPen(QColor(200, 32, 32), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(25, 22), QPointF(29, 26));
    p.drawLine(QPointF(29, 22), QPointF(25, 26));
    // The compass rose over the lower right corner.
    const QPointF c(36, 34);
    p.setPen(Outline(QColor(70, 54, 30), 1.2));
    QRadialGradient face(c - QPointF(3, 3), 14);
    face.setColorAt(0, QColor(255, 252, 240));
    face.setColorAt(1, QColor(226, 214, 180));
    p.setBrush(face);
    p.drawEllipse(c, 11.5, 11.5);
    // The needle is a triangle with its tip at length from c and a base of twice width through c.
    // As y grows downwards, -kPi / 2 points up: the red needle has its tip at (36, 24) and its
    // base from 33.4 to 38.6.
    auto point = [&](double angle, double length, double width, QColor colour) {
      const QPointF dir(std::cos(angle), std::sin(angle));
      const QPointF side(-dir.y(), dir.x());
      QPainterPath tip;
      tip.moveTo(c + dir * length);
      tip.lineTo(c + side * width);
      tip.lineTo(c - side * width);
      tip.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawPath(tip);
    };
    // The short diagonal points go first so that the four long needles lie over their bases.
    for (int i = 0; i < 4; ++i) {
      point(kPi / 4 + i * kPi / 2, 7, 1.6, QColor(150, 130, 96));
    }
    point(-kPi / 2, 10, 2.6, QColor(206, 30, 30));
    point(kPi / 2, 10, 2.6, QColor(60, 60, 70));
    point(0, 10, 2.6, QColor(60, 60, 70));
    point(kPi, 10, 2.6, QColor(60, 60, 70));
    p.setBrush(QColor(240, 200, 80));
    p.setPen(Outline(QColor(70, 54, 30), 0.8));
    p.drawEllipse(c, 1.6, 1.6);
  });
  // The ground fills the whole canvas, so no transparency is needed in the result: each pixel
  // keeps its colour and has its alpha set to 255. The size comes from art, not from a literal 50.
  QImage opaque(art.size(), QImage::Format_RGB32);
  for (int y = 0; y < art.height(); ++y) {
    for (int x = 0; x < art.width(); ++x) opaque.setPixel(x, y, art.pixel(x, y) | 0xFF000000u);
  }
  return opaque;
}

}  // namespace makeassets
