#pragma once
// The note file check: tidies every note record of NOTES2.DAT from note
// record 2 on under the end-of-text rule.

#include "app/session.h"

namespace import {

void checkNoteFile(app::Session& session);

}  // namespace import
