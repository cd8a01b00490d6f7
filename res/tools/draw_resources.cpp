// Draws the program's pictures into res/ (run once after changing a drawing):
//   draw_resources <res-folder>
// Every picture is made here from shapes and text; nothing is copied.
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&, QRectF)>;

// Lays the drawings out left to right in one image that is cell pixels high and cell times count
// wide; for example, cell 16 with six drawings gives 96x16, and drawing i gets the square at x =
// cell*i.
QImage Strip(int cell, const std::vector<Draw>& cells) {
  QImage img(cell * int(cells.size()), cell, QImage::Format_ARGB32);
  // Transparent fill, so any part of a cell that a drawing leaves unpainted stays see-through.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // save and restore keep the pen, brush, font and clip set by one drawing from leaking into the
    // next.
    p.save();
    cells[i](p, QRectF(cell * double(i), 0, cell, cell));
    p.restore();
  }
  return img;
}

void Folder(QPainter& p, QRectF r) {
  // Each drawing is designed on a 16-unit grid inside a square cell, and s turns units into
  // pixels: s is 1 for 16 px cells and 2 for 32 px cells.
  double s = r.width() / 16;
  QPainterPath tab;
  // The tab is drawn first so the body covers its lower part: the tab spans units 3 to 6 and the
  // body starts at 5.
  tab.addRoundedRect(QRectF(r.x() + 1 * s, r.y() + 3 * s, 6 * s, 3 * s), s, s);
  p.setPen(QPen(QColor(0xB0, 0x7A, 0x10), s * 0.8));
  p.setBrush(QColor(0xF2, 0xC2, 0x4E));
  p.drawPath(tab);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(0xFF, 0xDF, 0x80));
  g.setColorAt(1, QColor(0xF0, 0xB4, 0x30));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(r.x() + 1 * s, r.y() + 5 * s, 14 * s, 9 * s), s, s);
}

void Stop(QPainter& p, QRectF r) {
  double s = r.width() / 16;
  QPolygonF oct;
  QPointF c = r.center();
  for (int i = 0; i < 8; ++i) {
    // Vertices at 22.5 + 45*i degrees give the octagon flat top and bottom edges; a radius of 6.8
    // units keeps it, with its pen, inside the 8-unit half-cell.
    double a = (22.5 + 45 * i) * 3.14159265 / 180;
    oct << QPointF(c.x() + 6.8 * s * std::cos(a), c.y() + 6.8 * s * std::sin(a));
  }
  QRadialGradient g(c, 7 * s);
  g.setColorAt(0, QColor(0xF2, 0x5C, 0x4E));
  g.setColorAt(1, QColor(0xB8, 0x1E, 0x14));
  p.setPen(QPen(QColor(0x7A, 0x10, 0x0A), s * 0.8));
  p.setBrush(g);
  p.drawPolygon(oct);
  // The bar is 7 by 2 units, centred, and drawn without an outline.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(c.x() - 3.5 * s, c.y() - 1 * s, 7 * s, 2 * s));
}

void Disk(QPainter& p, QRectF r) {
  double s = r.width() / 16;
  p.setPen(QPen(QColor(0x1D, 0x3F, 0x72), s * 0.8));
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, QColor(0x5E, 0x8F, 0xD4));
  g.setColorAt(1, QColor(0x27, 0x55, 0x9A));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(r.x() + 1.5 * s, r.y() + 1.5 * s, 13 * s, 13 * s), 1.5 * s, 1.5 * s);
  p.setBrush(QColor(0xEE, 0xF3, 0xFA));
  // Both lighter rectangles are drawn over the body, one against its top edge and one near its
  // bottom.
  p.drawRect(QRectF(r.x() + 4 * s, r.y() + 1.5 * s, 8 * s, 5 * s));
  p.setBrush(QColor(0xD8, 0xE2, 0xF0));
  p.drawRect(QRectF(r.x() + 3.5 * s, r.y() + 9 * s, 9 * s, 5.5 * s));
}

