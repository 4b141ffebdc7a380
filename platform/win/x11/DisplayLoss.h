// The X server going away under a connection of the process (it ended, or
// the connection broke). Xlib's own handling ends the process from whatever
// thread met the loss, with the other threads still running and the files
// they write not settled; here the loss is told to the host instead, and
// the connection stays usable as a dead one: Xlib does no more I/O on it,
// its calls come back failed and find no events.
#pragma once

#include <atomic>

struct _XDisplay;

namespace win {

// AHandler is called once for each connection lost, from the thread that
// met the loss; it must neither wait nor use an X connection. Without one,
// the loss ends the process at once with status 1.
void SetDisplayLostHandler(void (*AHandler)());

// Every connection the process opens goes through here once it is open,
// the window system's and those that libraries open beside it (after the
// library set up its connection, whose loss handler is replaced here): its
// loss is then told as above, and ALost, when given, is set first.
void SurviveDisplayLoss(_XDisplay* ADisplay, std::atomic<bool>* ALost = nullptr);

// A connection of the process has been lost: the server is gone for the
// others too. What lets a connection go (closing it, destroying what it
// made) is then left undone, as it may wait for ever on the dead
// connection; the process is ending.
bool DisplayLost();

}  // namespace win
