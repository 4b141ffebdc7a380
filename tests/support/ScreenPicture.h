// A picture of a test's X screen, taken through a connection of the test's
// own and written as a PNG file, for a person to look at: no process per
// picture (the window tests take many, and a grabbing program's start costs
// far more than the picture). Library tvl_test_screen; this header names no
// Xlib type, so that it goes where the platform's own window types are.
#pragma once

#include <string>

struct _XDisplay;

namespace testsupport {

// Writes the screen of ADisplay (its default root window, whole) to APath as
// an RGB PNG; false when the screen could not be read or the file written.
bool SaveScreenPicture(_XDisplay* ADisplay, const std::string& APath);
// The same through a connection of its own to the display named.
bool SaveScreenPicture(const std::string& ADisplayName, const std::string& APath);

}  // namespace testsupport
