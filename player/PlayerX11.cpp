// The player's look at SDL's X connections, alone in its unit: Xlib's
// macros stay out of the player's other files.
#include <SDL/SDL_syswm.h>

#include "engine/FFEntries.h"
#include "platform/win/x11/DisplayLoss.h"
#include "player/PlayerState.h"

namespace player {

void SurviveSDLDisplayLoss() {
  SDL_SysWMinfo wm{};
  SDL_VERSION(&wm.version);
  if (ff::SDL_GetWMInfo(&wm) <= 0 || wm.subsystem != SDL_SYSWM_X11) return;
  win::SurviveDisplayLoss(wm.info.x11.display);
  // The connection SDL draws through, a second one.
  if (wm.info.x11.gfxdisplay != wm.info.x11.display) win::SurviveDisplayLoss(wm.info.x11.gfxdisplay);
}

}  // namespace player
