// The standby and progress rows of an import to all: whatever they hold back,
// the screen after a flush is the one that drawing every row at once gives.

#include "app/progress_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/memory_console.h"

namespace {

TEST(ProgressRows, AFlushLeavesTheScreenThatDrawingEverythingLeaves) {
  struct Case {
    const char* name;
    std::string textName;
  };
  const Case cases[] = {
      {"a short name", "TEXT.TXT"},
      // "Adding file: " and a name this long run on over row 13, where the
      // RIN stands: the order of the draws decides what is seen.
      {"a name that runs over the RIN", std::string(120, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    console::MemoryConsole eager, held;
    app::ProgressRows eagerRows, heldRows;
    double rin = 1;
    for (int step = 0; step < 400; ++step) {
      bool newIndividual = random() % 3 == 0;
      for (auto* target : {&eager, &held}) {
        app::ProgressRows& rows = target == &eager ? eagerRows : heldRows;
        if (newIndividual)
          rows.standby(*target, c.textName);
        else
          rows.rin(*target, rin);
        if (target == &eager) rows.flush(*target);
      }
      if (newIndividual) rin += 1;
      // Now and then another screen comes: it flushes first.
      if (random() % 50 == 0) {
        heldRows.flush(held);
        ASSERT_EQ(held.dump(), eager.dump()) << "step " << step;
        ASSERT_EQ(held.cursor(), eager.cursor()) << "step " << step;
      }
    }
    heldRows.flush(held);
    EXPECT_EQ(held.dump(), eager.dump());
    EXPECT_EQ(held.cursor(), eager.cursor());
    EXPECT_EQ(held.colour(), console::Colour::Grey);
  }
}

}  // namespace