void Document(QPainter& p, QRectF r) {
  double s = r.width() / 16;
  QPainterPath page;
  page.moveTo(r.x() + 3 * s, r.y() + 1 * s);
  page.lineTo(r.x() + 10 * s, r.y() + 1 * s);
  // The diagonal from (10,1) to (13,4) cuts off the page's top-right corner.
  page.lineTo(r.x() + 13 * s, r.y() + 4 * s);
  page.lineTo(r.x() + 13 * s, r.y() + 15 * s);
  page.lineTo(r.x() + 3 * s, r.y() + 15 * s);
  page.closeSubpath();
  p.setPen(QPen(QColor(0x55, 0x66, 0x80), s * 0.8));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.setPen(QPen(QColor(0x33, 0x72, 0xC4), s * 0.9));
  for (int i = 0; i < 4; ++i) p.drawLine(QPointF(r.x() + 5 * s, r.y() + (6 + 2.2 * i) * s), QPointF(r.x() + 11 * s, r.y() + (6 + 2.2 * i) * s));
}

void Round(QPainter& p, QRectF r, QColor a, QColor b, const QString& glyph) {
  double s = r.width() / 16;
  // The gradient centre is moved 2 units up and left of the circle's centre, so the lighter colour
  // a sits off-centre.
  QRadialGradient g(r.center() - QPointF(2 * s, 2 * s), 9 * s);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  p.setPen(QPen(b.darker(140), s * 0.8));
  p.setBrush(g);
  // The circle is inset 1.2 units on each side.
  p.drawEllipse(r.adjusted(1.2 * s, 1.2 * s, -1.2 * s, -1.2 * s));
  QFont f("DejaVu Sans");
  // 11 units: an 11 px glyph in 16 px cells and 22 px in 32 px cells.
  f.setPixelSize(int(11 * s));
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, glyph);
}

void Help(QPainter& p, QRectF r) { Round(p, r, QColor(0x7F, 0xB2, 0xF0), QColor(0x1F, 0x5F, 0xB8), "?"); }
void Info(QPainter& p, QRectF r) { Round(p, r, QColor(0x86, 0xD0, 0x8A), QColor(0x2A, 0x86, 0x3A), "i"); }

void Table(QPainter& p, QRectF r) {
  double s = r.width() / 16;
  p.setPen(QPen(QColor(0x2B, 0x4E, 0x80), s * 0.8));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(r.x() + 1.5 * s, r.y() + 2.5 * s, 13 * s, 11 * s));
  p.setBrush(QColor(0x5E, 0x8F, 0xD4));
  p.drawRect(QRectF(r.x() + 1.5 * s, r.y() + 2.5 * s, 13 * s, 3 * s));
  // Two row lines under the 3-unit header, at y = 8.2 and 10.9; the vertical line splits the
  // columns from the header's bottom to the table's bottom.
  for (int i = 1; i < 3; ++i) p.drawLine(QPointF(r.x() + 1.5 * s, r.y() + (5.5 + 2.7 * i) * s), QPointF(r.x() + 14.5 * s, r.y() + (5.5 + 2.7 * i) * s));
  p.drawLine(QPointF(r.x() + 6 * s, r.y() + 5.5 * s), QPointF(r.x() + 6 * s, r.y() + 13.5 * s));
}

void Query(QPainter& p, QRectF r) {
  double s = r.width() / 16;
  // The magnifier's ring and handle are drawn over a full Document picture.
  Document(p, r);
  p.setPen(QPen(QColor(0xC0, 0x6A, 0x10), 1.6 * s));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(r.x() + 6.5 * s, r.y() + 7 * s, 5 * s, 5 * s));
  p.drawLine(QPointF(r.x() + 10.8 * s, r.y() + 11.3 * s), QPointF(r.x() + 14 * s, r.y() + 14.5 * s));
}

