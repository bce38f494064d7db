#!/usr/bin/env python3
"""The "2D" filters written afresh from their table with python3-opencv (and
the ones scikit-image also has, with scikit-image), compared with what the
program stored as its current image.

Usage: filters_reference.py DATA_FOLDER RESULT_FOLDER IMAGE...
For every IMAGE and filter id the result folder holds NAME_ID.png (the
program's current image after the filter, with the filter's default
parameter) or NAME_ID.refused (the program showed its warning). Prints one
line per disagreement and exits 1 when there is any.
"""
import os
import sys

import cv2
import numpy as np
from skimage import morphology, util

K1 = np.array([[0, -1, 0], [-1, 5, -1], [0, -1, 0]], np.int8)
K2 = np.array([[1, 1, 1], [1, -7, 1], [1, 1, 1]], np.int8)
K3 = np.array([[np.sign(i + j - 2) for j in range(3)] for i in range(3)], np.int8)
K5 = np.array([[np.sign(i + j - 4) for j in range(5)] for i in range(5)], np.int8)
REPLICATE = cv2.BORDER_REPLICATE  # the C interface's smoothing and morphology


def three(img):
    if img.ndim == 2:
        return cv2.cvtColor(img, cv2.COLOR_GRAY2BGR)
    if img.shape[2] == 4:
        return cv2.cvtColor(img, cv2.COLOR_BGRA2BGR)
    return img


def grey(img):
    return cv2.cvtColor(three(img), cv2.COLOR_BGR2GRAY)


def back3(single):
    return cv2.cvtColor(single, cv2.COLOR_GRAY2BGR)


def saturate(values, dtype):
    info = np.iinfo(dtype)
    return np.clip(values, info.min, info.max).astype(dtype)


def morph(img, op, shape, n, a):
    element = cv2.getStructuringElement(shape, (n, n), (a, a))
    return cv2.morphologyEx(img, op, element, anchor=(a, a), iterations=1, borderType=REPLICATE)


