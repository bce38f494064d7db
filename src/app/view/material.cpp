/*
 * Keeps the material record applied last and loads it, together with a fixed rig of five lights,
 * into the fixed-function GL state. The preset entry points look up the record first and return
 * false only when no preset matches. The GL work runs only when MakeViewCurrent succeeds, so a
 * call can return true without changing anything on screen. ResetLighting writes LightEnabled
 * before it applies the material. AddOptimizedShines overwrites GL specular state and leaves the
 * stored record as it is.
 */
#include "app/view/material.h"

#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/view_state.h"

namespace {
// Starts as the Diffused preset, so CurrentMaterial has a record before the first ApplyMaterial.
MaterialRecord current = DiffusedMaterial();
}  // namespace

const MaterialRecord& CurrentMaterial() { return current; }

void ApplyMaterial(const MaterialRecord& record) {
  current = record;
  static const float white[4] = {1, 1, 1, 1};
  static const float dim[4] = {0.3f, 0.3f, 0.3f, 1};
  // A w of 0 makes each light directional, shining from the direction of its vector. The large
  // component picks the axis: light 0 from +z, light 1 from +x, light 2 from -x, and lights 3 and
  // 4 mostly from -y and +y.
  static const float positions[5][4] = {{0.5f, 0.5f, 10000, 0},
                                        {10000, 0.5f, 0.5f, 0},
                                        {-10000, 0.5f, 0.5f, 0},
                                        {0.5f, -10000, 100, 0},
                                        {0.5f, 10000, -100, 0}};
  // Only light 0 takes the material's ambient and specular colours; lights 1 to 4 get only a dim
  // diffuse colour.
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_AMBIENT, current.ambient);
  glLightfv(GL_LIGHT0, GL_SPECULAR, current.specular);
  glLightfv(GL_LIGHT0, GL_POSITION, positions[0]);
  for (int i = 1; i < 5; ++i) {
    glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, dim);
    glLightfv(GL_LIGHT0 + i, GL_POSITION, positions[i]);
  }
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, current.diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, current.ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, current.specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, current.shininess);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, AmbientLightColor);
  glEnable(GL_LIGHTING);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  // The Lighting dialog's button shows the state in force.
  TwoSidedLighting = 1;
}

bool ApplyMaterialPreset(int number) {
  const MaterialRecord* record = MaterialPresetRecord(number);
  if (!record) return false;
  if (MakeViewCurrent()) ApplyMaterial(*record);
  return true;
}

bool ApplyNamedMaterial(const std::string& label_or_name) {
  const MaterialRecord* record = FindMaterialPreset(label_or_name);
  if (!record) return false;
  if (MakeViewCurrent()) ApplyMaterial(*record);
  return true;
}

void AddOptimizedShines() {
  static const float shine[4] = {0.6f, 0.6f, 0.6f, 1};
  glLightfv(GL_LIGHT0, GL_SPECULAR, shine);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 64);
}

void ResetLighting() {
  LightEnabled[0] = 1;
  for (int i = 1; i < 5; ++i) LightEnabled[i] = 0;
  if (MakeViewCurrent()) ApplyMaterial(DiffusedMaterial());
}
