#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

#include "assets.h"

namespace makeassets {
namespace {

// The program's icon, a folded map of the world with a route to a cross and a compass rose on a
// teal tile, is drawn on a 256 x 256 canvas from one list of shapes. The same list is painted
// into the PNG sizes and written out as the scalable SVG, so the two never differ.
constexpr double kCanvas = 256;

enum class Kind { kPath, kEllipse };

struct Shape {
  Kind kind;
  // kPath: an outline in SVG path words, "M x y", "L x y", "C x1 y1 x2 y2 x y" and "Z" only.
  std::string_view path;
  // kEllipse: centre and radii.
  double cx, cy, rx, ry;
  QRgb fill;    // 0: not filled
  QRgb stroke;  // 0: no outline
  double width;
  double dash;  // length of dashes and gaps along the outline; 0: solid
};

constexpr QRgb kNone = 0;

Shape Path(std::string_view d, QRgb fill, QRgb stroke = kNone, double width = 0, double dash = 0) {
  return {Kind::kPath, d, 0, 0, 0, 0, fill, stroke, width, dash};
}

Shape Ellipse(double cx, double cy, double rx, double ry, QRgb fill, QRgb stroke = kNone,
              double width = 0) {
  return {Kind::kEllipse, {}, cx, cy, rx, ry, fill, stroke, width, 0};
}

std::vector<Shape> IconShapes() {
  const QRgb tile = 0xFF0E7C7Bu, tileEdge = 0xFF06504Fu;
  const QRgb lit = 0xFFF6EAC4u, shade = 0xFFE0CEA0u, fold = 0xFF785F34u;
  const QRgb red = 0xFFC82020u, dark = 0xFF3C3C46u, brown = 0xFF46361Eu;
  return {
      // The tile, its corners rounded.
      Path("M 52 12 L 204 12 C 226 12 244 30 244 52 L 244 204 C 244 226 226 244 204 244 "
           "L 52 244 C 30 244 12 226 12 204 L 12 52 C 12 30 30 12 52 12 Z",
           tile, tileEdge, 6),
      // Three panels of the folded sheet, alternately lit and in shade.
      Path("M 40 58 L 96 44 L 96 200 L 40 214 Z", lit, fold, 5),
      Path("M 96 44 L 152 58 L 152 214 L 96 200 Z", shade, fold, 5),
      Path("M 152 58 L 212 44 L 212 200 L 152 214 Z", lit, fold, 5),
      // Land and a lake.
      Path("M 58 76 C 84 60 118 70 114 102 C 112 128 84 124 80 146 C 76 166 54 162 54 134 "
           "C 54 112 42 92 58 76 Z",
           0xFF7EB86Eu),
      Ellipse(150, 92, 24, 15, 0xFF6EA4E0u),
      // A dashed route to a cross.
      Path("M 64 186 C 102 178 84 128 128 124", kNone, red, 7, 10),
      Path("M 126 100 L 146 120 M 146 100 L 126 120", kNone, red, 9),
      // The compass rose: its face, the three dark needles and the red one to the north.
      Ellipse(178, 166, 44, 44, 0xFFF8F2E0u, brown, 5),
      Path("M 178 166 L 170 174 L 214 166 L 170 158 Z", dark),
      Path("M 178 166 L 186 158 L 142 166 L 186 174 Z", dark),
      Path("M 178 166 L 170 158 L 178 206 L 186 158 Z", dark),
      Path("M 178 166 L 186 174 L 178 126 L 170 174 Z", red),
      Ellipse(178, 166, 6, 6, 0xFFF0C850u, brown, 3),
  };
}

QPainterPath ToPainterPath(std::string_view d) {
  std::istringstream in{std::string(d)};
  QPainterPath path;
  std::string word;
  while (in >> word) {
    double v[6] = {};
    if (word == "M" || word == "L") {
      in >> v[0] >> v[1];
      if (word == "M") {
        path.moveTo(v[0], v[1]);
      } else {
        path.lineTo(v[0], v[1]);
      }
    } else if (word == "C") {
      for (double& x : v) in >> x;
      path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (word == "Z") {
      path.closeSubpath();
    } else {
      std::fprintf(stderr, "icon path has an unknown word \"%s\"\n", word.c_str());
      std::abort();
    }
  }
  return path;
}

QPen Pen(const Shape& s) {
  if (s.stroke == kNone) return Qt::NoPen;
  QPen pen(QColor::fromRgba(s.stroke), s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  // A pen's dash pattern counts in pen widths.
  if (s.dash > 0) pen.setDashPattern({s.dash / s.width, s.dash / s.width});
  return pen;
}

std::string SvgColour(QRgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
  return text;
}

}  // namespace

QImage MakeAppIcon(int side) {
  QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(side / kCanvas, side / kCanvas);
  for (const Shape& s : IconShapes()) {
    p.setPen(Pen(s));
    p.setBrush(s.fill == kNone ? QBrush(Qt::NoBrush) : QBrush(QColor::fromRgba(s.fill)));
    if (s.kind == Kind::kEllipse) {
      p.drawEllipse(QPointF(s.cx, s.cy), s.rx, s.ry);
    } else {
      p.drawPath(ToPainterPath(s.path));
    }
  }
  p.end();
  return icon.convertToFormat(QImage::Format_ARGB32);
}

std::string MakeAppIconSvg() {
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
         "viewBox=\"0 0 256 256\">\n";
  for (const Shape& s : IconShapes()) {
    if (s.kind == Kind::kEllipse) {
      svg << "  <ellipse cx=\"" << s.cx << "\" cy=\"" << s.cy << "\" rx=\"" << s.rx << "\" ry=\""
          << s.ry << "\"";
    } else {
      svg << "  <path d=\"" << s.path << "\"";
    }
    svg << " fill=\"" << (s.fill == kNone ? "none" : SvgColour(s.fill)) << "\"";
    if (s.stroke != kNone) {
      svg << " stroke=\"" << SvgColour(s.stroke) << "\" stroke-width=\"" << s.width
          << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
      if (s.dash > 0) svg << " stroke-dasharray=\"" << s.dash << ' ' << s.dash << "\"";
    }
    svg << "/>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace makeassets
