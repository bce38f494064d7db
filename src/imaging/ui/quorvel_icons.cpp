/*
 * Keeps two function-local stores: the three message-box pictures, decoded from data built into
 * the program on first use and freed at exit, and a map from icon id to an RGB image the caller
 * owns. MessageBoxIcon picks a picture by type, SetIconResource fills or empties the map, and
 * FindIconResource and ApplyIconResource read it, so a window gets an icon only after its id is
 * registered.
 */
#include "imaging/ui/quorvel_icons.h"

#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <map>
#include <memory>

#include "imaging/ui/quorvel_icon_data.h"

namespace Quorvel {

namespace {

struct MessageBoxIcons {
  std::unique_ptr<Fl_JPEG_Image> information{
      new Fl_JPEG_Image("info.jpg", kInfoJpgData)};
  std::unique_ptr<Fl_JPEG_Image> warning{
      new Fl_JPEG_Image("WarningIcon.jpg", kWarningIconJpgData)};
  std::unique_ptr<Fl_JPEG_Image> error{new Fl_JPEG_Image("erroicon.jpg", kErroiconJpgData)};
};

MessageBoxIcons& Icons() {
  static MessageBoxIcons icons;  // released at exit
  return icons;
}

std::map<int, const Fl_RGB_Image*>& IconResources() {
  static std::map<int, const Fl_RGB_Image*> resources;
  return resources;
}

}  // namespace

Fl_Image* MessageBoxIcon(int type) {
  if (type <= 1) return Icons().information.get();
  if (type == 2) return Icons().warning.get();
  return Icons().error.get();
}

void SetIconResource(int id, const Fl_RGB_Image* image) {
  // Registering an id again replaces the old pointer, and the map never deletes any image it
  // holds.
  if (image)
    IconResources()[id] = image;
  else
    IconResources().erase(id);
}

const Fl_RGB_Image* FindIconResource(int id) {
  auto it = IconResources().find(id);
  return it == IconResources().end() ? nullptr : it->second;
}

void ApplyIconResource(Fl_Window* window, int id) {
  if (!window) return;
  if (const Fl_RGB_Image* image = FindIconResource(id)) window->icon(image);
}

}  // namespace Quorvel
