#pragma once
// The transaction in progress as a signal handler sees it: while the import
// holds no complete run, cutting the files back to their lengths at its start
// and removing the journal undoes it (rollbackActiveTransactionNow, journal.h).
// Kept with async-signal-safe values only.

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

namespace paf::journal {

// The longest journal path a signal handler can remove.
inline constexpr size_t kSignalPathMax = 4096;

// The journal the handler removes. REQUIRES: shorter than kSignalPathMax.
void nameJournalForSignal(const std::string& path) noexcept;
// The covered files (their descriptors) and the lengths that undo the import.
void armSignalRollback(std::span<const int> fds, std::span<const off_t> lengths) noexcept;
// Nothing for a handler to roll back.
void disarmSignalRollback() noexcept;

}  // namespace paf::journal
