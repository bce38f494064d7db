/*
 * Pins the main menu down from several sides. BuildMainMenuItems yields a flat Fl_Menu_Item array
 * that the first test walks, writing every item as a depth-indented text row to compare with
 * kExpectedMenu, and checking which items call MenuCommandCallback directly. The other tests
 * install the menu once into a shared bar and drive it through the global command registry:
 * RegisterCommand and RegisterValueCommand add commands, or remove them when given nullptr;
 * RefreshMainMenuAvailability updates which items are active; and picked() runs an item as a click
 * would. Each test that registers commands removes them again, since the registry and the bar
 * persist for the whole process.
 */
#include <FL/Fl_Menu_Bar.H>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/command_registry.h"
#include "app/ui/main_menu.h"
#include "app/ui/shell_state.h"
#include "support/scripted_dialogs.h"

namespace {

// The main menu as the user sees it, one line per item in order:
// depth dots, label | shortcut | kind | command.
const char* const kExpectedMenu = R"MENU(File |  | submenu | 
. New Project | Alt+n |  | NewProject
. Import | Alt+i |  | ImportCallback
. Import without Barycenter | Alt+o |  | ImportWithoutBarycenterCallback
. Append | Alt+a |  | AppendCallback
. Reload | Alt+r |  | ReloadCallback
. Recent Files |  | submenu, divider | 
. . Samples/models/ScannedCup.ply |  |  | OpenRecentFile 1
. . Samples/models/lion.lwo |  |  | OpenRecentFile 2
. . Samples/models/mech_0.xyz |  |  | OpenRecentFile 3
. . Samples/models/bunny.iv |  |  | OpenRecentFile 4
. . Samples/models/cow.dae |  |  | OpenRecentFile 5
. . Samples/models/apple_0.asc |  |  | OpenRecentFile 6
. . Samples/models/3Dface_c.obj |  |  | OpenRecentFile 7
. . Samples/models/wheel.ctm |  |  | OpenRecentFile 8
. . Samples/models/CylinderForCNC.3ds |  |  | OpenRecentFile 9
. . Samples/models/glass.off |  |  | OpenRecentFile 10
. Export | Alt+x | divider | ExportCallback
. Save Screenshot | Alt+s |  | SaveScreenshotCallback
. Screen Video Recorder | Alt+c | divider | ShowScreenRecorder
. Exit | Alt+q |  | ExitApplicationCallback
View |  | submenu | 
. Controls |  | divider | ShowControlsWindow
. Reset View | 0 | radio | by label
. Top | 1 | radio | by label
. Bottom | 2 | radio | by label
. Front | 3 | radio | by label
. Back | 4 | radio | by label
. Right | 5 | radio | by label
. Left | 6 | divider, radio | by label
. Set Current Window Size |  | submenu, divider | 
. . Maximum | Alt+f | radio | by label
. . 1024 x 768 - Default              | Alt+f | radio | by label
. . 256 x 256 |  | radio | by label
. . 320 x 240 |  | radio | by label
. . 352 x 288 |  | radio | by label
. . 300 x 300 |  | radio | by label
. . 400 x 400 |  | radio | by label
. . 512 x 512 |  | radio | by label
. . 640 x 360 |  | radio | by label
. . 640 x 480 |  | radio | by label
. . 800 x 600 |  | radio | by label
. . 832 x 608 |  | radio | by label
. . 1152 x 864 |  | radio | by label
. . 1280 x 720 |  | radio | by label
. . 1280 x 800 |  | radio | by label
. . 1280 x 1024 |  | radio | by label
. . 1400 x 900 |  | radio | by label
. . 1600 x 900 |  | radio | by label
. . 1680 x 1050 |  | radio | by label
. . 1920 x 1080 |  | radio | by label
. Perspective/Parallel View | o | check, ticked | by label
. Make Window Always On Top |  | check | by label
2D |  | submenu | 
. Smoothing |  | submenu | 
. . Bilateral |  |  | BilateralFilterCallback
. . Gaussian |  |  | GaussianFilterCallback
. . Median |  |  | MedianFilterCallback
. . Blur |  |  | BlurFilterCallback
. Filters |  | submenu | 
. . Auto Contrast |  |  | AutoContrastFilterCallback
. . Contrast |  |  | ContrastFilterCallback
. . Brightness |  |  | BrightnessFilterCallback
. . Plot RGB |  | divider | PlotRgbFilterCallback
. . Equalize RGB |  |  | EqualizeRgbFilterCallback
. . Equalize GRAY |  | divider | EqualizeGrayFilterCallback
. . RGB to GRAY |  |  | RgbToGrayFilterCallback
. . Split RED |  |  | SplitRedFilterCallback
. . Split GREEN |  |  | SplitGreenFilterCallback
. . Split BLUE |  | divider | SplitBlueFilterCallback
. . Resize |  |  | ResizeImageFilterCallback
. . Rotate |  | divider | RotateImageFilterCallback
. . Open |  |  | OpenFilterCallback
. . Close |  | divider | CloseFilterCallback
. . Erode |  |  | ErodeFilterCallback
. . Dilate |  | divider | DilateFilterCallback
. . Basic Erode |  |  | BasicErodeFilterCallback
. . Basic Dilate |  |  | BasicDilateFilterCallback
. Effects |  | submenu | 
. . Dot Patterns |  |  | DotPatternsFilterCallback
. . Negative Image |  | divider | NegativeImageFilterCallback
. . Light Sharpness |  |  | LightSharpnessFilterCallback
. . Hard Sharpness |  | divider | HardSharpnessFilterCallback
. . Light Emboss |  |  | LightEmbossFilterCallback
. . Hard Emboss |  |  | HardEmbossFilterCallback
. . Gray Emboss |  |  | GrayEmbossFilterCallback
. Edge Detection |  | submenu | 
. . Gradient |  |  | GradientFilterCallback
. . Black Hat |  |  | BlackHatFilterCallback
. . Top Hat |  | divider | TopHatFilterCallback
. . Boundary Extraction |  |  | BoundaryExtractionFilterCallback
. . Sobel Edge Detection |  |  | SobelEdgeFilterCallback
. . Laplacian Edge Detection |  |  | LaplacianEdgeFilterCallback
. . Canny Edge Detection |  |  | CannyEdgeFilterCallback
. . Extract Contours |  |  | ExtractContoursFilterCallback
. . Adaptive Threshold |  |  | AdaptiveThresholdFilterCallback
. . Border |  |  | BorderFilterCallback
. Flip |  | submenu, divider | 
. . Horizontal |  |  | FlipHorizontalFilterCallback
. . Vertical |  |  | FlipVerticalFilterCallback
. Revert to Original Image | Shift+z |  | RevertToOriginalImageCallback
. Save Image with Applied Filter | Alt+9 | divider | SaveImageWithFilterCallback
. Set Current Image As Background | Alt+b |  | SetImageAsBackgroundCallback
. Set Current Screen As Background | Shift+v |  | SetScreenAsBackgroundCallback
. Unload Background Image | Alt+u | divider | UnloadBackgroundImageCallback
. Set Current Screen As Desktop Wallpaper | Alt+w |  | SetScreenAsWallpaperCallback
Create |  | submenu | 
. Sphere |  |  | ShowCreateSphereDialog
. Torus |  |  | ShowCreateTorusDialog
. Cylinder |  |  | ShowCreateCylinderDialog
. Rectangle |  |  | ShowCreateRectangleDialog
Rendering |  | submenu | 
. &Texturing |  | submenu | 
. . Apply Default UV Texture |  | divider | ApplyDefaultUvTexture
. . Apply System Generated Linear UV Texture |  |  | ApplyLinearUvTexture
. . Apply System Generated Linear UV Texture on Flat Surfaces |  |  | ApplyLinearUvTextureOnFlatSurfaces
. . Apply Texture Projection |  | divider | ShowTextureProjectionDialog
. . Unload Texture |  | divider | UnloadTexture
. . Load/Unload Image As Background |  | check | by label
. Shaders |  | submenu, divider | 
. . Module |  | divider | ShowShadersWindow
. . Transparent |  |  | ApplyShaderFileCallback 0
. . Color Gradient |  |  | ApplyShaderFileCallback 1
. . Normal Gradient |  |  | ApplyShaderFileCallback 2
. . Dots |  |  | ApplyShaderFileCallback 3
. . Glass |  |  | ApplyShaderFileCallback 4
. . Kill |  |  | ApplyShaderFileCallback 5
. . Default |  |  | LoadDefaultShader
. . Toon |  |  | ApplyShaderFileCallback 6
. . Wood |  |  | ApplyShaderFileCallback 7
. . Gold |  |  | ApplyShaderFileCallback 8
. . Shiny Surface |  | divider | ApplyShaderFileCallback 9
. . Disable Shaders |  |  | DisableShaders
. Render |  | submenu | 
. . Lighting |  | divider | ShowLightingDialog
. . Colors |  | check, ticked | by label
. . Transparency |  | divider, check | by label
. . Triangle IDs |  | check | by label
. . Points | p | check | by label
. . Dots | t | check | by label
. . Wireframe | l | check | by label
. . Hidden Lines | h | check, ticked | by label
. . Silhouette Edges |  | check | by label
. . Border Edges | e | check | by label
. . Bounding Box Dimensions |  | check | by label
. . Bounding Box | b | check | by label
. . 3D Axis | Alt+3 | check, ticked | by label
. . Flat/Smooth Shade |  | check, ticked | by label
. . Vertex Normal |  | check | by label
. . Face Normal |  | check | by label
. . Mesh | m | check | by label
. . Animation | Shift+r | check | by label
. . Grids | g | check | by label
. . Cube | c | check, ticked | by label
. Translate, Rotate, Scale |  | submenu | 
. . Translate |  | divider | ShowTranslateDialog
. . Translate MinX to Origin |  |  | by label
. . Translate MinY to Origin |  |  | by label
. . Translate MinZ to Origin |  |  | by label
. . Translate MaxX to Origin |  |  | by label
. . Translate MaxY to Origin |  |  | by label
. . Translate MaxZ to Origin |  | divider | by label
. . Rotate |  |  | ShowRotateDialog
. . Scale |  |  | ShowScaleDialog
. . Compute Barycenter |  |  | MoveModelToBarycenter
. . Fit Mesh in a Unit Box |  |  | FitMeshInUnitBoxCallback
. Mirror |  | submenu | 
. . Plane YZ |  |  | MirrorYZCallback
. . Plane XZ |  |  | MirrorXZCallback
. . Plane XY |  |  | MirrorXYCallback
. Scene Animation |  | submenu, divider | 
. . Animation |  | check | by label
. . Animation Direction - Right/Left |  | check, ticked | by label
. Batch Process |  | submenu | 
. . Import PointClouds |  |  | BatchImportPointCloudsCallback
. . Import Meshes |  | divider | BatchImportMeshesCallback
. . Cleaning Filters (pointclouds or meshes) |  |  | ShowCleaningFiltersDialog
. . Merge PointClouds |  |  | ShowMergePointCloudsDialog
. . Optimized Smooth PointClouds |  |  | ShowSmoothPointCloudsDialog
. . Refine Smooth PointClouds/Meshes |  |  | ShowRefineSmoothingDialog
. . Register PointClouds |  |  | ShowRegisterPointCloudsDialog
. . Triangulate |  | submenu | 
. . .   2D |  |  | ShowBatchDelaunay2DDialog
. . .   3D |  |  | ShowGreedyTriangulationDialog
. . Fast Mesh Cleaning Filter |  |  | ShowMeshFilterDialog
. . Register Meshes |  |  | ShowRegisterMeshesDialog
. . Fast Register Meshes |  | divider | ShowFastRegistrationDialog
. . Export PointClouds |  |  | BatchExportPointCloudsCallback
. . Export Meshes |  |  | BatchExportMeshesCallback
. Triangulate |  | submenu | 
. . 2D |  |  | ShowTriangulation2DDialog
. . 3D - Fast |  |  | ShowGreedyTriangulationDialog
. . 3D - Slow |  |  | ShowDelaunay3DDialog
. . Poisson Reconstruction |  |  | ShowPoissonDialog
. . Marching Cube |  |  | MarchingCubesCallback
. . Unorganized Points |  |  | TriangulateUnorganizedPointsCallback
. . Gaussian Splat |  |  | ShowGaussianSplatterDialog
. . PowerCrust Mesh |  |  | PowerCrustMeshCallback
. Tools |  | submenu, divider | 
. . Merge Meshes |  |  | ShowMergeMeshesDialog
. . Fill Holes |  |  | ShowHoleFillingDialog
. . Voxelize Mesh |  | divider | ShowVoxelizationDialog
. . Recompute Border Edges |  |  | RecomputeBorderEdgesCallback
. Smoothing |  | submenu | 
. . Laplacian Smooth |  |  | ShowLaplacianSmoothingDialog
. . Laplacian Smooth (Advanced) |  |  | ShowAdvancedLaplacianSmoothingDialog
. . Laplacian using Weighted Angle |  |  | ShowWeightedAngleSmoothingDialog
. . Laplacian HC-Smooth |  |  | ShowLaplacianHCSmoothingDialog
. . Taubin Smooth |  |  | ShowTaubinSmoothingDialog
. . Taubin Smooth (Advanced) |  |  | ShowAdvancedTaubinSmoothingDialog
. . Fujiwara Smooth |  |  | ShowFujiwaraSmoothingDialog
. . Borders or Edges Smoothing |  |  | ShowBorderSmoothingDialog
. . Mesh Mean Filter |  |  | ShowMeanFilterDialog
. . Mesh Median Filter |  |  | ShowMedianFilterDialog
. . Smooth Face Normals |  |  | ShowFaceNormalSmoothingDialog
. . Feature Preserving Belyaev Smooth |  |  | ShowBelyaevSmoothingDialog
. . Susan Smooth |  | divider | ShowSusanSmoothingDialog
. . Refine Smooth (pointclouds or meshes) |  |  | ShowRefineSmoothingDialog
. . Surfel Smooth (pointclouds or meshes) |  |  | ShowSurfelSmoothingDialog
. . Average Smooth (pointclouds or meshes) |  |  | ShowSurfaceOptimizationDialog
. Subdivision |  | submenu | 
. . Loop |  |  | LoopSubdivisionCallback
. . Loop (Modified) |  |  | LoopModifiedCallback
. . Butterfly |  |  | ButterflySubdivisionCallback
. . Butterfly (Modified) |  |  | ButterflyModifiedCallback
. . Linear |  |  | LinearSubdivisionCallback
. . Sqrt(3) |  |  | Sqrt3SubdivisionCallback
. . CatmullClark |  |  | CatmullClarkSubdivisionCallback
. . 9-Split |  |  | NineSplitCallback
. . 3-Split |  |  | ThreeSplitCallback
. . Bi-tri |  |  | BiTriCallback
. Data Reduction |  | submenu | 
. . Mesh Decimation (Advanced Version) |  |  | ShowDecimationDialog
. . Using Cutting Planes |  | divider | ShowModelReductionDialog
. . Overlap Points Removal/Merger |  | divider | ShowOverlapRemovalDialog
. . Cleaning Filters (pointclouds or meshes) |  |  | ShowCleaningFiltersDialog
. . Remove Unused Points from Mesh |  |  | RemoveUnusedPointsCallback
. . Fast Mesh Cleaning Filter |  | divider | ShowMeshFilterDialog
. . Remove Duplicate Points/Vertices |  |  | RemoveDuplicateVertices
. . Remove Duplicate Triangles |  | divider | RemoveDuplicateTrianglesCallback
. . Remove Selected Points |  |  | ShowPickVerticesDialog
. . Remove Selected Triangles |  | divider | ShowPickTrianglesDialog
. . Remove Triangles based on Face Orientation |  |  | RemoveTrianglesByFaceOrientationCallback
. . Remove Triangles based on Area |  |  | RemoveTrianglesByAreaCallback
. . Remove Triangles based on Edge Length |  |  | RemoveTrianglesByEdgeLengthCallback
. . Remove Triangles based on Edge Angle |  |  | RemoveTrianglesByEdgeAngleCallback
. . Remove a Triangle based on Index ID |  |  | RemoveTriangleByIndexCallback
. Normals |  | submenu | 
. . Recompute Vertex Normals - Angle Weighted |  |  | by label
. . Recompute Vertex Normals - Nelson Max |  |  | by label
. . Recompute Vertex Normals with Feature Angle |  |  | by label
. . Recompute Face Normals |  |  | by label
. . Flip Mesh with Normals |  |  | by label
. . Fix Triangle Winding and Normals |  |  | ShowTriangleWindingDialog
. Material |  | submenu | 
. . Apply Random Materials (Objects > 1) |  | divider | ApplyRandomMaterials
. . Add Optimized Shines |  | divider | AddOptimizedShines
. . 0.   My Mat |  |  | ApplyMaterialPresetCallback 0
. . 1.   Diffused |  |  | ApplyMaterialPresetCallback 1
. . 2.   Aluminium |  |  | ApplyMaterialPresetCallback 2
. . 3.   Brass |  |  | ApplyMaterialPresetCallback 3
. . 4.   Bronze |  |  | ApplyMaterialPresetCallback 4
. . 5.   Polished Bronze |  |  | ApplyMaterialPresetCallback 5
. . 6.   Chrome |  |  | ApplyMaterialPresetCallback 6
. . 7.   Copper |  |  | ApplyMaterialPresetCallback 7
. . 8.   Polished Copper |  |  | ApplyMaterialPresetCallback 8
. . 9.   Gold |  |  | ApplyMaterialPresetCallback 9
. . 10.  Polished Gold |  |  | ApplyMaterialPresetCallback 10
. . 11.  Pewter |  |  | ApplyMaterialPresetCallback 11
. . 12.  Silver |  |  | ApplyMaterialPresetCallback 12
. . 13.  Polished Silver |  |  | ApplyMaterialPresetCallback 13
. . 14.  Emerald |  |  | ApplyMaterialPresetCallback 14
. . 15.  Jade |  |  | ApplyMaterialPresetCallback 15
. . 16.  Pearl |  |  | ApplyMaterialPresetCallback 16
. . 17.  Ruby |  |  | ApplyMaterialPresetCallback 17
. . 18.  Turquoise |  |  | ApplyMaterialPresetCallback 18
. . 19.  Black_Plastic |  |  | ApplyMaterialPresetCallback 19
. . 20.  Black_Rubber |  |  | ApplyMaterialPresetCallback 20
. . 22.  NoNe |  |  | ApplyMaterialPresetCallback 22
. Colorize |  | submenu, divider | 
. . Module |  | divider | ShowColorizeDialog
. . Change Contrast |  |  | ChangeContrastCallback
. . Change Brightness |  |  | ChangeBrightnessCallback
. . RGB to GRAY |  |  | RgbToGrayCallback
. . Invert Color |  |  | InvertColorsCallback
. . Gamma Correction |  |  | GammaCorrectionCallback
. . Change Color Intensity |  | divider | ShowColorIntensityDialog
. . Selected Color to Mesh |  |  | ApplyColorToMeshCallback
. . Selected Color to Appended Mesh/PointCloud |  | divider | ShowColorizePartsDialog
. . Gradient XYZ to RGB |  |  | GradientXyzToRgbCallback
. . Gradient From Min to Max |  | divider | GradientMinToMaxCallback
. . Gradient From -X to X |  |  | GradientXCallback
. . Gradient From -Y to Y |  |  | GradientYCallback
. . Gradient From -Z to Z |  | divider | GradientZCallback
. . 2 Colors Gradient From -X to X |  |  | TwoColorGradientXCallback
. . 2 Colors Gradient From -Y to Y |  |  | TwoColorGradientYCallback
. . 2 Colors Gradient From -Z to Z |  | divider | TwoColorGradientZCallback
. . Rainbow Gradient From -X to X |  |  | RainbowGradientXCallback
. . Rainbow Gradient From -Y to Y |  |  | RainbowGradientYCallback
. . Rainbow Gradient From -Z to Z |  | divider | RainbowGradientZCallback
. . Reset to Original Color |  |  | ResetColors
. Graphs |  |  | ShowGraphsDialog
. Sectioning |  | divider | ShowCrossSectionsDialog
. Model Properties |  |  | ShowModelProperties
3D Scanning |  | submenu | 
. Camera Module |  | divider, check | by label
. Camera Calibration |  |  | ShowCameraCalibrationDialog
. Generate Sinusoidal Patterns |  | divider | ShowFringePatternDialog
. Real-Time 3D Scanning Module |  |  | ShowScanningModuleDialog
. Real-Time Virtual 3D Scanner |  |  | ShowVirtualScannerDialog
Tools |  | submenu | 
. Simulation |  | submenu, divider | 
. . CNC Simulation Module |  | divider | ShowCncSimulationDialog
. . Generate Offset Surface |  |  | GenerateOffsetSurface
. . Show/Hide Offset Surface |  | check | by label
. Backup |  | submenu | 
. . Create Internal Backup for Revert |  |  | CreateInternalBackup
. . Revert |  | divider | RevertToBackup
. . Release Backup |  |  | ReleaseBackup
. . Release Additional Memory + Backup |  |  | ReleaseAdditionalMemory
. Theme |  | submenu | 
. . GTK |  |  | SetThemeNone
. . Red Hat |  |  | SetThemeGtk
. . Aqua |  |  | SetThemePlastic
. . Gleam |  |  | SetThemeGleam
. Background Color |  |  | ShowBackgroundColorDialog
. Save Settings | Shift+s |  | WriteSettings
. Options | Alt+p |  | ShowOptionsDialog
Help |  | submenu | 
. Keyboard Shortcuts |  |  | ShowKeyboardShortcuts
. Mouse Controls |  |  | ShowMouseControls
. System Information |  | divider | ShowSystemInformation
. Documentation |  |  | ShowDocumentation
. Online Documentation |  | divider | OpenOnlineDocumentationCallback
. Captured Images |  |  | OpenCapturedImagesFolderCallback
. Captured Videos |  |  | OpenCapturedVideosFolderCallback
. Sample Files |  | divider | OpenSampleFilesFolderCallback
. Home Page |  |  | OpenHomePageCallback
. Video Tutorials |  |  | OpenVideoTutorialsCallback
. Help Forum |  | divider | OpenHelpForumCallback
. Check for Updates... |  | divider | win_sparkle_check_update_with_ui
. About |  |  | ShowAboutDialog
)MENU";

