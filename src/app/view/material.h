#pragma once
// The model's material and the five fixed directional lights that come with
// every applied material, the stronger highlights of "Add Optimized Shines",
// and the lighting's start state. The view's GL context must be current.
#include <string>

#include "app/view/material_presets.h"

// Copies the record into the current material, sets up the five lights (not
// switching them on or off), the front-and-back material, the global ambient
// light (AmbientLightColor), lighting on, and two-sided lighting on, which
// TwoSidedLighting then records.
void ApplyMaterial(const MaterialRecord& record);
// The record applied last.
const MaterialRecord& CurrentMaterial();
// A preset by its menu number (0 to 20, 22); false for other numbers.
bool ApplyMaterialPreset(int number);
// A preset by its menu label or name (the apply_material model hook); false
// when there is no such preset.
bool ApplyNamedMaterial(const std::string& label_or_name);
// Light 1's and the material's specular (0.6, 0.6, 0.6, 1), shininess 64. The
// current material stays, so the next ApplyMaterial undoes it.
void AddOptimizedShines();
// The lighting's default (the global reset and the model clear): light 1 on,
// the others off, and, with the view's context, the "Diffused" material.
void ResetLighting();
