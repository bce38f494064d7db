#pragma once
// Quorvel::ImageBox, the framework's self-contained image viewer: one window
// holding one box that shows one image. SetImage keeps an 8-bit copy of the
// caller's image (the display image), fits, resizes or zooms it, runs the
// enabled filters over it and shows it. An optional refresh thread shows a
// caller's image again every 100 ms: it does the image work on its own thread
// and hands the finished image to the GUI thread through the toolkit's
// wake-up queue; stopping it, closing the window and the destructor join it.
//
// Everything but the refresh loop runs on the GUI thread.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/core_c.h>
#include <opencv2/core/mat.hpp>

#include "imaging/quorvel/display_image.h"
#include "imaging/quorvel/image_filters.h"
#include "imaging/ui/quorvel_window_hints.h"

class Fl_Box;
class Fl_Double_Window;
class Fl_Image;
class Fl_RGB_Image;
class Fl_Widget;
class Fl_Window;

namespace Quorvel {

class VXE_MessageBox;
class ImageWindow;

// Texts of the window's boxes.
extern const char* const kInvalidImageText;
extern const char* const kSetThreadImageFirstText;
extern const char* const kThreadNotCreatedText;
extern const char* const kSomethingWentWrongText;

class ImageBox {
 public:
  // Creates the window (hidden) and its box. A window larger than the work
  // area is made to fit it. The title is copied.
  ImageBox(int x, int y, int w, int h, const char* title);
  ~ImageBox();
  ImageBox(const ImageBox&) = delete;
  ImageBox& operator=(const ImageBox&) = delete;

  // ---- images
  void SetWinBorderSize(int border);
  // The caller keeps its image and may release it when the call returns.
  void SetImage(IplImage* image);
  void SetImage(cv::Mat image);
  void SetImage(char* data, int width, int height, int channels);
  void SetImage(unsigned char* data, int width, int height, int channels);
  // Shows the toolkit image itself and takes it over (deleted at the next
  // image change); the display image becomes its blue-first 8-bit copy.
  void SetImage(Fl_Image* image);
  // Shows an unchanged copy (taken to be red-first already), filtered when
  // apply_filters is true.
  void SetImage2(IplImage* image, bool apply_filters);
  void SetImage2(cv::Mat image, bool apply_filters);
  bool LoadImg(const char* path);
  // Writes the display image with its colours as shown (the file gets the
  // library's blue-first order).
  bool SaveImg(const char* path);
  bool SaveImg(const char* path, IplImage* image);
  bool SaveImg(const char* path, cv::Mat image);
  void SetPause(bool paused);
  IplImage* GetImage();
  Fl_Box* GetImageBox();
  Fl_Double_Window* GetWin();

  // ---- window
  void Show(bool center);
  void Show();
  void Show(int argc, char** argv);
  void Show(int argc, char** argv, bool center);
  void SetWinPosition(int x, int y);
  void SetWinSize(int w, int h, int border);
  void SetWinTitle(const char* title);  // copied
  void SetWinColor(unsigned char r, unsigned char g, unsigned char b);
  void SetWindowStaysOnTop();
  void SetWinResizable();
  void Redraw();
  void Redraw2();
  void SetIcon(int id);
  // The buttons and always-on-top act on this box's own window.
  void DisableMaximizeButton();
  void EnableMaximizeButton();
  void DisableMinimizeButton();
  void EnableMinimizeButton();
  void DisableCloseButton();
  void EnableCloseButton();
  void SetAlwaysOnTop(bool on);
  void ShowFps(bool on);
  bool GetShowFps();
  // The window-list procedure of "Make Window Always On Top": a window of
  // process_id (this process's toolkit windows) is made topmost and shown,
  // and false ends the walk; any other gives true.
  static bool MakeWindowTopmostProc(Fl_Window* window, int process_id);

  // ---- refresh thread
  // The image the loop shows; not copied. The caller keeps it valid until it
  // is replaced, the thread stops or the box is destroyed; once this call
  // returns the loop no longer reads the image it replaced.
  void SetImageToNewThread(IplImage* image);
  bool StartNewThread();
  void StopNewThread();
  void PauseNewThread(bool paused);
  bool IsNewThreadRunning() const;

