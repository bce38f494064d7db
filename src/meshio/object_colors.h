#pragma once
// Per-object colours of a model joined from several objects: the join's
// colouring, and Rendering > Material > "Apply Random Materials (Objects > 1)".
#include <cstdint>

struct MeshObject;

// Replaces MeshRecord.Colors by one colour per object for the first
// object_count records of MeshObjectList (never more than the list holds):
// a record with a colour keeps it; an unset one takes ObjectPalette entry i
// (use_palette and i < 100) or three RandomUnitFloat draws, stored back in
// the record. Each record colours its run of VertexCount vertices with alpha
// 1, never past the model's vertex count. Then the colour buffer is uploaded,
// ColorsShown set and "Rendering/Render/Colors" ticked. Does nothing without
// positions, without vertices or for fewer than two objects. A failed
// allocation ends the program with the out-of-memory report #2.
void ApplyObjectColors(int use_palette, int32_t object_count);
// The same on a list of the caller's.
void ApplyObjectColorsOf(MeshObject* list, int32_t list_size, int use_palette,
                         int32_t object_count);

// A fresh random colour per object: through the object list while it still
// describes the model (more than one object, the model's counts equal to its
// base counts), else through the scene objects (more than one, same counts);
// otherwise nothing.
void ApplyRandomMaterials();
// One random colour per scene object, its run as long as the object's shown
// points (its geometry's when the normals filter has none). The object list
// is left as it was.
void ColorModelBySceneObjects();

// Registers "ApplyRandomMaterials" and "InitObjectPalette".
void RegisterObjectColorCommands();
