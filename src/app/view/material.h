#pragma once
// The model's material and the five fixed directional lights that come with
// every applied material. Only the default material lives here; the material
// presets of the Rendering menu add their records.

struct MaterialRecord {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float shininess;
};

// "1.   Diffused", the default.
const MaterialRecord& DiffusedMaterial();
// Copies the record into the current material, sets up the five lights (not
// switching them on or off), the front-and-back material, the global ambient
// light, lighting and two-sided lighting on.
void ApplyMaterial(const MaterialRecord& record);
// The record applied last.
const MaterialRecord& CurrentMaterial();