  // ---- filter switches and strengths (values out of range are ignored)
  void SetGaussianSmoothingFilterOnOff(bool on);
  void SetMedianSmoothingFilterOnOff(bool on);
  void SetBlurSmoothingFilterOnOff(bool on);
  void SetBilateralSmoothingFilterOnOff(bool on);
  void SetGaussianSmoothingStrength(int s);
  void SetMedianSmoothingStrength(int s);
  void SetBlurSmoothingStrength(int s);
  void SetBilateralSmoothingStrength(int s);
  void SetBoundryExtractionFilterOnOff(bool on);
  void SetBoundryExtractionStrength(int s);
  void SetAdptiveThresholdFilterOnOff(bool on);
  void SetAdaptiveThresholdStrength(int s);
  void SetGradiantMorphologicalFilterOnOff(bool on);
  void SetBlackHatMorphologicalFilterOnOff(bool on);
  void SetTopHatMorphologicalFilterOnOff(bool on);
  void SetErodeMorphologicalFilterOnOff(bool on);
  void SetDilateMorphologicalFilterOnOff(bool on);
  void SetOpenMorphologicalFilterOnOff(bool on);
  void SetCloseMorphologicalFilterOnOff(bool on);
  void SetGradiantMorphologicalStrength(int s);
  void SetBlackHatMorphologicalStrength(int s);
  void SetTopHatMorphologicalStrength(int s);
  void SetErodeMorphologicalStrength(int s);
  void SetDilateMorphologicalStrength(int s);
  void SetOpenMorphologicalStrength(int s);
  void SetCloseMorphologicalStrength(int s);
  void SetDotPatternsFilterOnOff(bool on);
  void SetDotPatternsSize(int s);
  void SetSobelEdgeDetectionFilterOnOff(bool on);
  void SetLaplacianEdgeDetectionFilterOnOff(bool on);
  void SetCannyEdgeDetectionFilterOnOff(bool on);
  void SetApertureSizeForSobelED(int s);
  void SetApertureSizeForLaplcianED(int s);
  void SetApertureSizeForCannyED(int s);
  void SetContrastFilterOnOff(bool on);
  void SetContrastStrength(double percent);
  void SetBrightnessFilterOnOff(bool on);
  void SetBrightnessStrength(double levels);
  void SetFlipHorizontalOnOff(bool on);
  void SetFlipVerticalOnOff(bool on);
  void SetRotationOnOff(bool on);
  void SetRotationAngle(double degrees);
  void SetEqualizeHistFilterOnOff(bool on);
  void SetNegativeImageOnOff(bool on);
  void SetLightSharpnessFilterOnOff(bool on);
  void SetHighSharpnessFilterOnOff(bool on);
  void SetLightEmbossFilterOnOff(bool on);
  void SetHighEmbossFilterOnOff(bool on);
  void SetRGB2GrayFilterOnOff(bool on);
  void SetRGB2RedSplitFilterOnOff(bool on);
  void SetRGB2GreenSplitFilterOnOff(bool on);
  void SetRGB2BlueSplitFilterOnOff(bool on);
  void SetRGBA2AlphaSplitFilterOnOff(bool on);
  void SetZoomFilterOnOff(bool on);
  void SetZoomingFactor(double percent);
  void SetResizeWithAspectFilterOnOff(bool on);
  void SetResizeWithoutAspectFilterOnOff(bool on);
  void SetResizeDimensions(int width, int height);
  void SetImageFitToScreenSize(bool on);
  void SetImageFitToImageBoxSize(bool on);

  // ---- plot step
  void SetPlotOnOff(bool on);
  void SetPlotNameLabel(std::string name, std::string label);
  void SetPlotSize(int width, int height);
  void SetPlotBorderSize(int border);
  void SetPlotCurveColor(int red, int green, int blue);
  void SetPlotInvertOnOff(bool on);
  void SetPlotAxisOnOff(bool on);
  void SetPlotLabelOnOff(bool on);
  void SetPlotRowNumber(int row);
  void SetPlotRedColorOnOff(bool on);
  void SetPlotGreenColorOnOff(bool on);
  void SetPlotBlueColorOnOff(bool on);
  void SetPlotRGBOnOff(bool on);

  // A copy of the filter and sizing settings as they stand.
  ImageFilterSettings GetFilterSettings() const;
  DisplaySizing GetDisplaySizing() const;

 private:
  friend class ImageWindow;
  struct PendingDisplay;

  void CreateWin(int x, int y, int w, int h, const char* title);
  bool isWin() const;
  void UpdateImage();
  void ApplyFilters(IplImage*& image);
  // Puts next (may be nullptr) in place of the display image and shows it.
  void ReplaceDisplayImage(IplImage* next);
  // A box of the framework (type 1 "Information", 2 "Warning", 3 "Error"),
  // owned by this window; a still visible box with the same text is raised
  // instead of stacking another.
  void ShowMessage(int type, const char* title, const char* text);
  void ReportBuildFailure(const DisplayBuildResult& result);
  void RefreshWorkArea();
  void RecordBoxSize();
  void ReapplyWindowManagerState();
  bool OnGuiThread() const;
  // Builds the display image off the GUI thread and posts it to the GUI
  // thread with the given refresh generation (0: not from the loop).
  void BuildAndPost(const IplImage* source, unsigned generation);
  void Post(PendingDisplay* pending);
  // The "Error" box of a pass that failed outside the image work; the loop ends.
  void PostLoopFailure(unsigned generation);
  void StopRefreshThread();
  template <class Edit>
  void EditSettings(Edit edit);

  static void ExitCallback(Fl_Widget* window, void* box);
  static void _Redraw(void* request);
  static void ApplyPendingDisplay(void* pending);
  static void CreateNewThreadForImage(void* box);
  void SetupNewThreadForImage();

  ImageWindow* window_ = nullptr;
  Fl_Box* box_ = nullptr;
  IplImage* display_image_ = nullptr;
  std::atomic<bool> paused_{false};
  bool show_fps_ = false;

  mutable std::mutex settings_mutex_;  // the settings below, read by the loop
  ImageFilterSettings filters_;
  DisplaySizing sizing_;

  std::mutex thread_image_mutex_;
  IplImage* thread_image_ = nullptr;
  std::atomic<bool> thread_running_{false};
  std::atomic<bool> thread_paused_{false};
  std::atomic<bool> loop_ended_{true};
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool stop_requested_ = false;
  std::thread worker_;
  unsigned long thread_handle_ = 0;
  // Images the loop posted before a stop are dropped by their generation.
  std::atomic<unsigned> generation_{1};

  Fl_RGB_Image* wrapper_ = nullptr;    // the box's view of the display image
  Fl_Image* toolkit_image_ = nullptr;  // taken over by SetImage(Fl_Image*)
  bool display_red_first_ = true;      // false for the copy of a toolkit image
  struct OwnedMessageBox {
    std::unique_ptr<VXE_MessageBox> box;
    std::string title;
    std::string text;
  };
  std::vector<OwnedMessageBox> message_boxes_;
  WindowButtons buttons_;
  bool always_on_top_ = false;
  std::thread::id gui_thread_;
  // Wake-up messages hold a weak reference, so a message that arrives after
  // the box is gone does nothing.
  std::shared_ptr<ImageBox*> self_;
};

}  // namespace Quorvel
