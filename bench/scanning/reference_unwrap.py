#!/usr/bin/env python3
"""Reference phase unwrapping with scikit-image, and the weighted least-squares
solver written with numpy and scipy, for the scanner's cross-checks and
benchmarks.

Maps travel as raw files: two little-endian int32 (rows, columns), then the
elements in row order (float32 phase in radians, or uint8 mask with 1 = usable;
the least-squares modes take float32 phase in cycles and float32 weights).

  reference_unwrap.py unwrap WRAPPED MASK OUT
      unwrap_phase of the masked map; OUT holds the unwrapped radians (0 where
      masked).
  reference_unwrap.py time REPEATS WRAPPED MASK [WRAPPED MASK ...]
      times unwrap_phase on each map (one core) and prints one line per map:
      "skimage_unwrap_phase <columns>x<rows> <best seconds> <mean seconds>".
  reference_unwrap.py dct-solve WRAPPED OUT
      the unweighted least-squares unwrapping of the whole map by the type-I
      cosine transform (scipy.fft.dctn): the zero-mean solution of the
      Poisson equation with reflecting borders for the wrapped differences.
  reference_unwrap.py pcg SURFACE WEIGHTS ITERATIONS OUT
      the weighted least-squares unwrapping by preconditioned conjugate
      gradients (cosine-transform preconditioner), on the grid padded to
      2^k + 1 columns and rows, in double precision; OUT holds the image part.
  reference_unwrap.py time-pcg REPEATS ITERATIONS SURFACE WEIGHTS [SURFACE WEIGHTS ...]
      times pcg in single precision, as the scanner runs it, on each map (one
      core) and prints one line per map:
      "numpy_pcg <columns>x<rows> <best seconds> <mean seconds>".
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


def wrap(d):
    """Phase differences in cycles brought back by one whole cycle."""
    d = d.copy()
    d[d > 0.5] -= 1.0
    d[d < -0.5] += 1.0
    return d


class NeighbourSum:
    """sum over the four neighbours of min(w, wn)^2 * difference(v, vn); at the
    grid's edge the missing neighbour is the one on the other side, so an edge
    pixel counts its single neighbour twice."""

    def __init__(self, w):
        self.ex = np.minimum(w[:, :-1], w[:, 1:]) ** 2
        self.ey = np.minimum(w[:-1], w[1:]) ** 2

    def __call__(self, v, difference=np.subtract):
        out = np.zeros_like(v)
        f = self.ex * difference(v[:, :-1], v[:, 1:])
        out[:, :-1] += f
        out[:, 1:] -= f
        out[:, 0] += f[:, 0]
        out[:, -1] -= f[:, -1]
        f = self.ey * difference(v[:-1], v[1:])
        out[:-1] += f
        out[1:] -= f
        out[0] += f[0]
        out[-1] -= f[-1]
        return out


def wrapped_difference(a, b):
    return wrap(a - b)


def padded_size(n):
    if n <= 2:
        return 2
    p = 3
    while p < n:
        p = 2 * p - 1
    return p


class PoissonDct:
    """The unweighted Poisson solver with reflecting borders."""

    def __init__(self, rows, cols):
        from scipy import fft
        self.fft = fft
        cy = np.cos(np.pi * np.arange(rows) / (rows - 1))
        cx = np.cos(np.pi * np.arange(cols) / (cols - 1))
        self.denominator = 4.0 - 2.0 * cx[None, :] - 2.0 * cy[:, None]
        self.denominator[0, 0] = 1.0
        self.reciprocal = {}

    def solve(self, r):
        # Divides in the precision of r (one table per precision).
        d = self.reciprocal.get(r.dtype)
        if d is None:
            d = self.reciprocal[r.dtype] = self.denominator.astype(r.dtype)
        c = self.fft.dctn(r, type=1)
        c /= d
        c[0, 0] = 0
        return self.fft.idctn(c, type=1)


def dct_solve(wrapped):
    s = wrapped.astype(np.float64)
    r = NeighbourSum(np.ones_like(s))(s, wrapped_difference)
    z = PoissonDct(*s.shape).solve(r)
    return z - z.mean()


def pcg(surface, weights, iterations, epsilon=0.0, dtype=np.float64):
    rows, cols = surface.shape
    pr, pc = padded_size(rows), padded_size(cols)
    s = np.zeros((pr, pc), dtype)
    w = np.zeros((pr, pc), dtype)
    s[:rows, :cols] = surface
    w[:rows, :cols] = weights
    q = NeighbourSum(w)
    r = q(s, wrapped_difference)
    poisson = PoissonDct(pr, pc)
    x = np.zeros_like(s)
    p = np.zeros_like(s)
    rnorm = np.sqrt(np.mean(r * r))
    beta_previous = 0.0
    for k in range(iterations):
        r -= r.mean()
        z = poisson.solve(r)
        beta = np.vdot(r, z)
        if beta == 0.0:
            break
        p = z + (beta / beta_previous) * p if k > 0 else z
        p -= p.mean()
        beta_previous = beta
        z = q(p)
        denominator = np.vdot(p, z)
        if denominator == 0.0:
            break
        alpha = beta / denominator
        r -= alpha * z
        x += alpha * p
        x -= x.mean()
        if epsilon > np.sqrt(np.mean(r * r)) / rnorm:
            break
    return x[:rows, :cols]


def main(argv):
    if len(argv) == 4 and argv[1] == "dct-solve":
        write_map(argv[3], dct_solve(read_map(argv[2], np.float32)))
        return 0
    if len(argv) == 6 and argv[1] == "pcg":
        surface = read_map(argv[2], np.float32).astype(np.float64)
        weights = read_map(argv[3], np.float32).astype(np.float64)
        write_map(argv[5], pcg(surface, weights, int(argv[4])))
        return 0
    if len(argv) >= 6 and argv[1] == "time-pcg" and (len(argv) - 4) % 2 == 0:
        repeats, iterations = int(argv[2]), int(argv[3])
        for k in range(4, len(argv), 2):
            surface = read_map(argv[k], np.float32).astype(np.float64)
            weights = read_map(argv[k + 1], np.float32).astype(np.float64)
            pcg(surface, weights, iterations, dtype=np.float32)  # warm-up
            times = []
            for _ in range(repeats):
                start = time.perf_counter()
                pcg(surface, weights, iterations, dtype=np.float32)
                times.append(time.perf_counter() - start)
            rows, cols = surface.shape
            print("numpy_pcg %dx%d %.6f %.6f"
                  % (cols, rows, min(times), sum(times) / len(times)), flush=True)
        return 0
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
