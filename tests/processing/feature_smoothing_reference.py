#!/usr/bin/python3
"""Reference smoothing for the feature-preserving tools, in double precision
with NumPy (and SciPy's k-d tree for the closest-point average), written
from the tools' descriptions alone.

  feature_smoothing_reference.py MODE IN OUT [parameters...]

IN holds "nv nt", nv lines of x y z, nt lines of a b c and, for the median
pass, nt lines of face normals. OUT receives nv lines of positions; the
median pass adds nt lines of normals and nt lines of 0/1 (1 where another
neighbour's angle lies within 1e-6 rad of the median, so that a float run
may pick it instead).

MODE and parameters:
  mean ITERATIONS EXCLUDE_BORDER
  median_pass EXCLUDE_BORDER
  belyaev ITERATIONS NORMAL_ITERS FIT_ITERS DELTA EXCLUDE_BORDER
  susan ITERATIONS SMOOTHING_ITERS SIGMA_C SIGMA_S EXCLUDE_BORDER
  average ITERATIONS N WEIGHT [ITERATIONS N WEIGHT ...]  (points only; each
          triple from the input again, their nv lines one after the other)
"""
import math
import sys

import numpy as np


def read(path, with_normals):
    with open(path) as f:
        tokens = f.read().split()
    nv, nt = int(tokens[0]), int(tokens[1])
    at = 2
    p = np.array(tokens[at:at + 3 * nv], dtype=np.float64).reshape(nv, 3)
    at += 3 * nv
    t = np.array(tokens[at:at + 3 * nt], dtype=np.int64).reshape(nt, 3)
    at += 3 * nt
    n = None
    if with_normals:
        n = np.array(tokens[at:at + 3 * nt], dtype=np.float64).reshape(nt, 3)
    return p, t, n


def add_at(out, index, values):
    """out[index[i]] += values[i] for every i, as np.add.at does (that one
    is slow on large arrays), per column with np.bincount."""
    if out.ndim == 1:
        out += np.bincount(index, weights=values, minlength=len(out))
    else:
        for k in range(out.shape[1]):
            out[:, k] += np.bincount(index, weights=values[:, k], minlength=len(out))


def face_normals(p, t):
    c = np.cross(p[t[:, 1]] - p[t[:, 0]], p[t[:, 2]] - p[t[:, 0]])
    length = np.linalg.norm(c, axis=1)
    out = np.zeros_like(c)
    ok = length >= 1e-6
    out[ok] = c[ok] / length[ok, None]
    return out


class Topology:
    def __init__(self, nv, t):
        self.nv = nv
        self.t = t
        nt = len(t)
        self.incident = [[] for _ in range(nv)]
        self.neighbors = [[] for _ in range(nv)]
        seen = [set() for _ in range(nv)]
        order = ((1, 2), (0, 2), (1, 0))
        for i in range(nt):
            tri = [int(x) for x in t[i]]
            for k in range(3):
                v = tri[k]
                self.incident[v].append(i)
                for o in order[k]:
                    w = tri[o]
                    if w != v and w not in seen[v]:
                        seen[v].add(w)
                        self.neighbors[v].append(w)
        # Across edge k the lowest-numbered other triangle using both ends.
        edges = {}
        for i in range(nt):
            for k in range(3):
                a, b = int(t[i][k]), int(t[i][(k + 1) % 3])
                edges.setdefault((min(a, b), max(a, b)), []).append(i)
        self.across = np.full((nt, 3), -1, dtype=np.int64)
        self.border = np.zeros(nv, dtype=bool)
        for i in range(nt):
            for k in range(3):
                a, b = int(t[i][k]), int(t[i][(k + 1) % 3])
                users = [u for u in edges[(min(a, b), max(a, b))] if u != i]
                if users:
                    self.across[i][k] = min(users)
                else:
                    self.border[a] = self.border[b] = True
        # (vertex, triangle) pairs of the incident lists.
        self.vt_v = np.array([v for v in range(nv) for _ in self.incident[v]], dtype=np.int64)
        self.vt_t = np.array([x for v in range(nv) for x in self.incident[v]], dtype=np.int64)
        self.count = np.array([len(x) for x in self.incident], dtype=np.float64)

    def neighborhood(self, c):
        edge = [int(x) for x in self.across[c] if x >= 0]
        out = list(edge)
        for v in self.t[c]:
            out += [x for x in self.incident[int(v)] if x != c and x not in edge]
        return out


