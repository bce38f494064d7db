#pragma once
// The model's face and vertex normals in one walk over the triangles, for
// the commands that replace or reduce a large model.

// ComputeFaceNormals and then UpdateVertexNormals on the current model in one
// pass over the triangles, with the same results to the bit.
void ComputeFaceAndVertexNormals();
