/*
 * Turns 8-bit image views into OpenGL 2D textures. Each creator generates and binds a new name,
 * checks the image, and returns the name even when it uploads nothing. UnpackedRows deals with row
 * padding: packed rows pass straight through, padded rows are copied into a packed buffer, and as
 * a last resort GL_UNPACK_ROW_LENGTH skips the padding until the destructor resets it. The still
 * textures get anisotropy and GLU-built mipmaps, while the live ones use glGenerateMipmap and
 * clamp. CreateTextureFromImage unbinds before returning; the other creators leave their texture
 * bound.
 */
#include "app/view/textures.h"

#include <cstdlib>
#include <optional>

#include "app/view/gl_includes.h"

namespace {

// The image's rows as OpenGL reads them with unpack alignment 1: the data
// itself when the rows are packed, else a packed copy; when the copy cannot be
// made, the stored rows with a row length that skips the padding (set in the
// pixel store until Restore). Null when the rows cannot be described.
struct UnpackedRows {
  // Rows handed to OpenGL; stays null when the rows can be neither used directly, copied nor
  // described by a row length.
  const unsigned char* data = nullptr;
  // Buffer from PackImageRows, owned here and released with std::free in the destructor.
  unsigned char* copy = nullptr;
  // Records whether GL_UNPACK_ROW_LENGTH was changed, so that only then is it reset.
  bool row_length_set = false;

  explicit UnpackedRows(const ImageView8& image) {
    // Alignment 1 is set before any early return. A 5-pixel BGR row is 15 bytes, and the default
    // alignment of 4 would make OpenGL expect 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!image.data) return;
    if (!ImageRowsPadded(image)) {
      data = image.data;
      return;
    }
    copy = PackImageRows(image);
    if (copy) {
      data = copy;
    } else if (image.channels > 0 && image.stride % size_t(image.channels) == 0) {
      glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.stride / size_t(image.channels)));
      row_length_set = true;
      data = image.data;
    }
  }
  // Row length 0 restores "use the width", so later uploads are unaffected. Unpack alignment stays
  // at 1.
  ~UnpackedRows() {
    if (row_length_set) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    std::free(copy);
  }
};

// Without the extension the driver's default anisotropy stays in force.
void SetMaxAnisotropy() {
  if (!GLEW_EXT_texture_filter_anisotropic) return;
  GLfloat largest = 1.0f;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &largest);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, largest);
}

// Uses whichever entry point GLEW resolved, trying the EXT one first.
void GenerateMipmaps() {
  if (glGenerateMipmapEXT)
    glGenerateMipmapEXT(GL_TEXTURE_2D);
  else if (glGenerateMipmap)
    glGenerateMipmap(GL_TEXTURE_2D);
}

// Leaves the new name bound so the caller's glTex* calls apply to it.
unsigned NewBoundTexture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  return name;
}

}  // namespace

unsigned CreateTextureFromImage(const ImageView8& image) {
  const unsigned name = NewBoundTexture();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // An unusable image still yields a generated name, unbound and without storage.
  if (image.channels < 1 || image.channels > 4 || !image.data || image.width <= 0 ||
      image.height <= 0) {
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
  }
  // The legacy internal format is the component count, 1 to 4.
  const GLint internal = image.channels;
  GLenum format = GL_LUMINANCE;
  const unsigned char* pixels = nullptr;
  unsigned char* rgb = nullptr;
  std::optional<UnpackedRows> rows;
  switch (image.channels) {
    case 1: format = GL_LUMINANCE; break;
    case 2: format = GL_LUMINANCE_ALPHA; break;
    case 3: format = GL_RGB; break;
    case 4: format = GL_BGRA_EXT; break;
  }
  // Three channels are first repacked as RGB. If that fails, the original BGR rows are sent with
  // GL_BGR_EXT.
  if (image.channels == 3) rgb = PackImageAsRgb(image);
  if (rgb) {
    pixels = rgb;
  } else {
    if (image.channels == 3) format = GL_BGR_EXT;
    // Constructed only on the fallback path. Its destructor runs at the function's end, after the
    // unbind.
    rows.emplace(image);
    pixels = rows->data;
  }
  // Null pixels leave the name with no image.
  if (pixels) {
    glTexImage2D(GL_TEXTURE_2D, 0, internal, image.width, image.height, 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    SetMaxAnisotropy();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // gluBuild2DMipmaps uploads every level, level 0 included, over the glTexImage2D upload above.
    gluBuild2DMipmaps(GL_TEXTURE_2D, internal, image.width, image.height, format,
                      GL_UNSIGNED_BYTE, pixels);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // free on a null pointer does nothing, so the BGR path needs no test.
  std::free(rgb);
  return name;
}

namespace {

// Unlike the still textures, no anisotropy and no texture environment are set, and the texture
// stays bound.
unsigned CreateLiveTexture(const ImageView8& frame, GLint internal, GLenum format) {
  const unsigned name = NewBoundTexture();
  if (!frame.data || frame.width <= 0 || frame.height <= 0) return name;
  UnpackedRows rows(frame);
  if (!rows.data) return name;
  glTexImage2D(GL_TEXTURE_2D, 0, internal, frame.width, frame.height, 0, format, GL_UNSIGNED_BYTE,
               rows.data);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  GenerateMipmaps();
  return name;
}

}  // namespace

unsigned CreateLiveColorTexture(const ImageView8& frame) {
  // A frame with the wrong channel count becomes a value-initialised view, whose null data yields
  // a bare name.
  if (frame.channels != 3) return CreateLiveTexture({}, 3, GL_BGR_EXT);
  return CreateLiveTexture(frame, frame.channels, GL_BGR_EXT);
}

unsigned CreateLiveGrayTexture(const ImageView8& frame) {
  if (frame.channels != 1) return CreateLiveTexture({}, 1, GL_LUMINANCE);
  return CreateLiveTexture(frame, 1, GL_LUMINANCE);
}

unsigned CreateGrayTexture(const ImageView8& image) {
  const unsigned name = NewBoundTexture();
  if (image.channels != 1 || !image.data || image.width <= 0 || image.height <= 0) return name;
  UnpackedRows rows(image);
  if (!rows.data) return name;
  glTexImage2D(GL_TEXTURE_2D, 0, 1, image.width, image.height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
               rows.data);
  SetMaxAnisotropy();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 1, image.width, image.height, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                    rows.data);
  return name;
}

// OpenGL silently ignores name 0.
void DeleteTexture(unsigned name) {
  GLuint n = name;
  glDeleteTextures(1, &n);
}
