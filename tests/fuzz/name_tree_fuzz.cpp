// The name-tree walk on an arbitrary NAME2.DAT and key: it always ends, and a
// node it finds holds the key.

#include <cstdlib>
#include <string>

#include "fuzz_file.h"
#include "paf/file_access.h"
#include "paf/names.h"
#include "selection/name_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t keyLength = std::min<size_t>(data[0] % 24, size - 1);
  std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
  key = paf::foldName(key);
  std::string path = fuzzing::asFile("name2.dat", data + 1 + keyLength, size - 1 - keyLength);
  paf::RecordFile names(path, paf::kNameRecordSize, paf::RecordFile::Access::ReadOnly);
  std::optional<int> found = selection::findNameNode(names, key);
  if (found) {
    if (*found < 2) std::abort();  // the header is never a match (a link back to the root may be)
    paf::NameRecord node = paf::readNameNode(names, *found - 1);
    if (paf::foldName(paf::trimName(node.nameText())) != key) std::abort();
  }
  return 0;
}
