#include "paf/individual.h"

namespace paf {

double readHighestRin(RecordFile& indiv) {
  std::array<uint8_t, kIndividualRecordSize> header{};
  indiv.read(1, header);
  return readDecimal(std::span<const uint8_t>(&header[kHighestRinOffset], kHighestRinWidth));
}

IndividualRecord readIndividual(RecordFile& indiv, double rin) {
  IndividualRecord record;
  indiv.read(individualRecordNumber(rin), record.bytes);
  return record;
}

void writeIndividual(RecordFile& indiv, double rin, const IndividualRecord& record) {
  indiv.write(individualRecordNumber(rin), record.bytes);
}

}  // namespace paf
