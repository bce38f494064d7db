#pragma once
// Per-vertex colouring of the current model: commands that change
// MeshRecord.Colors and re-upload the colour buffer object.

// The alpha prompt ("Enter the Value of Alpha (0 ~ 1):", default "0.5"): with
// a colour array and at least one vertex, a typed value from 0 to 1 becomes
// the alpha of every vertex colour and the colour buffer is re-uploaded. A
// cancelled prompt, a text that is not a positive number (its "Error" box) or
// a value outside 0 to 1 changes nothing. True when the alpha was set; the
// caller then returns blending to "one minus source alpha".
bool PromptColorAlpha();
