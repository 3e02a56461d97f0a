/*
 * Keeps what a rollback needs in fixed static storage, so that a signal handler can use it without
 * allocating or locking. gUndoable guards that data: it is cleared before a change and set once
 * the arrays are complete. Naming a journal also disarms, so it must come before arming.
 */
#include "paf/journal_signal.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "paf/journal.h"
#include "paf/journal_layout.h"

namespace paf {

namespace journal {

namespace {

char gJournalPath[kSignalPathMax];
int gFds[kSlots];
off_t gLengths[kSlots];
volatile sig_atomic_t gFdCount = 0;
volatile sig_atomic_t gUndoable = 0;

}  // namespace

void nameJournalForSignal(const std::string& path) noexcept {
  gUndoable = 0;
  const size_t n = std::min(path.size(), kSignalPathMax - 1);
  std::copy_n(path.data(), n, gJournalPath);
  gJournalPath[n] = '\0';
}

void armSignalRollback(std::span<const int> fds, std::span<const off_t> lengths) noexcept {
  gUndoable = 0;
  const size_t n = std::min<size_t>(fds.size(), kSlots);
  for (size_t i = 0; i < n; ++i) {
    gFds[i] = fds[i];
    gLengths[i] = lengths[i];
  }
  gFdCount = static_cast<sig_atomic_t>(n);
  gUndoable = 1;
}

void disarmSignalRollback() noexcept {
  gUndoable = 0;
  gFdCount = 0;
}

}  // namespace journal

bool rollbackActiveTransactionNow() noexcept {
  using namespace journal;
  if (!gUndoable) return false;
  // Cleared first, so that a second call does not start over.
  gUndoable = 0;
  for (int i = 0; i < gFdCount; ++i) {
    if (::ftruncate(gFds[i], gLengths[i]) != 0) return false;
    // Each file's old length is flushed before the journal goes; a failure leaves the journal in
    // place.
    if (::fsync(gFds[i]) != 0) return false;
  }
  ::unlink(gJournalPath);
  return true;
}

}  // namespace paf
