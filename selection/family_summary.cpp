#include "selection/family_summary.h"

#include "paf/marriage.h"
#include "paf/names.h"
#include "selection/file_numbers.h"

namespace selection {

namespace {

enum class Relation { Spouse, Father };

struct Relative {
  Relation relation = Relation::Father;
  int rin = 0;  // 0: none
};

Relative chooseRelative(paf::RecordFile& marr, const paf::IndividualRecord& candidate) {
  if (paf::ownMarriageRecord(candidate) > 1) {
    paf::MarriageRecord own = paf::readMarriage(marr, paf::ownMarriageRecord(candidate));
    // A candidate of neither sex has no side to pick: it falls back to the
    // father, as a marriage without the spouse does.
    int spouse = 0;
    if (candidate.sex() == 'M') spouse = own.wifeLink();
    if (candidate.sex() == 'F') spouse = own.husbandLink();
    if (spouse != 0) return {Relation::Spouse, spouse};
  }
  if (paf::parentsMarriageRecord(candidate) > 1) {
    paf::MarriageRecord parents = paf::readMarriage(marr, paf::parentsMarriageRecord(candidate));
    return {Relation::Father, parents.husbandLink()};
  }
  return {};
}

std::string labelOf(Relation relation, uint8_t sex) {
  if (relation == Relation::Father) return "Father : ";
  if (sex == 'M') return "Husband : ";
  if (sex == 'F') return "Wife : ";
  return {};
}

}  // namespace

std::string buildFamilySummary(paf::FileTable& files, std::string_view marrPath,
                               const paf::IndividualRecord& candidate) {
  namespace fn = file_number;
  paf::RecordFile& marr = files.openRecords(fn::kSelectionMarriages, marrPath, paf::kMarriageRecordSize,
                                            paf::RecordFile::Access::ReadOnly);
  Relative relative = chooseRelative(marr, candidate);
  files.close({fn::kSelectionMarriages});
  if (relative.rin == 0) return {};

  // A negative link gives a record number of 0 or below, which the read
  // refuses.
  paf::IndividualRecord person = paf::readIndividual(files.records(fn::kSelectionIndividuals), relative.rin);
  if (paf::surnameRecord(person) < 2 && paf::givenName1Record(person) < 2 &&
      paf::givenName2Record(person) < 2)
    return {};
  return labelOf(relative.relation, person.sex()) +
         paf::personNameText(files.records(fn::kSelectionNames), person);
}

}  // namespace selection
