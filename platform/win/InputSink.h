// What back ends call to feed the window system: raw pointer and keyboard
// input, and notices about what the display did to top-level windows.
//
// Input is queued on the GUI thread's queue and routed (hit test, capture,
// focus) when the message loop retrieves it. Every function may be called from
// any thread; notices about windows are acted on by the GUI thread.
#pragma once

#include <optional>
#include <string>

#include "platform/win/Backend.h"

namespace win::input {

// `at` is when the input happened by the display's own clock (milliseconds,
// wrapping at 32 bits), for input the display stamps: it becomes the
// messages' time, and double clicks are timed by it, not by when the input
// was read. Input without it is stamped when it is queued; the two clocks
// are never compared with each other.
void MouseMove(POINT screen, std::optional<DWORD> at = std::nullopt);
void MouseButton(POINT screen, int button, bool down,
                 std::optional<DWORD> at = std::nullopt);  // 0 left, 1 right, 2 middle
void MouseWheel(POINT screen, int delta,
                std::optional<DWORD> at = std::nullopt);  // multiples of WHEEL_DELTA, positive = away
// A key going down or up. `text` is what the key types (it arrives as
// WM_CHAR after TranslateMessage); empty for keys that type nothing.
void Key(int vk, bool down, const std::u16string& text = {}, std::optional<DWORD> at = std::nullopt);
// Text from an input method, delivered as WM_CHAR to the focus window.
void Text(const std::u16string& text);
// Which modifiers the display says are held (with input events and when the
// focus comes back): a release seen only by another program is made good, in
// order with the input queued before it.
void KeysHeld(bool shift, bool control, bool alt);

// Notices from the display, about top-level windows.
void Exposed(NativeWindow w);                       // show the back buffer again
void MovedByDisplay(NativeWindow w, POINT topLeft);  // the window manager moved it
void FocusChanged(NativeWindow w, bool in);         // keyboard focus given or taken away
void CloseRequested(NativeWindow w);                // window manager's close button
void Iconified(NativeWindow w, bool iconic);
void DisplayChanged();

}  // namespace win::input
