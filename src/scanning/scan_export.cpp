/*
 * The three Export callbacks share one path. It checks that a state map and model points exist,
 * asks for a file name with a filter, picks the writer by kind and reports the result in a box.
 * The PLY writers walk the grid that LiveScanGrid builds from MeshRecord.VertexCount and
 * RenderStep.
 */
#include "scanning/scan_export.h"

#include <string>

#include "meshio/export_dispatch.h"
#include "meshio/text_point_cloud.h"
#include "model/mesh_record.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/paths.h"
#include "scanning/scan_grid.h"
#include "scanning/scan_ply.h"
#include "scanning/state.h"

namespace {

enum class ScanFile { Pcloud, Plain, Colored };

bool ScanExportable(bool needs_triangles) {
  // Only the CCW (Colored) kind demands triangles, so the pcloud and plain PLY exports proceed
  // without any.
  return !PhaseMapSet.UnwrapStateMap.empty() && MeshRecord.Positions &&
         MeshRecord.VertexCount > 2 && (!needs_triangles || MeshRecord.TriangleCount > 0);
}

void ExportScan(ScanFile kind) {
  if (!ScanExportable(kind == ScanFile::Colored)) return;
  const bool pcloud = kind == ScanFile::Pcloud;
  ResetFileDialog();
  FileDialogRecord.Title = kExportTitle;
  FileDialogRecord.Filter = pcloud ? FileTypeFilter({{"Point Cloud (*.pcloud)", "*.pcloud"}})
                                   : FileTypeFilter({{"ply (*.ply)", "*.ply"}});
  if (!ShowSaveFileDialog()) return;
  const std::string extension = pcloud ? ".pcloud" : ".ply";
  std::string path = FileDialogRecord.Path;
  // The extension is appended only when it is missing, so "scan.ply" stays as it is, while "scan"
  // becomes "scan.ply".
  if (!HasExtension(path, extension)) path += extension;

  // The grid is built for every kind, though the pcloud writer does not take it.
  const ScanGridSource grid = LiveScanGrid(MeshRecord.VertexCount, RenderStep);
  bool written = false;
  switch (kind) {
    case ScanFile::Pcloud:
      written = WritePcloud(path);
      break;
    case ScanFile::Plain:
      written = WriteScanPly(path, grid, MeshRecord.Positions);
      break;
    case ScanFile::Colored:
      written = WriteScanPlyColored(path, grid, MeshRecord.Positions, &PhaseMapSet.TextureMap);
      break;
  }
  // Any writer returning false gives the same "Error" box, without the path.
  if (written)
    platform::ShowInformation("Done", kScanExportDoneText + path);
  else
    platform::ShowError("Error", kScanExportFailedText);
}

}  // namespace

void ExportScanPcloudCallback() { ExportScan(ScanFile::Pcloud); }
void ExportScanPlyCallback() { ExportScan(ScanFile::Plain); }
void ExportScanColoredPlyCallback() { ExportScan(ScanFile::Colored); }
