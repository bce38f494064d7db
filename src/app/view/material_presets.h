#pragma once
// The material record and the presets of the Rendering > Material menu, by the
// number their label starts with (0 to 20 and 22; there is no 21). No OpenGL
// here: the records are plain data.
#include <string>

struct MaterialRecord {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float shininess;  // 0 to 128
};

struct MaterialPreset {
  int number;
  const char* label;  // the menu label, "0.   My Mat" ... "22.  NoNe"
  MaterialRecord record;
};

// The 22 presets in menu order.
const MaterialPreset* MaterialPresets(int* count);
// The preset of a menu number; null for 21 and numbers outside the menu.
const MaterialRecord* MaterialPresetRecord(int number);
// The preset of a menu label ("1.   Diffused") or of its name alone
// ("Diffused"); null when no preset has it.
const MaterialRecord* FindMaterialPreset(const std::string& label_or_name);
// "1.   Diffused", the default: the colour reset, the model resets and the
// one-time GL set-up apply it.
const MaterialRecord& DiffusedMaterial();