// Writes the flags column of a row. Names are added in a fixed order (submenu, divider, check,
// radio, ticked) whatever order the menu table sets them in, so the Left item, a radio with a
// divider, reads "divider, radio". An item with none of these flags gives an empty string, which
// is the empty middle of rows like "Import | Alt+i |  | ImportCallback".
std::string KindText(const Fl_Menu_Item& item) {
  std::vector<std::string> parts;
  if (item.flags & FL_SUBMENU) parts.push_back("submenu");
  if (item.flags & FL_MENU_DIVIDER) parts.push_back("divider");
  if (item.flags & FL_MENU_TOGGLE) parts.push_back("check");
  if (item.flags & FL_MENU_RADIO) parts.push_back("radio");
  // FL_MENU_VALUE is the on state of a check or radio item, so only items that start switched on,
  // such as Perspective/Parallel View, read "ticked".
  if (item.flags & FL_MENU_VALUE) parts.push_back("ticked");
  std::string text;
  // The comma goes before every part but the first: {"submenu", "divider"} becomes "submenu,
  // divider".
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  return text;
}

// Splits text at each newline with getline. The final newline of kExpectedMenu ends its last row
// without adding an empty one, so the row count matches the number of menu items built.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Walks the flat array in order. A submenu's items follow its header and an item with no text
// closes it, so depth counts the submenus open at each item. Each item becomes one row in the
// format of kExpectedMenu, and its callback is checked against the way it is dispatched.
TEST(MainMenu, MatchesTheMenuTableItemByItem) {
  std::vector<Fl_Menu_Item> items = BuildMainMenuItems();
  std::vector<std::string> built;
  int depth = 0;
  std::size_t i = 0;
  for (; i < items.size(); ++i) {
    const Fl_Menu_Item& item = items[i];
    if (!item.text) {
      // Depth starts at 0, so the closing items of all submenus bring it back to 0, and only the
      // one extra empty item after them drives it negative.
      if (--depth < 0) break;  // the array's own end
      continue;
    }
    // Every item, headers included, must carry a MainMenuEntry as user data; the assertion stops
    // the test before the entry is read.
    const MainMenuEntry* entry = static_cast<const MainMenuEntry*>(item.user_data_);
    ASSERT_NE(entry, nullptr) << item.text;
    std::string command;
    // Command column: "by label" for entries dispatched by their label, otherwise the command name
    // with the argument appended only when it is zero or more, e.g. "OpenRecentFile 2" or
    // "ApplyShaderFileCallback 0". An entry with neither leaves the column empty, giving the
    // trailing " | " of header rows such as "File |  | submenu | ".
    if (entry->by_label)
      command = "by label";
    else if (entry->command)
      command = std::string(entry->command) +
                (entry->argument >= 0 ? " " + std::to_string(entry->argument) : "");
    std::string line;
    // One ". " per open submenu: an item of File/Recent Files sits at depth 2 and starts with ". .
    // ".
    for (int d = 0; d < depth; ++d) line += ". ";
    // MenuShortcutText turns the stored key code back into text, so a row shows "Alt+n" for FL_ALT
    // | 'n' and nothing for a code of 0.
    line += std::string(item.text) + " | " + MenuShortcutText(item.shortcut_) + " | " +
            KindText(item) + " | " + command;
    built.push_back(line);
    // Items with a command of their own call it; the others reach the bar's
    // callback, which dispatches them by label.
    if ((item.flags & FL_SUBMENU) || entry->by_label)
      EXPECT_EQ(item.callback_, nullptr) << item.text;
    else
      EXPECT_EQ(item.callback_, MenuCommandCallback) << item.text;
    // Depth rises only after the header's own row is built, so the header sits at its parent's
    // depth and its items one level deeper.
    if (item.flags & FL_SUBMENU) ++depth;
  }
  // After the break, i indexes the array's final empty item, so i + 1 equals the size only if
  // nothing follows it. If a submenu is left open, the loop runs out without breaking, i equals
  // the size and the check fails.
  EXPECT_EQ(i + 1, items.size()) << "every submenu is closed and the array ends once";
  std::vector<std::string> expected = Lines(kExpectedMenu);
  // The counts are compared first, so a missing or extra item fails plainly instead of the loop
  // below reading past the shorter list. The rows are then compared one by one, and each failure
  // names its index k.
  ASSERT_EQ(built.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(built[k], expected[k]) << "item " << k;
}

// Checks that ParseMenuShortcut and MenuShortcutText invert each other on these cases. A modifier
// prefix such as "Alt+" or "Shift+" ORs FL_ALT or FL_SHIFT with the key's character, a bare key
// stands for its character code, and the empty text maps to 0 and back.
TEST(MainMenu, ShortcutsRoundTrip) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {{"Alt+n", FL_ALT | 'n'}, {"Shift+z", FL_SHIFT | 'z'}, {"Alt+3", FL_ALT | '3'},
               {"p", 'p'},             {"0", '0'},                  {"", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseMenuShortcut(c.text), c.code) << c.text;
    EXPECT_EQ(MenuShortcutText(c.code), c.text);
  }
}

