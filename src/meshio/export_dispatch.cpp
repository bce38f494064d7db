/*
 * Runs the File > Export flow, where one fixed table of entries drives both the save dialog's
 * filter list and the choice of writer. RegisterBuiltInExportWriters fills the writers' registry
 * by name, and ExportCallback looks each chosen entry's writer up there. The dialog's 1-based
 * filter index picks an entry. The entry's extension is added to the chosen path when it is
 * missing, and the writer's int result (1 written, 0 failed, anything else silent) picks the
 * message. A name for which FindExportWriter gives null reports kUnsupportedFileText.
 */
#include "meshio/export_dispatch.h"

#include <cstdio>
#include <exception>

#include "model/mesh_record.h"
#include "meshio/collada_io.h"
#include "meshio/ctm_io.h"
#include "meshio/fcs_io.h"
#include "meshio/import_dispatch.h"
#include "meshio/obj_io.h"
#include "meshio/off_io.h"
#include "meshio/ply_mesh.h"
#include "meshio/state.h"
#include "meshio/stl_io.h"
#include "meshio/tds_io.h"
#include "meshio/text_exporters.h"
#include "meshio/text_point_cloud.h"
#include "meshio/u3d_io.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/paths.h"

namespace {

// Every report of the export goes through an information box, errors and warnings included; only
// the title differs.
void Inform(const std::string& title, const std::string& text) {
  platform::ShowMessage(platform::BoxIcon::Information, title, text);
}

}  // namespace

// The dialog's filter index is a position in this vector, so inserting or reordering entries
// changes which writer each filter runs. It is built once, on the first call. The two VRML entries
// share "*.wrl" and ".wrl" and differ only in their writer, so only the index tells them apart.
// All image entries share kImageSaveWriter, which picks the format from the extension.
const std::vector<ExportEntry>& ExportEntries() {
  static const std::vector<ExportEntry> entries = {
      {"Stanford Polygon Format (*.ply)", "*.ply", ".ply", "WritePly", false},
      {"3D Studio (*.3ds)", "*.3ds", ".3ds", "Write3ds", false},
      {"Stereolithography (ascii and binary) (*.stl)", "*.stl", ".stl", "WriteStl", false},
      {"Wavefront (*.obj)", "*.obj", ".obj", "WriteObj", false},
      {"Geomview (*.off, *.coff)", "*.off", ".off", "WriteOff", false},
      {"P Mesh (*.pmesh)", "*.pmesh", ".pmesh", "WritePMesh", false},
      {"LiveGraphics3D (*.m)", "*.m", ".m", "WriteMathematica", false},
      {"PointCloud XYZ (*.xyz)", "*.xyz", ".xyz", "WriteXyz", false},
      {"X3D XML encoding (*.x3d)", "*.x3d", ".x3d", "WriteX3d", false},
      {"Visualisation Toolkit ASCII (*.vtk)", "*.vtk", ".vtk", "WriteVtk", false},
      {"GNU Triangulated Mesh (*.gts)", "*.gts", ".gts", "WriteGts", false},
      {"ASC ascii triplets pointcloud (*.asc)", "*.asc", ".asc", "WriteAsc", false},
      {"Scanned PointCloud (*.ply.pcloud)", "*.ply.pcloud", ".ply.pcloud", "WritePcloud", false},
      {"JavaScript JSON Format (*.json)", "*.json", ".json", "WriteJson", false},
      {"IDTF Format (*.idtf)", "*.idtf", ".idtf", "WriteIdtf", false},
      {"DXF Format (*.dxf)", "*.dxf", ".dxf", "WriteDxf", false},
      {"Inventor 3D Graphics (*.iv)", "*.iv", ".iv", "WriteInventor", false},
      {"COLLADA Format (*.dae)", "*.dae", ".dae", "WriteCollada", false},
      {"OpenCTM Compression Format (*.ctm)", "*.ctm", ".ctm", "WriteCtm", false},
      {"LightWave Object Format (*.lwo)", "*.lwo", ".lwo", "WriteLwo", false},
      {"DirectX Format (*.x)", "*.x", ".x", "WriteDirectX", false},
      {"Renderware ASCII RWX (*.rwx)", "*.rwx", ".rwx", "WriteRwx", false},
      {"XGL (CAD) Format (*.xgl)", "*.xgl", ".xgl", "WriteXgl", false},
      {"AMF Additive Manufacturing File Format (*.amf)", "*.amf", ".amf", "WriteAmf", false},
      {"Ogre XML Format (*.mesh.xml)", "*.mesh.xml", ".mesh.xml", "WriteOgreXml", false},
      {"VRML v1.0 (*.wrl)", "*.wrl", ".wrl", "WriteVrml1", false},
      {"VRML v2.0 (VRML97) (*.wrl)", "*.wrl", ".wrl", "WriteVrml2", false},
      {"U3D Format (for 3D PDF) (*.u3d)", "*.u3d", ".u3d", "WriteU3d", false},
      {"Faces Format v2.0 (*.fcs)", "*.fcs", ".fcs", "WriteFcs", false},
      {"Image Format (*.jpg)", "*.jpg", ".jpg", kImageSaveWriter, true},
      {"Image Format (*.bmp)", "*.bmp", ".bmp", kImageSaveWriter, true},
      {"Image Format (*.png)", "*.png", ".png", kImageSaveWriter, true},
      {"Image Format (*.tif)", "*.tif", ".tif", kImageSaveWriter, true},
      {"Image Format (*.tiff)", "*.tiff", ".tiff", kImageSaveWriter, true},
      {"Image Format (*.dib)", "*.dib", ".dib", kImageSaveWriter, true},
      {"Image Format (*.ppm)", "*.ppm", ".ppm", kImageSaveWriter, true},
      {"Image Format (*.pgm)", "*.pgm", ".pgm", kImageSaveWriter, true},
      {"Image Format (*.pbm)", "*.pbm", ".pbm", kImageSaveWriter, true},
      {"Image Format (*.ras)", "*.ras", ".ras", kImageSaveWriter, true},
      {"Image Format (*.sr)", "*.sr", ".sr", kImageSaveWriter, true},
  };
  return entries;
}

