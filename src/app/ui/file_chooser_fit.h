#pragma once
// Keeps the file choosers usable while one is up (the toolkit's native
// chooser is either GTK's, where the toolkit finds GTK, or its own):
// - GTK's chooser asks for the width of its longest filter name, and the
//   import filter lists every pattern (some 2,700 pixels, more than any
//   screen): its filter names are shown ellipsized and the window is kept
//   inside the work area of the screen it opens on. GTK also remembers the
//   size for the next chooser, which is kept inside the same way.
// - The toolkit's own chooser is kept inside the screen too, and a path
//   typed into its name field is taken whole when Enter is pressed (absolute,
//   or relative to the folder the chooser shows): its change-by-change
//   handling jumps folders while the path is typed and garbles it.
class FileChooserFit {
 public:
  // From now until the destructor, every chooser that comes up is fitted.
  FileChooserFit();
  ~FileChooserFit();
  FileChooserFit(const FileChooserFit&) = delete;
  FileChooserFit& operator=(const FileChooserFit&) = delete;
};