// One bar for the tests below (one main menu per process).
Fl_Menu_Bar* Bar() {
  // A function-local static, so the lambda runs once and every test in the process gets the same
  // bar with the menu installed in it. The global MenuBar is pointed at the bar before
  // InstallMainMenu runs, and the bar is never deleted.
  static Fl_Menu_Bar* bar = [] {
    auto* b = new Fl_Menu_Bar(0, 0, 1024, 25);
    MenuBar = b;
    InstallMainMenu(b);
    return b;
  }();
  return bar;
}

// Items whose commands are not registered start greyed out, and they become active when
// RefreshMainMenuAvailability runs after their commands are registered. Transparency is dispatched
// by label yet stays grey while SetTransparency is missing. Points and the window-size items are
// active with no command registered at all.
TEST(MainMenu, GreysOutItemsUntilTheirCommandsExist) {
  Bar();
  Fl_Menu_Item* lighting = FindMainMenuItem("Rendering/Render/Lighting");
  Fl_Menu_Item* transparency = FindMainMenuItem("Rendering/Render/Transparency");
  Fl_Menu_Item* points = FindMainMenuItem("Rendering/Render/Points");
  Fl_Menu_Item* size = FindMainMenuItem("View/Set Current Window Size/800 x 600");
  ASSERT_TRUE(lighting && transparency && points && size);
  EXPECT_FALSE(lighting->active());
  EXPECT_FALSE(transparency->active());
  EXPECT_TRUE(points->active()) << "the shell sets the toggle itself";
  EXPECT_TRUE(size->active());

  // runs counts calls of the Lighting command, to prove below that picking the item reaches this
  // closure.
  int runs = 0;
  RegisterCommand("ShowLightingDialog", [&] { ++runs; });
  RegisterCommand("EnsureGreyVertexColors", [] {});
  RegisterCommand("PromptColorAlpha", [] {});
  // The test refreshes after each change to the registry before reading active(), so an item's
  // state reflects the registry as of the last refresh.
  RefreshMainMenuAvailability();
  EXPECT_TRUE(lighting->active());
  EXPECT_FALSE(transparency->active()) << "SetTransparency is still missing";
  // SetTransparency is a value command, registered through RegisterValueCommand with an int
  // argument, unlike the plain commands above.
  RegisterValueCommand("SetTransparency", [](int) {});
  RefreshMainMenuAvailability();
  EXPECT_TRUE(transparency->active());

  // picked() acts as a user's choice of the item: Lighting has MenuCommandCallback, which runs the
  // registered closure once.
  Bar()->picked(lighting);
  EXPECT_EQ(runs, 1);

  // Passing nullptr removes each command, so tests run later in this process find the registry as
  // before, and Lighting greys again after the refresh.
  for (const char* name : {"ShowLightingDialog", "EnsureGreyVertexColors", "PromptColorAlpha"})
    RegisterCommand(name, nullptr);
  RegisterValueCommand("SetTransparency", nullptr);
  RefreshMainMenuAvailability();
  EXPECT_FALSE(lighting->active());
}

