#include "selection/selection_screen.h"

namespace selection {

app::SessionState showSelectionScreen(app::Session& session) {
  session.v.TargetRin = 1;
  return app::SessionState::Import;
}

}  // namespace selection
