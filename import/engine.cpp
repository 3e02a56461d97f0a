#include "import/engine.h"

namespace import {

app::SessionState appendTextToNotes(app::Session&) { return app::SessionState::Finished; }

}  // namespace import
