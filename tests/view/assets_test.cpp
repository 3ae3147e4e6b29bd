// The pictures the view draws with, as the program loads them from its resources.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Takes the bare name, without folder or extension. A name with no resource behind it gives a null
// image instead of an error, which the portal frame test uses to prove where the sequence ends.
QImage Load(const std::string& name) {
  return QImage(QString::fromStdString(":/assets/" + name + ".png"));
}

// The keys carry a full alpha byte because QImage::pixel reports alpha 255 for a picture without
// an alpha channel, so whole values can be compared.
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kTeal = 0xFF008080u;
constexpr QRgb kGrey = 0xFF808080u;

// A picture whose transparent pixels are marked by one exact colour, the key, instead of by alpha.
struct KeyPicture {
  const char* name;
  int width;
  int height;
  QRgb key;
};

const std::vector<KeyPicture> kKeyPictures = {
    {"radiation1", 13, 8, kWhite}, {"radiation2", 13, 8, kWhite}, {"radiation3", 13, 8, kWhite},
    {"radiation4", 13, 8, kWhite}, {"radiation5", 13, 8, kWhite}, {"danger", 10, 10, kTeal},
    {"building", 12, 12, kWhite},  {"plant", 12, 12, kWhite},     {"lab", 12, 12, kWhite},
    {"office", 12, 12, kWhite},    {"mine", 9, 10, kWhite},       {"portal", 10, 10, kWhite},
    {"pin", 16, 22, kWhite},
};

// Compares channel by channel and ignores alpha; the tolerance itself still counts as near.
// Against white with tolerance 24, (231, 231, 231) is near, while a single channel at 230 is
// enough to make it differ.
bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(KeyPictures, HaveTheirSizeAndTheKeyAtTheBottomLeftAndNoFringe) {
  for (const KeyPicture& k : kKeyPictures) {
    SCOPED_TRACE(k.name);
    const QImage image = Load(k.name);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), k.width);
    EXPECT_EQ(image.height(), k.height);
    // Transparency must come from the key alone. An alpha channel could also make a pixel differ
    // from the key while its colour is the same.
    EXPECT_FALSE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixel(0, image.height() - 1), k.key);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        if (c == k.key) continue;
        ++drawn;
        // A drawn pixel beside a transparent one must not be a blend toward the key: on dark
        // ground such pixels would show as a pale halo.
        const bool besideKey = (x > 0 && image.pixel(x - 1, y) == k.key) ||
                               (x + 1 < image.width() && image.pixel(x + 1, y) == k.key) ||
                               (y > 0 && image.pixel(x, y - 1) == k.key) ||
                               (y + 1 < image.height() && image.pixel(x, y + 1) == k.key);
        if (besideKey) {
          // Pixels of exactly the key were skipped above, so what fails here is a near miss: a
          // colour within 24 of the key in all three channels.
          EXPECT_FALSE(Near(c, k.key, 24)) << "at " << x << "," << y;
        }
      }
    }
    // The division is in whole numbers: a 13 x 8 picture has 104 pixels, 104 / 5 is 20, so at
    // least 21 must be drawn. This catches a picture that is nothing but key.
    EXPECT_GT(drawn, image.width() * image.height() / 5);
  }
}

TEST(KeyPictures, RadiationLevelsShareOneShapeInDifferentColours) {
  const QImage first = Load("radiation1");
  for (const char* name : {"radiation2", "radiation3", "radiation4", "radiation5"}) {
    SCOPED_TRACE(name);
    const QImage other = Load(name);
    ASSERT_EQ(other.size(), first.size());
    bool differs = false;
    for (int y = 0; y < first.height(); ++y) {
      for (int x = 0; x < first.width(); ++x) {
        // Compares only whether each pixel is the key, so the outlines must match exactly while
        // the colours inside them are free.
        EXPECT_EQ(first.pixel(x, y) == kWhite, other.pixel(x, y) == kWhite);
        differs = differs || first.pixel(x, y) != other.pixel(x, y);
      }
    }
    EXPECT_TRUE(differs);
  }
}

// Counts the pixels of exactly one colour, each true comparison adding 1; a blended or slightly
// shifted shade does not count.
TEST(KeyPictures, RouteMarkIsInTheRouteColour) {
  const QImage pennant = Load("portal");
  int routeColoured = 0;
  for (int y = 0; y < pennant.height(); ++y) {
    for (int x = 0; x < pennant.width(); ++x)
      routeColoured += pennant.pixel(x, y) == qRgb(224, 0, 128);
  }
  EXPECT_GE(routeColoured, 10);
}

