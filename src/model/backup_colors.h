#pragma once
// The number of entries of MeshRecord.BackupColors. The internal backup and
// the colour resets share that array; after an edit it need not hold one
// colour per vertex, so its readers check this count first.
#include <cstdint>

extern int32_t BackupColorCount;