def centroids_areas(p, t):
    c = (p[t[:, 0]] + p[t[:, 1]] + p[t[:, 2]]) / 3.0
    a = 0.5 * np.linalg.norm(np.cross(p[t[:, 1]] - p[t[:, 0]], p[t[:, 2]] - p[t[:, 0]]), axis=1)
    return c, a


def vertex_update(p, topo, normals, centroid, area, exclude_border):
    v, tt = topo.vt_v, topo.vt_t
    s = np.einsum('ij,ij->i', normals[tt], centroid[tt] - p[v])
    d = np.zeros_like(p)
    w = np.zeros(len(p))
    add_at(d, v, (area[tt] * s)[:, None] * normals[tt])
    add_at(w, v, area[tt])
    if exclude_border:
        w[topo.border] = 0.0
    moved = p.copy()
    ok = w > 0
    moved[ok] += d[ok] / w[ok, None]
    return moved


def mean_pass(p, topo, n, exclude_border):
    centroid, area = centroids_areas(p, topo.t)
    new = n.copy()
    for c in range(len(topo.t)):
        around = topo.neighborhood(c)
        if not around:
            continue
        m = (area[around, None] * n[around]).sum(axis=0)
        length = np.linalg.norm(m)
        if length > 0:
            new[c] = m / length
    return vertex_update(p, topo, new, centroid, area, exclude_border)