void Relation(QPainter& p, QRectF r) {
  double s = r.width() / 16;
  p.setPen(QPen(QColor(0x2B, 0x4E, 0x80), s * 0.8));
  p.setBrush(QColor(0xD8, 0xE6, 0xF8));
  p.drawRect(QRectF(r.x() + 0.5 * s, r.y() + 1.5 * s, 7 * s, 6 * s));
  p.drawRect(QRectF(r.x() + 8.5 * s, r.y() + 8.5 * s, 7 * s, 6 * s));
  p.setPen(QPen(QColor(0xC0, 0x6A, 0x10), 1.4 * s));
  // The connector runs down from the first box's bottom at x = 4 to y = 11.5, then right to the
  // second box's left edge at x = 8.5.
  p.drawLine(QPointF(r.x() + 4 * s, r.y() + 7.5 * s), QPointF(r.x() + 4 * s, r.y() + 11.5 * s));
  p.drawLine(QPointF(r.x() + 4 * s, r.y() + 11.5 * s), QPointF(r.x() + 8.5 * s, r.y() + 11.5 * s));
}

// The program's sign: a database drum with a green repair mark.
void Logo(QPainter& p, QRectF r) {
  // A 32-unit grid: at 96 px s is 3, at 16 px it is 0.5.
  double s = r.width() / 32;
  QLinearGradient body(r.topLeft(), r.topRight());
  body.setColorAt(0, QColor(0x2A, 0x5A, 0xA8));
  body.setColorAt(0.5, QColor(0x6C, 0x9E, 0xE6));
  body.setColorAt(1, QColor(0x23, 0x4C, 0x90));
  p.setPen(QPen(QColor(0x16, 0x33, 0x66), s));
  p.setBrush(body);
  QRectF drum(r.x() + 4 * s, r.y() + 5 * s, 20 * s, 22 * s);
  // The body runs from 3 units below the drum's top to 3 above its bottom; the bottom ellipse's
  // lower arc then forms the drum's base.
  p.drawRect(QRectF(drum.x(), drum.y() + 3 * s, drum.width(), drum.height() - 6 * s));
  p.drawEllipse(QRectF(drum.x(), drum.bottom() - 6 * s, drum.width(), 6 * s));
  p.setPen(Qt::NoPen);
  // Repainting the body without a pen, inset half a unit, hides the bottom ellipse's upper arc and
  // the rectangle's lower edge but keeps the side lines.
  p.drawRect(QRectF(drum.x() + 0.5 * s, drum.y() + 3 * s, drum.width() - s, drum.height() - 6 * s));
  p.setPen(QPen(QColor(0x16, 0x33, 0x66), s));
  p.setBrush(QColor(0xA8, 0xC8, 0xF4));
  // The top ellipse is drawn last, so it covers the rectangle's top edge.
  p.drawEllipse(QRectF(drum.x(), drum.y(), drum.width(), 6 * s));
  p.setPen(QPen(QColor(0xC8, 0xDC, 0xF8), 0.8 * s));
  // Angles are in sixteenths of a degree: starting at 180 degrees and sweeping 180 draws each
  // ellipse's lower half, 6 and 12 units down.
  for (int i = 1; i < 3; ++i) p.drawArc(QRectF(drum.x(), drum.y() + 6 * i * s, drum.width(), 6 * s), 180 * 16, 180 * 16);
  // The mark spans units 17 to 30, overlapping the drum's lower right.
  QRectF mark(r.x() + 17 * s, r.y() + 17 * s, 13 * s, 13 * s);
  p.setPen(QPen(QColor(0x1C, 0x6A, 0x2A), s));
  p.setBrush(QColor(0x3D, 0xB0, 0x52));
  p.drawEllipse(mark);
  p.setPen(QPen(Qt::white, 2.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(mark.x() + 3 * s, mark.center().y()), QPointF(mark.x() + 5.7 * s, mark.bottom() - 3.3 * s),
                            QPointF(mark.right() - 3 * s, mark.y() + 3.5 * s)}));
}

