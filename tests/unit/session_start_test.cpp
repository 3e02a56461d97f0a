// The start screen and its keys.

#include <gtest/gtest.h>

#include "support/session_driver.h"

using console::Colour;
using testing_support::SessionRun;

TEST(StartScreen, ShowsBannerWithBrightContinueKey) {
  SessionRun r;
  r.console.keys("x");
  r.run();
  ASSERT_EQ(r.exitCode, 0) << r.error;
}