// One value command serves a whole family of items, each passing its own number: lion.lwo is the
// second recent file, so 2 arrives, and "22.  NoNe" passes 22, recorded as 100 + 22 = 122. A
// command that throws is reported as an error message rather than escaping the menu.
TEST(MainMenu, FamilyItemsPassTheirNumberAndFailuresAreReported) {
  Bar();
  std::vector<int> slots;
  RegisterValueCommand("OpenRecentFile", [&](int slot) { slots.push_back(slot); });
  RegisterValueCommand("ApplyMaterialPresetCallback", [&](int row) { slots.push_back(100 + row); });
  RefreshMainMenuAvailability();
  // Paths use '/' between menu levels, yet this label holds slashes of its own and is still found.
  Bar()->picked(FindMainMenuItem("File/Recent Files/Samples/models/lion.lwo"));
  Bar()->picked(FindMainMenuItem("Rendering/Material/22.  NoNe"));
  EXPECT_EQ(slots, (std::vector<int>{2, 122}));

  // The scripted dialogs record each message box as one MessageLog line of the form "Error|text",
  // so the error can be read back below.
  testing_support::ScopedScriptedDialogs dialogs;
  RegisterCommand("ShowAboutDialog", [] { throw std::bad_alloc(); });
  RefreshMainMenuAvailability();
  Bar()->picked(FindMainMenuItem("Help/About"));
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Error|Something went wrong (might be your computer RAM "
                                     "memory is not enough to process this operation)."});
  // After the failure no shell command is marked as running, so the command that threw did not
  // leave that state behind.
  EXPECT_FALSE(ShellCommandRunning());
  // Removed so that later tests find About without a registered command again.
  RegisterCommand("ShowAboutDialog", nullptr);
}

// SetMainMenuCheck sets the item's value and returns true when the path names an item, and returns
// false for an unknown path. Colors starts ticked in the table and is set back to ticked here,
// leaving the shared bar as it was.
TEST(MainMenu, ChecksItemsByPath) {
  Bar();
  EXPECT_TRUE(SetMainMenuCheck("Rendering/Render/Colors", false));
  EXPECT_FALSE(FindMainMenuItem("Rendering/Render/Colors")->value());
  EXPECT_TRUE(SetMainMenuCheck("Rendering/Render/Colors", true));
  EXPECT_TRUE(FindMainMenuItem("Rendering/Render/Colors")->value());
  // Perspective/Parallel View is found by path even with a slash in its label, and starts ticked
  // as the menu table shows.
  EXPECT_TRUE(FindMainMenuItem("View/Perspective/Parallel View")->value());
  EXPECT_FALSE(SetMainMenuCheck("Rendering/Render/No Such Item", true));
}

}  // namespace
