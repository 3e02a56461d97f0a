#include "import/note_file_check.h"

namespace import {

void checkNoteFile(app::Session&) {}

}  // namespace import
