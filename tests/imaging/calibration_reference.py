# The calibration of a numbered series img0.jpg ... by python3-opencv as the
# program does it: corners with flags 7, refined in a window of half-size
# (w, h), calibrateCamera with k3 fixed; prints the intrinsic matrix's rows
# and the distortion vector as the intrinsics report does.
import sys

import cv2
import numpy as np

folder, n, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
board = np.array([[r, c, 0] for r in range(h) for c in range(w)], np.float32)
objects, images, size = [], [], None
for i in range(n):
    gray = cv2.imread("%s/img%d.jpg" % (folder, i), cv2.IMREAD_GRAYSCALE)
    size = gray.shape[::-1]
    found, corners = cv2.findChessboardCorners(gray, (w, h), flags=7)
    if not found:
        continue
    corners = cv2.cornerSubPix(gray, corners, (w, h), (-1, -1),
                               (cv2.TERM_CRITERIA_COUNT + cv2.TERM_CRITERIA_EPS, 30, 0.1))
    objects.append(board)
    images.append(corners)
criteria = (cv2.TERM_CRITERIA_COUNT + cv2.TERM_CRITERIA_EPS, 30, np.finfo(float).eps)
_, k, d, _, _ = cv2.calibrateCamera(objects, images, size, None, None, flags=cv2.CALIB_FIX_K3,
                                    criteria=criteria)


def row(values):
    return "[" + "".join(" %6.4f" % float(np.float32(v)) for v in values) + " ] "


for r in range(3):
    print(row(k[r]))
print(row(d.ravel()[:4]))