QImage Splash() {
  // RGB32 has no alpha, so the margin and the card's rounded corners keep the key colour filled
  // first; the card is inset 6 px.
  QImage img(420, 260, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));  // the key colour that the splash window leaves out
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF card(6, 6, 408, 248);
  QLinearGradient g(card.topLeft(), card.bottomRight());
  g.setColorAt(0, QColor(0x1E, 0x3F, 0x74));
  g.setColorAt(1, QColor(0x3B, 0x78, 0xC8));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(card, 14, 14);
  QPainterPath clip;
  clip.addRoundedRect(card, 14, 14);
  // The clip keeps the translucent ellipse inside the card's rounded outline; clipping is turned
  // off again before the logo.
  p.setClipPath(clip);
  p.setBrush(QColor(255, 255, 255, 30));
  p.drawEllipse(QRectF(250, -60, 260, 220));
  p.setClipping(false);
  // Drawn at 96 px, so the logo's unit is 3 px.
  Logo(p, QRectF(30, 40, 96, 96));
  QFont title("DejaVu Sans");
  title.setPixelSize(25);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(140, 50, 270, 40), Qt::AlignLeft | Qt::AlignVCenter, "Velmora Brisquel");
  QFont sub("DejaVu Sans");
  sub.setPixelSize(16);
  p.setFont(sub);
  p.setPen(QColor(0xD8, 0xE6, 0xF8));
  p.drawText(QRectF(140, 90, 270, 24), Qt::AlignLeft | Qt::AlignVCenter, "Access database recovery  v5.0");
  QFont small("DejaVu Sans");
  small.setPixelSize(12);
  p.setFont(small);
  p.drawText(QRectF(30, 200, 370, 20), Qt::AlignLeft | Qt::AlignVCenter, "Reads damaged .mdb and .accdb files page by page");
  p.setPen(QPen(QColor(255, 255, 255, 120), 1));
  p.drawLine(QPointF(30, 170), QPointF(390, 170));
  return img;
}

QImage Banner() {
  // The image is not filled first; fillRect then covers every pixel with the gradient.
  QImage img(395, 85, QImage::Format_ARGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 395, 85);
  g.setColorAt(0, QColor(0x1E, 0x3F, 0x74));
  g.setColorAt(1, QColor(0x3B, 0x78, 0xC8));
  p.fillRect(img.rect(), g);
  Logo(p, QRectF(14, 10, 64, 64));
  QFont title("DejaVu Sans");
  title.setPixelSize(24);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(92, 14, 290, 32), Qt::AlignLeft | Qt::AlignVCenter, "Velmora Brisquel");
  QFont sub("DejaVu Sans");
  sub.setPixelSize(13);
  p.setFont(sub);
  p.setPen(QColor(0xD8, 0xE6, 0xF8));
  p.drawText(QRectF(92, 46, 290, 22), Qt::AlignLeft | Qt::AlignVCenter, "Access database recovery");
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform lets the tool run without a display; it must be set before QApplication
  // picks its platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(".");
  auto save = [&](const QImage& img, const char* name) { img.save(dir + "/" + name, "PNG"); };
  // The same list at 16 and 32 px keeps each command's cell index equal in both ribbon strips.
  std::vector<Draw> commands = {Folder, Stop, Disk, Document, Help, Info};
  save(Strip(16, commands), "ribbon16.png");
  save(Strip(32, commands), "ribbon32.png");
  // Two copies of the logo at 16 px: a 32x16 strip.
  save(Strip(16, {Logo, Logo}), "panel16.png");
  save(Strip(32, {Logo}), "main_button.png");
  save(Strip(64, {Logo}), "app_icon.png");
  save(Strip(16, {Folder, Table, Query, Relation}), "tree_items.png");
  save(Strip(16, {Help}), "help16.png");
  save(Strip(16, {Document}), "log_pane.png");
  save(Splash(), "splash.png");
  save(Banner(), "about_banner.png");
  return 0;
}
