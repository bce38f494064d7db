/*
 * Writes the scan grid as an ASCII PLY file. WriteFile ranks the vertices afresh into a temporary
 * grid with NumberValidGridPixels, writes the header with the vertex and face counts, then writes
 * the vertices in row-major order and the faces through ForEachScanGridTriangle. The vertex writer
 * walks the pixels in the same order that ranked them, so the k-th vertex line is rank k. The
 * coloured file keeps the live winding; the plain file swaps the last two corners of each face.
 */
#include "scanning/scan_ply.h"

#include "meshio/file_output.h"
#include "scanning/scan_buffers.h"

namespace {

// Colours are used only when the texture is three-channel float and has the state map's size.
bool TextureFits(const cv::Mat* texture, const ScanGridSource& source) {
  return texture && !texture->empty() && texture->type() == CV_32FC3 &&
         texture->size() == source.state_map->size();
}

void Face(FileOutput& out, int32_t a, int32_t b, int32_t c) {
  out.Text("3 ").Int(a).Char(' ').Int(b).Char(' ').Int(c).Char('\n');
}

bool WriteFile(const std::string& path, const ScanGridSource& source, const Vec3f* points,
               const cv::Mat* texture, bool live_winding) {
  if (!scan_grid_detail::Usable(source) || !points) return false;
  FileOutput out;
  if (!out.Create(path)) return false;
  const int rows = source.state_map->rows, cols = source.state_map->cols;
  // The ranks replace the conversion's numbers, so the file's indices run from 0 to count - 1
  // without gaps.
  int32_t** ranks = AllocateIndexGrid(rows, cols);
  ScanGridSource numbered = source;
  numbered.index_grid = ranks;
  numbered.grid_rows = rows;
  numbered.grid_cols = cols;
  // Setting point_count to the vertex count makes VertexAt accept every rank just written.
  numbered.point_count = NumberValidGridPixels(ranks, source);
  // Colour is written only for the live-winding file, and only with a fitting texture.
  const bool coloured = live_winding && TextureFits(texture, source);

  out.Text("ply\nformat ascii 1.0\n")
      .Text(live_winding ? kScanPlyColoredComment : kScanPlyPlainComment)
      .Text("\nelement vertex ")
      .Int(numbered.point_count)
      .Text("\nproperty float x\nproperty float y\nproperty float z\n");
  if (coloured) out.Text("property uchar red\nproperty uchar green\nproperty uchar blue\n");
  out.Text("element face ")
      .Int(CountScanGridTriangles(numbered))
      .Text("\nproperty list uchar int vertex_indices\nend_header\n");
  // The vertices are read through the original source, because points is indexed by the
  // conversion's numbers, not by the ranks.
  WriteScanPlyVertices(out, coloured ? texture : nullptr, source, points);
  if (live_winding)
    WriteScanPlyFaces(out, numbered);
  else
    WriteScanPlyFacesPlain(out, numbered);
  FreeIndexGrid(ranks, rows);
  return out.Finish();
}

}  // namespace

void WriteScanPlyVertices(FileOutput& out, const cv::Mat* texture, const ScanGridSource& source,
                          const Vec3f* points) {
  using namespace scan_grid_detail;
  if (!Usable(source) || !points) return;
  if (!TextureFits(texture, source)) texture = nullptr;
  const int s = source.step < 1 ? 1 : source.step;
  const int rows = source.state_map->rows, cols = source.state_map->cols;
  const uint32_t np = uint32_t(source.point_count < 0 ? 0 : source.point_count);
  // Unlike the cell loop, this walks every sampled row and column, including the last ones, which
  // is the set NumberValidGridPixels ranks.
  for (int r = 0; r < rows; r += s) {
    const RowView row = Row(source, r);
    const float* rgb = texture ? texture->ptr<float>(r) : nullptr;
    for (int c = 0; c < cols; c += s) {
      const int32_t v = VertexAt(row, c, np);
      if (v < 0) continue;
      const Vec3f& p = points[v];
      out.Fixed(p.x).Char(' ').Fixed(p.y).Char(' ').Fixed(p.z);
      if (rgb) {
        // Texel c starts 3 * c floats into the row. Channels in 0..1 become 0..255 by truncation,
        // so 0.5 gives 127.
        const float* t = rgb + 3 * c;
        out.Char(' ')
            .Int(int(t[0] * 255.0f))
            .Char(' ')
            .Int(int(t[1] * 255.0f))
            .Char(' ')
            .Int(int(t[2] * 255.0f));
      }
      out.Char('\n');
    }
  }
}

void WriteScanPlyFaces(FileOutput& out, const ScanGridSource& numbered) {
  ForEachScanGridTriangle(numbered, [&](int32_t a, int32_t b, int32_t c) { Face(out, a, b, c); });
}

void WriteScanPlyFacesPlain(FileOutput& out, const ScanGridSource& numbered) {
  // Swapping the second and third corner reverses each face, so (D, A, B) is written as D B A.
  ForEachScanGridTriangle(numbered, [&](int32_t a, int32_t b, int32_t c) { Face(out, a, c, b); });
}

bool WriteScanPlyColored(const std::string& path, const ScanGridSource& source, const Vec3f* points,
                         const cv::Mat* texture) {
  return WriteFile(path, source, points, texture, true);
}

bool WriteScanPly(const std::string& path, const ScanGridSource& source, const Vec3f* points) {
  return WriteFile(path, source, points, nullptr, false);
}