def median_pass(p, topo, n, exclude_border):
    centroid, area = centroids_areas(p, topo.t)
    new = n.copy()
    unsure = np.zeros(len(topo.t), dtype=np.int64)
    for k in range(len(topo.t)):
        around = topo.neighborhood(k)
        if not around:
            continue
        angles = [math.acos(max(-1.0, min(1.0, float(np.dot(n[k], n[x]))))) for x in around]
        median = sorted(angles)[(len(angles) - 1) // 2]
        pick = max(i for i, a in enumerate(angles) if a == median)
        new[k] = n[around[pick]]
        for i, a in enumerate(angles):
            if abs(a - median) < 1e-6 and np.abs(n[around[i]] - new[k]).max() > 1e-9:
                unsure[k] = 1
    return vertex_update(p, topo, new, centroid, area, exclude_border), new, unsure


def belyaev(p, topo, iterations, normal_iters, fit_iters, delta, exclude_border):
    threshold = max(float(np.cos(np.float32(delta) * np.float32(math.pi) / np.float32(180))), 0.0)
    # (triangle, triangle around one of its corners) pairs.
    ti = np.array([i for i in range(len(topo.t)) for v in topo.t[i] for _ in topo.incident[v]])
    tt = np.array([x for i in range(len(topo.t)) for v in topo.t[i] for x in topo.incident[v]])
    n = face_normals(p, topo.t)
    for _ in range(iterations):
        for _ in range(normal_iters):
            m = np.clip(np.einsum('ij,ij->i', n[ti], n[tt]), 0.0001, 1.0)
            w = np.where(m >= threshold, (m - threshold) ** 2, 0.0)
            s = np.zeros_like(n)
            add_at(s, ti, w[:, None] * n[tt])
            length = np.linalg.norm(s, axis=1)
            ok = length > 0
            n[ok] = s[ok] / length[ok, None]
        for _ in range(fit_iters):
            centroid, _ = centroids_areas(p, topo.t)
            v, t = topo.vt_v, topo.vt_t
            s = np.einsum('ij,ij->i', n[t], centroid[t] - p[v])
            d = np.zeros_like(p)
            add_at(d, v, s[:, None] * n[t])
            ok = topo.count > 0
            if exclude_border:
                ok &= ~topo.border
            p[ok] += d[ok] / topo.count[ok, None]
        n = face_normals(p, topo.t)
    return p


def susan(p, topo, iterations, smoothing_iters, sigma_c, sigma_s, exclude_border):
    f = face_normals(p, topo.t)
    vn = np.zeros_like(p)
    add_at(vn, topo.vt_v, f[topo.vt_t])
    length = np.linalg.norm(vn, axis=1)
    ok = length > 0
    vn[ok] /= length[ok, None]
    pi = np.array([i for i in range(topo.nv) for _ in topo.neighbors[i]], dtype=np.int64)
    pj = np.array([j for i in range(topo.nv) for j in topo.neighbors[i]], dtype=np.int64)
    # The second stage of a vertex ends at its first border neighbour.
    walk = []
    for i in range(topo.nv):
        stopped = False
        for j in topo.neighbors[i]:
            stopped = stopped or (exclude_border and topo.border[j])
            walk.append(not stopped)
    walk = np.array(walk, dtype=bool)
    skip = topo.border if exclude_border else np.zeros(topo.nv, dtype=bool)
    angle = np.arccos(np.clip(np.einsum('ij,ij->i', vn[pi], vn[pj]), -1.0, 1.0))
    once = pj < pi
    mean_angle = angle[once & (np.einsum('ij,ij->i', vn[pi], vn[pj]) < 1.0)].sum() / topo.nv
    for _ in range(iterations):
        for _ in range(smoothing_iters):
            d = p[pj] - p[pi]
            q = np.einsum('ij,ij->i', d, d)
            sc = sigma_c * q[once].sum() / topo.nv
            ss = sigma_s * mean_angle
            spatial = np.exp(-q * q / (2 * sc * sc)) if sc > 0 else np.ones_like(q)
            normal = np.exp(-angle * angle / (2 * ss * ss)) if ss > 0 else np.ones_like(q)
            w = np.where(angle < math.pi / 2, spatial * normal, 0.0)
            d1 = np.zeros_like(p)
            sw = np.zeros(topo.nv)
            add_at(d1, pi, w[:, None] * d)
            add_at(sw, pi, w)
            ok = sw != 0
            d1[ok] /= sw[ok, None]
            d1[~ok] = 0
            d1[skip] = 0
            w2 = np.where(walk, w, 0.0)
            d2 = np.zeros_like(p)
            sw = np.zeros(topo.nv)
            add_at(d2, pi, w2[:, None] * (d1[pj] - d1[pi]))
            add_at(sw, pi, w2)
            ok = (sw != 0) & ~skip
            p[ok] -= 0.5 * d2[ok] / sw[ok, None]
    return p


def average(p, iterations, n, weight):
    from scipy.spatial import cKDTree
    for _ in range(iterations):
        _, idx = cKDTree(p).query(p, k=n)
        idx = idx.reshape(len(p), -1)
        p = p + weight * (p[idx].mean(axis=1) - p)
    return p


def main():
    mode, source, target = sys.argv[1:4]
    a = sys.argv[4:]
    p, t, n = read(source, mode == 'median_pass')
    extra = []
    if mode == 'average':
        p = np.concatenate([average(p, int(a[i]), int(a[i + 1]), float(a[i + 2]))
                            for i in range(0, len(a), 3)])
    else:
        topo = Topology(len(p), t)
        if mode == 'mean':
            for _ in range(int(a[0])):
                p = mean_pass(p, topo, face_normals(p, t), a[1] == '1')
        elif mode == 'median_pass':
            p, normals, unsure = median_pass(p, topo, n, a[0] == '1')
            extra = ['%.17g %.17g %.17g' % tuple(x) for x in normals] + [str(x) for x in unsure]
        elif mode == 'belyaev':
            p = belyaev(p, topo, int(a[0]), int(a[1]), int(a[2]), float(a[3]), a[4] == '1')
        elif mode == 'susan':
            p = susan(p, topo, int(a[0]), int(a[1]), float(a[2]), float(a[3]), a[4] == '1')
        else:
            sys.exit('unknown mode ' + mode)
    with open(target, 'w') as f:
        f.write('\n'.join(['%.17g %.17g %.17g' % tuple(x) for x in p] + extra) + '\n')


if __name__ == '__main__':
    main()
