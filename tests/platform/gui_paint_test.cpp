// Painting when no painter can be opened on a widget: its window's image
// could not be allocated (no memory left), which a paint event sent to the
// widget outside its window's repaint makes happen at will. The widget is
// not painted, and a group box of the Fusion style, whose frame Qt draws
// from a pixmap through the painter's device, does not crash.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

namespace {

// Counts the paint events that reach it.
class CountedGroupBox : public QGroupBox {
public:
  using QGroupBox::QGroupBox;
  int painted = 0;

protected:
  void paintEvent(QPaintEvent* e) override {
    ++painted;
    QGroupBox::paintEvent(e);
  }
};

TEST(Painting, AWidgetWithoutAnActivePainterIsNotPainted) {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  ASSERT_NE(fusion, nullptr);
  CountedGroupBox box("File settings");
  box.setStyle(fusion.get());
  box.resize(300, 120);
  {
    QPainter probe(&box);
    ASSERT_FALSE(probe.isActive());  // outside a repaint of its window
  }
  QPaintEvent event(QRect(0, 0, 300, 120));
  QApplication::sendEvent(&box, &event);
  EXPECT_EQ(box.painted, 0);

  // Painted into an image, as its window's repaint paints it, it paints.
  QImage image(300, 120, QImage::Format_ARGB32);
  ASSERT_FALSE(image.isNull());
  box.render(&image);
  EXPECT_GT(box.painted, 0);
}

}  // namespace
