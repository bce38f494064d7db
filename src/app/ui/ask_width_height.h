#pragma once
// A modal box that edits a width and a height given as text (the camera
// panel's frame size).
#include <cstddef>
#include <string>

// "Specify width and height!": OK replaces both texts with what was typed
// and returns true; Cancel or the close box returns false and leaves them.
bool AskWidthAndHeight(std::string& width, std::string& height);

// The same for caller buffers of `capacity` bytes; a longer typed text is cut
// to capacity - 1 bytes.
bool AskWidthAndHeight(char* width, char* height, std::size_t capacity = 256);
