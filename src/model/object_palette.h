#pragma once
// ObjectPalette: 100 fixed colours that tell separate objects apart (entry 0
// neutral grey, the others varied hues; alpha 1), and the colouring of the
// model by the scene objects it was made from.
#include <cstdint>

#include "model/types.h"

inline constexpr int kObjectPaletteSize = 100;

// Null until InitObjectPalette has run; lives until the process ends.
extern ColorRGBA* ObjectPalette;

// Allocates and fills the palette (once, at start-up). A failed allocation
// ends the program with the out-of-memory report #2.
void InitObjectPalette();

// The colour of object i where objects are coloured from the palette: entry i
// below 100, otherwise three RandomUnitFloat draws (red, green, blue).
ColorRGBA PaletteOrRandomColor(int32_t i);

// With a colour array and more than one scene object: object i's run of
// consecutive vertices (as many as its geometry has points) takes
// PaletteOrRandomColor(i) with alpha 1. Never writes past the model's vertex
// count. The caller uploads the colour buffer.
void ColorSceneObjects();
