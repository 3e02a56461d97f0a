/*
 * Turns the result of a recovery into one sentence: the outcome picks the kind, the scope and the
 * RINs pick the wording, and an empty string means there is nothing to tell.
 */
#include "app/recovery_notice.h"

#include "paf/journal.h"

namespace app {

std::string recoveryNotice(const paf::Recovery& r) {
  using Scope = paf::Transaction::Scope;
  using Outcome = paf::Recovery::Outcome;
  switch (r.outcome) {
    case Outcome::Nothing:
      if (r.removedUnfinishedUndo) return "An undo record that no import finished was removed.";
      return {};
    case Outcome::InUse:
      return {};
    case Outcome::Undone:
      if (r.scope == Scope::Undo) return "An unfinished undo was rolled back; the import stays as it was.";
      // With RINs 5 to 9 the range is named; when first and last are both 9, the singular sentence
      // below serves, as it does for an import into one individual.
      if (r.scope == Scope::AllIndividuals && r.firstRinUndone < r.lastRin)
        return "An unfinished import was undone; RINs " + std::to_string(r.firstRinUndone) + " to " +
               std::to_string(r.lastRin) + " are as before.";
      return "An unfinished import was undone; RIN " + std::to_string(r.firstRinUndone) +
             " has its notes as before.";
    case Outcome::Completed:
      if (r.scope == Scope::Undo) return "An unfinished undo was completed from its journal.";
      if (r.scope == Scope::AllIndividuals)
        return "An unfinished import to all was completed from its journal.";
      return "An unfinished import of RIN " + std::to_string(r.lastRin) + " was completed from its journal.";
    case Outcome::KeptAside:
      if (r.notAJournal)
        return std::string(paf::kJournalName) + " is not a journal; it was kept as " + r.keptAs + ".";
      return "Nothing undone: the journal does not fit; kept as " + r.keptAs + ".";
  }
  // Each case above returns, so this serves only a value the switch does not list.
  return {};
}

}  // namespace app
