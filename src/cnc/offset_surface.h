#pragma once
// The offset surface: a copy of the model with every vertex moved outward
// along its vertex normal by a thickness the user gives. It is drawn as a
// translucent shell, turns with the work piece, and keeps its shape through
// other edits of the model until it is built again. It uses the model's
// triangles and lives in MeshRecord.OffsetSurface (released with the model
// arrays).

// Tools > Simulation > "Generate Offset Surface": asks "Specify the offset
// thickness:" (default "5") and builds the surface; true when a new surface
// was built. Refusals change nothing, except that a number that is not above
// 0 becomes the thickness (which hides a shown surface until the next build).
bool GenerateOffsetSurface();

// The toggle Tools > Simulation > "Show/Hide Offset Surface".
void ShowOffsetSurface(int on);

// Registers "GenerateOffsetSurface" and the value command "ShowOffsetSurface".
void RegisterCncCommands();
