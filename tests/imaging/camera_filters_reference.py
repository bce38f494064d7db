#!/usr/bin/env python3
"""The camera panel's twelve filters written afresh with python3-opencv from
their table, compared with the frames the capture's frame work made.

Usage: camera_filters_reference.py FOLDER STRENGTH
FOLDER holds input.png and filter_K.png (K = 1..12 in the "Filters" order,
the frame after the filter; 12 is ADAPTIVE THRESHOLD in GRAY mode). Prints
one line per disagreement and exits 1 when there is any.
"""
import os
import sys

import cv2
import numpy as np

REPLICATE = cv2.BORDER_REPLICATE


def kernel(n):
    return np.array([[np.sign(i + j - (n - 1)) for j in range(n)] for i in range(n)], np.float32)


def equalize(img):
    ycrcb = cv2.cvtColor(img, cv2.COLOR_BGR2YCrCb)
    ycrcb[:, :, 0] = cv2.equalizeHist(ycrcb[:, :, 0])
    return cv2.cvtColor(ycrcb, cv2.COLOR_YCrCb2BGR)


def reference(k, img, s):
    if k == 1:
        return cv2.bilateralFilter(img, s, 2.0 * s, s // 2, borderType=REPLICATE)
    if k == 2:
        return cv2.GaussianBlur(img, (s, s), 0, 0, borderType=REPLICATE)
    if k == 3:
        return cv2.medianBlur(img, s)
    if k == 4:
        return cv2.blur(img, (s, s), borderType=REPLICATE)
    if k == 5:
        return equalize(img)
    if k == 6:
        return 255 - img
    if k == 7:
        return cv2.filter2D(img, -1, np.array([[0, -1, 0], [-1, 5, -1], [0, -1, 0]], np.float32))
    if k == 8:
        return cv2.filter2D(img, -1, np.array([[1, 1, 1], [1, -7, 1], [1, 1, 1]], np.float32))
    if k == 9:
        return cv2.filter2D(img, -1, kernel(3), delta=128)
    if k == 10:
        return cv2.filter2D(img, -1, kernel(5), delta=128)
    if k == 11:
        return cv2.subtract(img, cv2.erode(img, np.ones((s, s), np.uint8)))
    grey = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY)
    return cv2.adaptiveThreshold(grey, 255, cv2.ADAPTIVE_THRESH_GAUSSIAN_C,
                                 cv2.THRESH_BINARY_INV, s, 5.0)


def main():
    folder, s = sys.argv[1], int(sys.argv[2])
    img = cv2.imread(os.path.join(folder, "input.png"), cv2.IMREAD_UNCHANGED)
    bad = 0
    for k in range(1, 13):
        got = cv2.imread(os.path.join(folder, "filter_%d.png" % k), cv2.IMREAD_UNCHANGED)
        want = reference(k, img, s)
        if got is None or got.shape != want.shape or not np.array_equal(got, want):
            print("filter %d differs" % k)
            bad += 1
    sys.exit(1 if bad else 0)


main()
