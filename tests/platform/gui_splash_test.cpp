#include <gtest/gtest.h>

#include <QBitmap>
#include <QDir>
#include <QImage>
#include <QRegion>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/gui/frame.h"

// The splash's transparent colour is left out of the window's shape as well
// as made see-through: without a compositing desktop, see-through pixels are
// drawn black, and the picture would stand in a black box.
TEST(Splash, TheTransparentColourIsOutsideTheWindowShape) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage img(60, 40, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  for (int y = 5; y < 35; ++y)
    for (int x = 5; x < 55; ++x) img.setPixel(x, y, qRgb(30, 60, 120));
  const QString path = dir.filePath("splash.png");
  ASSERT_TRUE(img.save(path, "PNG"));

  auto* splash = new CSplashScreenEx;
  ASSERT_TRUE(splash->Create(nullptr, nullptr, 60000, 0));
  ASSERT_TRUE(splash->SetBitmap(path.toUtf8().constData(), RGB(255, 0, 255)));
  QWidget* w = splash->GetWidget();
  ASSERT_NE(w, nullptr);
  const QRegion shape = w->mask();
  ASSERT_FALSE(shape.isEmpty()) << "the window keeps its whole rectangle";
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));
  EXPECT_FALSE(shape.contains(QPoint(57, 20)));
  EXPECT_TRUE(shape.contains(QPoint(5, 5)));
  EXPECT_TRUE(shape.contains(QPoint(30, 20)));
  EXPECT_EQ(shape.boundingRect(), QRect(5, 5, 50, 30));
  delete splash;  // its window goes with it
}
