#pragma once
// The two-dimensional type-I discrete cosine transform of the least-squares
// unwrapper. A line of n points (n = 2^k + 1, or 2) goes through a real FFT of
// n - 1 points (the half-length scheme) instead of one of 2 (n - 1) points.
// The forward transform of a line is
//   X[k] = x[0] + (-1)^k x[n-1] + 2 sum_{j=1..n-2} x[j] cos(pi j k / (n-1)),
// as scipy's dct of type 1; the inverse is the same sum divided by 2 (n - 1),
// so that inverse after forward is the identity. The FFT plans and the tables
// of each line length are made once and kept; GUI thread only.
#include <fftw3.h>

#include "scanning/least_squares_memory.h"

enum class CosineDirection { Forward, Inverse };

// True for the line lengths the transform takes: 2^k + 1 (k >= 0).
bool IsCosineTransformLength(int n);

// The buffers of the transform of one grid size, made per call: the FFT input
// and output of one line, and the block of columns that the column pass works
// on. Failures end the process with exit code 20 ("Cannot allocate memory
// for cosine transf.", "Cannot allocate buffer for cosine transf.").
class CosineTransformBuffers {
 public:
  CosineTransformBuffers(int columns, int rows);
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  friend void CosineTransformRows(float* data, int columns, int rows, int first, int count,
                                  CosineDirection direction, CosineTransformBuffers& buffers);
  friend void CosineTransformColumns(float* data, int columns, int rows, CosineDirection direction,
                                     CosineTransformBuffers& buffers);
  int columns_, rows_;
  ExitArray<double> fft_in_;
  ExitArray<fftw_complex> fft_out_;
  ExitArray<double> odd_;
};

// The transform of a columns x rows grid (row after row, element
// r * columns + c) in place: every row, then every column. Both sides must be
// transform lengths, and the buffers of this size.
void CosineTransform2D(float* data, int columns, int rows, CosineDirection direction,
                       CosineTransformBuffers& buffers);
// Its two halves: the rows first .. first + count - 1 along their length, and
// every column along its length. The two commute, so a caller may run the
// columns first and then work through the rows a block at a time.
void CosineTransformRows(float* data, int columns, int rows, int first, int count,
                         CosineDirection direction, CosineTransformBuffers& buffers);
void CosineTransformColumns(float* data, int columns, int rows, CosineDirection direction,
                            CosineTransformBuffers& buffers);
