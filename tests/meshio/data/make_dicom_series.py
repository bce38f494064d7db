#!/usr/bin/env python3
"""Writes a CT series of two balls (radius 10 and 6 voxels, value 1000 inside,
0 outside) as one DICOM file per slice: make_dicom_series.py FOLDER [ODD].
ODD makes slice 20 differ from the others: "size" (24 x 24 pixels), "spacing"
(0.5 mm pixels) or "type" (unsigned 8-bit pixels)."""
import os
import sys

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

CT_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.2"


def main(folder, odd=None):
    os.makedirs(folder, exist_ok=True)
    size, slices = 48, 40
    z, y, x = np.mgrid[0:slices, 0:size, 0:size]
    volume = np.zeros((slices, size, size), np.int16)
    volume[(x - 14) ** 2 + (y - 14) ** 2 + (z - 14) ** 2 <= 100] = 1000
    volume[(x - 34) ** 2 + (y - 34) ** 2 + (z - 26) ** 2 <= 36] = 1000
    series, study = generate_uid(), generate_uid()
    for k in range(slices):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = CT_IMAGE_STORAGE
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        name = os.path.join(folder, "slice%03d.dcm" % k)
        ds = FileDataset(name, {}, file_meta=meta, preamble=b"\0" * 128)
        ds.SOPClassUID = CT_IMAGE_STORAGE
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.StudyInstanceUID, ds.SeriesInstanceUID = study, series
        ds.Modality = "CT"
        ds.PatientName = "Two^Balls"
        ds.InstanceNumber = k + 1
        ds.ImagePositionPatient = [0.0, 0.0, float(k)]
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.SliceThickness = 1.0
        ds.PixelSpacing = [1.0, 1.0]
        ds.Rows, ds.Columns = size, size
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.BitsAllocated, ds.BitsStored, ds.HighBit = 16, 16, 15
        ds.PixelRepresentation = 1
        ds.RescaleIntercept, ds.RescaleSlope = 0, 1
        ds.PixelData = volume[k].tobytes()
        if k == 20 and odd == "size":
            ds.Rows = ds.Columns = size // 2
            ds.PixelData = volume[k, ::2, ::2].tobytes()
        elif k == 20 and odd == "spacing":
            ds.PixelSpacing = [0.5, 0.5]
        elif k == 20 and odd == "type":
            ds.BitsAllocated, ds.BitsStored, ds.HighBit = 8, 8, 7
            ds.PixelRepresentation = 0
            ds.PixelData = (volume[k] // 8).astype(np.uint8).tobytes()
        elif odd is not None and odd not in ("size", "spacing", "type"):
            sys.exit("unknown ODD: " + odd)
        ds.is_little_endian, ds.is_implicit_VR = True, False
        ds.save_as(name, write_like_original=False)


if __name__ == "__main__":
    main(*sys.argv[1:3])
