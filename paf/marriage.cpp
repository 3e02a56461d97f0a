/*
 * Fetches one marriage record as raw bytes; its accessors decode the links on demand.
 */
#include "paf/marriage.h"

namespace paf {

MarriageRecord readMarriage(RecordFile& marr, int64_t record) {
  MarriageRecord m;
  marr.read(record, m.bytes);
  return m;
}

}  // namespace paf