TEST(KeyPictures, PinPointsDownFromTheMiddle) {
  const QImage pin = Load("pin");
  const int bottom = pin.height() - 1;
  for (int x = 0; x < pin.width(); ++x) {
    // In the bottom row column 7 must be drawn and the others must be key. That also leaves the
    // bottom-left pixel white, as the key test above demands.
    EXPECT_EQ(pin.pixel(x, bottom) != kWhite, x == 7) << "column " << x;
  }
  // The restore of the square under the pin leaves the picture's first column alone at the
  // smallest scale, so nothing may be drawn there.
  for (int y = 0; y < pin.height(); ++y) EXPECT_EQ(pin.pixel(0, y), kWhite);
}

// Averages each channel over all 30000 pixels and allows 3 either way, so the grain may change as
// long as the overall colour holds.
TEST(BaseTexture, IsOpaqueWithTheMeanColourOfTheTintArithmetic) {
  const QImage base = Load("base");
  ASSERT_EQ(base.size(), QSize(200, 150));
  EXPECT_FALSE(base.hasAlphaChannel());
  double r = 0, g = 0, b = 0;
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      const QRgb c = base.pixel(x, y);
      r += qRed(c);
      g += qGreen(c);
      b += qBlue(c);
    }
  }
  const double n = 200.0 * 150.0;
  EXPECT_NEAR(r / n, 229, 3);
  EXPECT_NEAR(g / n, 217, 3);
  EXPECT_NEAR(b / n, 109, 3);
}

TEST(BaseTexture, HasGrainAndRepeatsWhereTheMapWrapsItsBlocks) {
  const QImage base = Load("base");
  ASSERT_EQ(base.size(), QSize(200, 150));
  // The limits start crossed over, so the first pixel sets both of them.
  int lo = 255, hi = 0;
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      const QRgb c = base.pixel(x, y);
      lo = std::min(lo, qGreen(c));
      hi = std::max(hi, qGreen(c));
      // The map copies a square from (x mod 100, y mod 75): the ground must go on unbroken.
      EXPECT_EQ(c, base.pixel(x % 100, y % 75)) << x << "," << y;
    }
  }
  // A flat picture would pass the repeat check with a spread of 0; this demands visible variation
  // in the green channel.
  EXPECT_GT(hi - lo, 30);
}

TEST(MarkerPicker, GridIsGreyAndIconZeroIsEmpty) {
  const QImage picker = Load("markers");
  ASSERT_EQ(picker.size(), QSize(45, 45));
  // Lines at every eleventh pixel leave sixteen cells of 10 x 10 between them.
  for (int line : {0, 11, 22, 33, 44}) {
    for (int i = 0; i < 45; ++i) {
      EXPECT_EQ(picker.pixel(line, i), kGrey) << "column " << line << " row " << i;
      EXPECT_EQ(picker.pixel(i, line), kGrey) << "row " << line << " column " << i;
    }
  }
  for (int m = 0; m < 16; ++m) {
    SCOPED_TRACE(m);
    int drawn = 0;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        // Icons run row by row, four to a row, and the 1 steps over the grid line. Icon 6 is in
        // column 2 of row 1, so its cell starts at (23, 12).
        const QRgb c = picker.pixel((m % 4) * 11 + 1 + x, (m / 4) * 11 + 1 + y);
        drawn += c != kWhite;
        // Grid grey is barred inside the cells, so a line that is doubled or out of place fails
        // here even if the expected lines are present.
        EXPECT_NE(c, kGrey);
      }
    }
    if (m == 0) {
      EXPECT_EQ(drawn, 0);
    } else {
      EXPECT_GE(drawn, 15);
    }
  }
}

// qGray weighs the channels into one brightness from 0 to 255; the lower half counts as ink.
bool Dark(QRgb c) {
  return qGray(c) < 128;
}

