/*
 * Moves whole records between INDIV2.DAT and memory; access by RIN adds one to pass the header, so
 * RIN 1 is record 2.
 */
#include "paf/individual.h"

namespace paf {

double readHighestRin(RecordFile& indiv) {
  std::array<uint8_t, kIndividualRecordSize> header{};
  indiv.read(1, header);
  return readDecimal(std::span<const uint8_t>(&header[kHighestRinOffset], kHighestRinWidth));
}

IndividualRecord readIndividual(RecordFile& indiv, Rin rin) {
  IndividualRecord record;
  indiv.read(rin + 1, record.bytes);
  return record;
}

void writeIndividual(RecordFile& indiv, Rin rin, const IndividualRecord& record) {
  indiv.write(rin + 1, record.bytes);
}

}  // namespace paf
