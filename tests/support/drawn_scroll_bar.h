// A scroll bar as it is drawn: the luminance of each pixel down (or across)
// the middle of its groove, and where its handle is, for window tests that
// grab a bar and judge what a user sees.
#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <vector>

struct DrawnBar {
  std::vector<int> groove;           // luminance along the groove
  int handleFrom = 0, handleTo = 0;  // handle in groove coordinates [from, to)
};

inline DrawnBar DrawBar(QScrollBar* bar) {
  QImage img = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.subControls = QStyle::SC_All;
  opt.orientation = bar->orientation();
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  opt.upsideDown = bar->invertedAppearance();
  if (bar->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
  const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, bar);
  const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
  DrawnBar d;
  const bool vertical = bar->orientation() == Qt::Vertical;
  const int from = vertical ? groove.top() : groove.left();
  const int to = vertical ? groove.bottom() : groove.right();
  for (int i = from; i <= to; ++i) {
    QPoint p = vertical ? QPoint(groove.center().x(), i) : QPoint(i, groove.center().y());
    d.groove.push_back(qGray(img.pixel(p)));
  }
  d.handleFrom = (vertical ? handle.top() : handle.left()) - from;
  d.handleTo = (vertical ? handle.bottom() : handle.right()) + 1 - from;
  return d;
}

// The handle reads as the one thumb: every pixel of its inside is darker
// than every pixel of the groove outside it.
inline ::testing::AssertionResult OneDarkThumbAtTheHandle(const DrawnBar& d) {
  int handleLightest = 0, grooveDarkest = 255;
  for (int i = 0; i < int(d.groove.size()); ++i) {
    if (i >= d.handleFrom + 3 && i < d.handleTo - 3) handleLightest = std::max(handleLightest, d.groove[std::size_t(i)]);
    else if (i < d.handleFrom || i >= d.handleTo) grooveDarkest = std::min(grooveDarkest, d.groove[std::size_t(i)]);
  }
  if (handleLightest < grooveDarkest) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "handle [" << d.handleFrom << ", " << d.handleTo << ") of "
                                       << d.groove.size() << ": lightest handle pixel " << handleLightest
                                       << ", darkest groove pixel " << grooveDarkest;
}