TEST(Rulers, TicksSitOnTheMultiplesOfTwenty) {
  const QImage top = Load("ruler_top");
  const QImage left = Load("ruler_left");
  ASSERT_EQ(top.size(), QSize(369, 9));
  ASSERT_EQ(left.size(), QSize(9, 360));
  for (int c = -179; c <= 179; ++c) {
    // Coordinate 0 lies at column 189 of the top ruler and row 180 of the left one, so 179 reaches
    // the last column, 368, and the last row, 359. The remainder of a negative multiple is 0 too,
    // so -160 is a tick like 160.
    const bool tick = c % 20 == 0 && c >= -160 && c <= 160;
    for (int d = 6; d <= 7; ++d) {
      EXPECT_EQ(Dark(top.pixel(189 + c, d)), tick) << "top ruler, coordinate " << c;
      EXPECT_EQ(Dark(left.pixel(d, 180 + c)), tick) << "left ruler, coordinate " << c;
    }
  }
  // Numbers stand beside the ticks.
  int topInk = 0, leftInk = 0;
  for (int x = 0; x < 369; ++x) {
    for (int y = 0; y < 5; ++y) topInk += Dark(top.pixel(x, y));
  }
  for (int y = 0; y < 360; ++y) {
    for (int x = 0; x < 5; ++x) leftInk += Dark(left.pixel(x, y));
  }
  // There are 17 ticks from -160 to 160; the limit asks for more than 15 dark pixels per number on
  // average, 255 in all.
  EXPECT_GT(topInk, 17 * 15);
  EXPECT_GT(leftInk, 17 * 15);
}

TEST(PortalFrames, EighteenMaskedFramesThatMove) {
  // Each frame is drawn over the previous one with nothing restored beneath, so all of them
  // cover the same pixels, each either fully or not at all: anything else leaves traces.
  const QImage first = Load("portal_00").convertToFormat(QImage::Format_ARGB32);
  QImage previous;
  for (int f = 0; f < 18; ++f) {
    SCOPED_TRACE(f);
    // Single digits are padded, so frame 7 is portal_07.
    const std::string name = std::string("portal_") + (f < 10 ? "0" : "") + std::to_string(f);
    const QImage frame = Load(name).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(frame.size(), QSize(16, 16));
    // Asks the picture as loaded, because the converted frame has an alpha channel whatever the
    // source had.
    EXPECT_TRUE(Load(name).hasAlphaChannel());
    int opaque = 0, clear = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const int alpha = qAlpha(frame.pixel(x, y));
        opaque += alpha == 255;
        clear += alpha == 0;
        EXPECT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
        // Matching the first frame's mask pixel by pixel is what makes every frame cover its
        // predecessor completely.
        EXPECT_EQ(alpha, qAlpha(first.pixel(x, y))) << x << "," << y;
      }
    }
    EXPECT_GT(opaque, 50);
    EXPECT_GT(clear, 20);
    if (!previous.isNull()) {
      // Neighbouring frames must differ, or the animation would seem to stall; the first pass has
      // no predecessor and skips this.
      EXPECT_NE(frame, previous);
    }
    previous = frame;
  }
  // The sequence must stop after number 17, so an added frame fails here until the count above
  // follows.
  EXPECT_TRUE(Load("portal_18").isNull());
}

TEST(ToolbarGlyphs, TwelveGlyphsWithTransparentGround) {
  for (const char* name : {"toolbar_open", "toolbar_save", "toolbar_merge", "toolbar_excel",
                           "toolbar_route", "toolbar_search", "toolbar_marker", "toolbar_settings",
                           "toolbar_info", "toolbar_undo", "toolbar_redo", "toolbar_clan"}) {
    SCOPED_TRACE(name);
    const QImage glyph = Load(name).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(glyph.size(), QSize(16, 16));
    int opaque = 0, clear = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Smoothed edges are allowed here, unlike in the portal frames: a pixel with alpha from 1
        // to 249 counts neither as opaque nor as clear.
        opaque += qAlpha(glyph.pixel(x, y)) >= 250;
        clear += qAlpha(glyph.pixel(x, y)) == 0;
      }
    }
    EXPECT_GT(opaque, 12);
    EXPECT_GT(clear, 10);
  }
}

TEST(StatisticsPicture, IsOpaque) {
  const QImage picture = Load("statistics").convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(picture.size(), QSize(50, 50));
  for (int y = 0; y < 50; ++y) {
    // ASSERT ends the test at the first pixel that is not opaque, instead of reporting up to 2500
    // failures.
    for (int x = 0; x < 50; ++x) ASSERT_EQ(qAlpha(picture.pixel(x, y)), 255);
  }
}

}  // namespace
