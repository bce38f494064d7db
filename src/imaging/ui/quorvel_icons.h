#pragma once
// Icons of the Quorvel framework: the three message-box pictures and the
// program's icon resources, looked up by id as the framework's windows ask
// for them (101 is the application icon; the program registers it at start).
class Fl_Image;
class Fl_RGB_Image;
class Fl_Window;

namespace Quorvel {

constexpr int kApplicationIconId = 101;

// The message-box picture for a box type: 1 or less information ("info.jpg",
// 36 x 36), 2 warning ("WarningIcon.jpg", 36 x 33), 3 or more error
// ("erroicon.jpg", 36 x 36). Decoded once from data held in the program and
// shared by every box.
Fl_Image* MessageBoxIcon(int type);

// Registers the picture for an icon id (not owned; nullptr removes it).
void SetIconResource(int id, const Fl_RGB_Image* image);
const Fl_RGB_Image* FindIconResource(int id);

// Gives window the icon of that id; an unknown id leaves its icon as it is.
void ApplyIconResource(Fl_Window* window, int id);

}  // namespace Quorvel