def dot_patterns(img, d):
    img = three(img)
    h, w = img.shape[:2]
    mosaic = np.zeros_like(img)
    mask = np.zeros((h, w), np.uint8)
    for y in range(0, h, d):
        for x in range(0, w, d):
            mean = cv2.mean(img[y:y + d, x:x + d])
            mosaic[y:y + d, x:x + d] = saturate(np.rint(mean[:3]), img.dtype)
            cv2.circle(mask, (x + d // 2, y + d // 2), d // 2 - 1, 255, -1, cv2.LINE_AA)
    k = cv2.normalize(mask, None, 0.0, 1.0, cv2.NORM_MINMAX, cv2.CV_32F)
    product = mosaic.astype(np.float32) * k[:, :, None]
    return saturate(np.rint(product), img.dtype)


def sobel(img, n):
    g = grey(img)
    dy = saturate(cv2.Sobel(g, cv2.CV_16S, 0, 1, ksize=n), np.uint8)
    dx = saturate(cv2.Sobel(g, cv2.CV_16S, 1, 0, ksize=n), np.uint8)
    return back3(cv2.add(dx, dy))


def border(img):
    img = three(img).copy()
    subtractor = cv2.createBackgroundSubtractorMOG2()
    mask = subtractor.apply(img, learningRate=-1)
    mask = cv2.erode(mask, None)
    mask = cv2.dilate(mask, None)
    contours, _ = cv2.findContours(mask, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_NONE)
    cv2.drawContours(img, contours, -1, (0, 0, 255), 2, cv2.LINE_8)
    return img


def extract_contours(img, n):
    edges = cv2.Canny(grey(img), 50, 150, apertureSize=n)
    contours, hierarchy = cv2.findContours(edges, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_NONE)
    drawn = np.zeros_like(edges)
    cv2.drawContours(drawn, contours, -1, 255, 1, cv2.LINE_8, hierarchy, 100)
    return back3(drawn)


def equalize_rgb(img):
    ycrcb = cv2.cvtColor(three(img), cv2.COLOR_BGR2YCrCb)
    planes = list(cv2.split(ycrcb))
    planes[0] = cv2.equalizeHist(planes[0])
    return cv2.cvtColor(cv2.merge(planes), cv2.COLOR_YCrCb2BGR)


def auto_contrast(img):
    lo, hi = int(img.min()), int(img.max())
    if hi == lo:
        return img.copy()
    top = np.iinfo(img.dtype).max
    return ((img.astype(np.int64) - lo) * top // (hi - lo)).astype(img.dtype)


def rotate(img, angle):
    h, w = img.shape[:2]
    m = cv2.getRotationMatrix2D((w * 0.5, h * 0.5), angle, 1.0)
    return cv2.warpAffine(img, m, (w, h), flags=cv2.INTER_CUBIC, borderMode=cv2.BORDER_CONSTANT,
                          borderValue=0)


# id: the operation on the working copy (the file's image flipped upside
# down), with the filter's default parameter.
FILTERS = {
    0: lambda i: cv2.GaussianBlur(i, (9, 9), 0, 0, borderType=REPLICATE),
    1: lambda i: cv2.medianBlur(i, 9),
    2: lambda i: cv2.blur(i, (9, 9), borderType=REPLICATE),
    21: lambda i: cv2.bilateralFilter(three(i), 11, 22.0, 5.0),
    3: lambda i: morph(i, cv2.MORPH_GRADIENT, cv2.MORPH_ELLIPSE, 9, 1),
    4: lambda i: morph(i, cv2.MORPH_BLACKHAT, cv2.MORPH_RECT, 9, 1),
    5: lambda i: morph(i, cv2.MORPH_TOPHAT, cv2.MORPH_RECT, 9, 1),
    10: lambda i: morph(i, cv2.MORPH_OPEN, cv2.MORPH_CROSS, 9, 1),
    11: lambda i: morph(i, cv2.MORPH_CLOSE, cv2.MORPH_CROSS, 9, 1),
    6: lambda i: cv2.erode(i, cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (6, 6), (3, 3)),
                           anchor=(3, 3), iterations=1, borderType=REPLICATE),
    7: lambda i: cv2.dilate(i, cv2.getStructuringElement(cv2.MORPH_RECT, (6, 6), (3, 3)),
                            anchor=(3, 3), iterations=1, borderType=REPLICATE),
    8: lambda i: cv2.erode(i, None, iterations=4, borderType=REPLICATE),
    9: lambda i: cv2.dilate(i, None, iterations=4, borderType=REPLICATE),
    12: lambda i: cv2.bitwise_not(three(i)),
    13: lambda i: dot_patterns(i, 10),
    14: lambda i: cv2.subtract(i, cv2.erode(i, np.ones((3, 3), np.uint8))),
    15: lambda i: sobel(i, 3),
    16: lambda i: back3(cv2.convertScaleAbs(cv2.Laplacian(grey(i), cv2.CV_16S, ksize=3))),
    17: lambda i: back3(cv2.Canny(grey(i), 50, 150, apertureSize=3)),
    18: lambda i: back3(cv2.adaptiveThreshold(grey(i), 255, cv2.ADAPTIVE_THRESH_GAUSSIAN_C,
                                              cv2.THRESH_BINARY_INV, 3, 5.0)),
    19: border,
    20: lambda i: extract_contours(i, 3),
    22: lambda i: cv2.multiply(i, (1.3, 1.3, 1.3, 1.3)),
    23: lambda i: cv2.add(i, (32, 32, 32, 0)),
    26: lambda i: back3(grey(i)),
    27: equalize_rgb,
    28: lambda i: back3(cv2.equalizeHist(grey(i))),
    29: lambda i: cv2.flip(i, 0),
    30: lambda i: cv2.flip(i, 1),
    33: lambda i: cv2.filter2D(i, -1, K1, delta=0),
    40: lambda i: cv2.filter2D(i, -1, K2, delta=0),
    38: lambda i: cv2.filter2D(i, -1, K3, delta=128),
    39: lambda i: cv2.filter2D(i, -1, K5, delta=128),
    42: lambda i: back3(cv2.filter2D(grey(i), -1, K3, delta=128)),
    34: lambda i: cv2.resize(i, (512, 512), interpolation=cv2.INTER_NEAREST),
    35: lambda i: back3(three(i)[:, :, 2].copy()),
    36: lambda i: back3(three(i)[:, :, 1].copy()),
    37: lambda i: back3(three(i)[:, :, 0].copy()),
    44: auto_contrast,
    45: lambda i: rotate(i, 34),
}


def per_channel(img, op):
    if img.ndim == 2:
        return op(img)
    return np.dstack([op(img[:, :, c]) for c in range(img.shape[2])])


def repeated(op, n):
    def run(img):
        for _ in range(n):
            img = op(img, morphology.square(3))
        return img
    return run


# The same results from scikit-image, on the stored (upright) picture.
SKIMAGE = {
    12: lambda img: util.invert(three(img)),
    29: np.flipud,
    30: np.fliplr,
    35: lambda img: np.dstack([three(img)[:, :, 2]] * 3),
    36: lambda img: np.dstack([three(img)[:, :, 1]] * 3),
    37: lambda img: np.dstack([three(img)[:, :, 0]] * 3),
    8: lambda img: per_channel(img, repeated(morphology.erosion, 4)),
    9: lambda img: per_channel(img, repeated(morphology.dilation, 4)),
    14: lambda img: per_channel(img, lambda p: p - morphology.erosion(p, morphology.square(3))),
}


def main():
    data, results = sys.argv[1], sys.argv[2]
    problems, compared, refusals = [], 0, 0
    for name in sys.argv[3:]:
        image = cv2.imread(os.path.join(data, name), cv2.IMREAD_UNCHANGED)
        stem = os.path.splitext(name)[0]
        for fid, op in FILTERS.items():
            base = os.path.join(results, "%s_%d" % (stem, fid))
            try:
                expected = cv2.flip(op(cv2.flip(image, 0)), 0)
            except cv2.error:
                expected = None
            if expected is None:
                refusals += 1
                if not os.path.exists(base + ".refused"):
                    problems.append("%s %d: the library refuses, the program did not" % (name, fid))
                continue
            got = cv2.imread(base + ".png", cv2.IMREAD_UNCHANGED)
            if got is None:
                problems.append("%s %d: the program refused, the library does not" % (name, fid))
                continue
            compared += 1
            if got.shape != expected.shape or got.dtype != expected.dtype:
                problems.append("%s %d: %s %s against %s %s" % (name, fid, got.shape, got.dtype,
                                                                expected.shape, expected.dtype))
            elif not np.array_equal(got, expected):
                problems.append("%s %d: %d samples differ" % (name, fid,
                                                              int(np.count_nonzero(got != expected))))
            if fid in SKIMAGE:
                theirs = SKIMAGE[fid](image)
                if theirs.shape != got.shape or not np.array_equal(theirs, got):
                    problems.append("%s %d: differs from scikit-image" % (name, fid))
    for p in problems:
        print(p)
    print("%d results compared, %d refusals shared, %d disagreements" % (compared, refusals,
                                                                         len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
