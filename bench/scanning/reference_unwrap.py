#!/usr/bin/env python3
"""Reference phase unwrapping with scikit-image, for the scanner's cross-checks
and benchmarks.

Maps travel as raw files: two little-endian int32 (rows, columns), then the
elements in row order (float32 phase in radians, or uint8 mask with 1 = usable).

  reference_unwrap.py unwrap WRAPPED MASK OUT
      unwrap_phase of the masked map; OUT holds the unwrapped radians (0 where
      masked).
  reference_unwrap.py time REPEATS WRAPPED MASK [WRAPPED MASK ...]
      times unwrap_phase on each map (one core) and prints one line per map:
      "skimage_unwrap_phase <columns>x<rows> <best seconds> <mean seconds>".
"""
import os
import sys
import time

# One core, like the C++ side.
for var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(var, "1")

import numpy as np  # noqa: E402
from skimage.restoration import unwrap_phase  # noqa: E402


def read_map(path, dtype):
    raw = np.fromfile(path, dtype=np.uint8)
    rows, cols = np.frombuffer(raw[:8].tobytes(), dtype="<i4")
    return np.frombuffer(raw[8:].tobytes(), dtype=dtype).reshape(rows, cols)


def write_map(path, array):
    with open(path, "wb") as f:
        f.write(np.array(array.shape, dtype="<i4").tobytes())
        f.write(np.ascontiguousarray(array, dtype=np.float32).tobytes())


def masked(wrapped_path, mask_path):
    phase = read_map(wrapped_path, np.float32).astype(np.float64)
    usable = read_map(mask_path, np.uint8) == 1
    return np.ma.masked_array(phase, mask=~usable)


def main(argv):
    if len(argv) == 5 and argv[1] == "unwrap":
        result = unwrap_phase(masked(argv[2], argv[3]))
        write_map(argv[4], np.ma.filled(result, 0.0))
        return 0
    if len(argv) >= 5 and argv[1] == "time" and (len(argv) - 3) % 2 == 0:
        repeats = int(argv[2])
        for k in range(3, len(argv), 2):
            data = masked(argv[k], argv[k + 1])
            unwrap_phase(data)  # warm-up
            times = []
            for _ in range(repeats):
                start = time.perf_counter()
                unwrap_phase(data)
                times.append(time.perf_counter() - start)
            rows, cols = data.shape
            print("skimage_unwrap_phase %dx%d %.6f %.6f"
                  % (cols, rows, min(times), sum(times) / len(times)), flush=True)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