// Labels and patterns go in the table's order, which keeps FilterIndex aligned with
// ExportEntries().
std::string ExportFilter() {
  std::vector<FileType> types;
  for (const ExportEntry& e : ExportEntries()) types.push_back({e.label, e.pattern});
  return FileTypeFilter(types);
}

// "mesh" with the .ply entry gives "mesh.ply", and "mesh.ply" stays as it is. For the
// ".ply.pcloud" entry, "scan.ply" does not end in the whole extension, so it becomes
// "scan.ply.ply.pcloud".
std::string ExportTargetPath(const std::string& chosen, const ExportEntry& entry) {
  return HasExtension(chosen, entry.extension) ? chosen : chosen + entry.extension;
}

void ExportCallback() {
  // FileDialogRecord is shared state: it is reset, given this filter and title, and read back
  // after the dialog for Path and FilterIndex.
  ResetFileDialog();
  FileDialogRecord.Filter = ExportFilter();
  FileDialogRecord.Title = kExportTitle;
  if (!ShowSaveFileDialog()) return;
  // The hook may be absent; when present, it lets the GUI handle pending events before the write
  // starts.
  if (MeshioGuiHooks.process_events) MeshioGuiHooks.process_events();
  const int index = FileDialogRecord.FilterIndex;
  // The index is 1-based. 0, or 41 with the 40 entries, writes and reports nothing.
  if (index < 1 || index > int(ExportEntries().size())) return;
  const ExportEntry& entry = ExportEntries()[size_t(index - 1)];
  const std::string target = ExportTargetPath(FileDialogRecord.Path, entry);
  const ExportWriter* writer = FindExportWriter(entry.writer);
  if (!writer) {
    Inform("Error", kUnsupportedFileText);
    return;
  }
  // result is left unset only on the throw path, which returns before it is read.
  int result;
  try {
    result = (*writer)(target);
  } catch (const std::exception& e) {
    // A writer's std::exception is printed to stdout, flushed so it appears at once, then shown as
    // a warning. Other thrown types are not caught here.
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    Inform("Warning", kExportExceptionText);
    return;
  }
  // Only 1 and 0 are reported, so any other value ends silently (for example the image writer's -1
  // for no current image).
  if (result == 1)
    Inform("Done", kExportDoneText + target);
  else if (result == 0)
    Inform("Error", entry.image ? kImageNotSavedText : kFileNotSavedText);
}

// Each lambda adapts a writer to the registry's one-argument form and maps its bool to 1 or 0. It
// reads MeshRecord when the export runs, not when it is registered. RegisterTextExportWriters adds
// further names between these.
void RegisterBuiltInExportWriters() {
  SetExportWriter("WritePly", [](const std::string& p) {
    return WritePly(p, 0, MeshRecord.VertexCount, MeshRecord.TriangleCount, MeshRecord.Positions,
                    MeshRecord.Colors, MeshRecord.Triangles)
               ? 1
               : 0;
  });
  SetExportWriter("Write3ds", [](const std::string& p) {
    // Each 3DS export builds a fresh materials record, filled by Make3dsDefaultMaterial.
    Materials3dsRecord record;
    Make3dsDefaultMaterial(record);
    return Write3ds(p, record) ? 1 : 0;
  });
  SetExportWriter("WriteStl", [](const std::string& p) {
    return WriteStl(p, MeshRecord.TriangleCount, MeshRecord.Positions, MeshRecord.Triangles,
                    MeshRecord.FaceNormals)
               ? 1
               : 0;
  });
  SetExportWriter("WriteObj", [](const std::string& p) {
    return WriteObj(MeshRecord.VertexNormals, MeshRecord.TexCoords, p, MeshRecord.VertexCount,
                    MeshRecord.TriangleCount, MeshRecord.Positions, MeshRecord.Triangles)
               ? 1
               : 0;
  });
  SetExportWriter("WriteOff", [](const std::string& p) { return WriteOff(p) ? 1 : 0; });
  SetExportWriter("WriteXyz", [](const std::string& p) {
    return WriteXyz(p, MeshRecord.Positions, 0, MeshRecord.Colors, MeshRecord.VertexCount) ? 1 : 0;
  });
  SetExportWriter("WriteAsc", [](const std::string& p) {
    return WriteAsc(p, MeshRecord.Positions, MeshRecord.VertexCount) ? 1 : 0;
  });
  SetExportWriter("WritePcloud", [](const std::string& p) { return WritePcloud(p) ? 1 : 0; });
  SetExportWriter("WriteCollada", [](const std::string& p) { return WriteCollada(p) ? 1 : 0; });
  RegisterTextExportWriters();
  SetExportWriter("WriteCtm", [](const std::string& p) { return WriteCtm(p) ? 1 : 0; });
  SetExportWriter("WriteU3d", [](const std::string& p) { return WriteU3d(p) ? 1 : 0; });
  SetExportWriter("WriteFcs", [](const std::string& p) {
    return WriteFcs(p, MeshRecord.VertexCount, MeshRecord.TriangleCount, MeshRecord.Positions,
                    MeshRecord.Triangles)
               ? 1
               : 0;
  });
}
