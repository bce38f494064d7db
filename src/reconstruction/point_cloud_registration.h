#pragma once
// Rendering > Batch Process > "Register PointClouds": the scene objects (the
// clouds or meshes of a batch import) aligned one after another by the
// point-cloud library's iterative closest point, then written back into the
// model.

// Registers every object after the first onto the object just before it
// (`incremental`) or onto all objects before it, as moved so far: object i
// is the moving cloud, the reference the fixed one, and object i (with the
// mesh it shows) moves by the transformation found. Then the model is
// refilled from the objects (re-sized when the counts differ; bounds, centre
// and extent). `optimization_iterations` is handed to the library, which
// ignores it for this method. Nothing with fewer than 2 objects. A library
// failure is reported as #11; objects moved before it stay moved and the
// model is not touched. True when the model was refilled.
bool RegisterPointClouds(bool incremental, int iterations, int optimization_iterations,
                         double correspondence_distance, double fitness_epsilon);
