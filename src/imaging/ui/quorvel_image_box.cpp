/*
 * Shows computer-vision images in a toolkit double window that holds one bordered box. An image
 * goes through SetImage, which makes an 8-bit copy and sizes and filters it from snapshots of the
 * settings, or through a refresh thread that rebuilds a registered image every 100 ms. Work done
 * off the GUI thread travels as a PendingDisplay through the toolkit's wake-up queue to
 * ApplyPendingDisplay. The weak pointers to self_ let queued messages notice a deleted box, and
 * generation_ makes them notice a stopped loop. display_image_ owns the pixels while wrapper_ only
 * borrows them, so the wrapper is always deleted before the pixels change.
 */
#include "imaging/ui/quorvel_image_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_RGB_Image.H>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/quorvel/vxe_img_utilities.h"
#include "imaging/ui/quorvel_icons.h"
#include "imaging/ui/quorvel_message_box.h"

namespace Quorvel {

// Every image failure shows this same text, so ShowMessage's duplicate check keeps at most one
// such box open for each title.
const char* const kInvalidImageText =
    "This is not a valid image file, or its format is not currently supported.";
const char* const kSetThreadImageFirstText =
    "Before starting a new thread, set an image first using 'SetImageToNewThread'.";
const char* const kThreadNotCreatedText = "System could not create a new thread. Please try again.";
const char* const kSomethingWentWrongText = "Something went wrong.";

namespace {

// Box types given to VXE_MessageBox; PendingDisplay::box_type uses the same numbers, with 0
// meaning no box.
constexpr int kInformation = 1;
constexpr int kWarning = 2;
constexpr int kError = 3;
// The loop waits up to this long between passes, so it builds about ten images a second at most,
// and a stop request ends the wait early.
constexpr auto kRefreshPeriod = std::chrono::milliseconds(100);

// Zero and negative types read as information; in this file only the boxes posted from other
// threads get their titles here.
const char* TitleOf(int type) {
  return type <= kInformation ? "Information" : type == kWarning ? "Warning" : "Error";
}

Fl_Color WindowGrey() { return fl_rgb_color(240, 240, 240); }

}  // namespace

// The toolkit window of an ImageBox: it gives the window-manager requests
// again whenever the toolkit makes a new X window (every show after a hide)
// and keeps the box size the refresh thread fits images to.
class ImageWindow : public Fl_Double_Window {
 public:
  ImageWindow(ImageBox* owner, int x, int y, int w, int h)
      : Fl_Double_Window(x, y, w, h), owner_(owner) {}
  using Fl_Double_Window::show;
  void show() override {
    Fl_Double_Window::show();
    // Must come after the base show, which is what makes the native window that the requests go
    // to.
    owner_->ReapplyWindowManagerState();
  }
  void resize(int x, int y, int w, int h) override {
    Fl_Double_Window::resize(x, y, w, h);
    // The check covers resizes that happen before CreateWin has made the box.
    if (owner_->box_) owner_->RecordBoxSize();
  }

 private:
  ImageBox* owner_;
};

// One finished display image (or a box to show) on its way from another
// thread to the GUI thread.
struct ImageBox::PendingDisplay {
  // Weak, so a message that was queued before the box was deleted finds nothing and is dropped.
  std::weak_ptr<ImageBox*> target;
  // Compared with the box's generation_ when the message arrives, so images from a stopped loop
  // are ignored.
  unsigned generation = 0;  // 0: not from the refresh loop
  // Owned by the message until ApplyPendingDisplay hands it to the box; if it is never handed
  // over, the destructor frees it.
  IplImage* image = nullptr;
  bool has_image = false;
  int box_type = 0;  // 0: no box
  // Points to one of the constant texts above and is not copied.
  const char* text = nullptr;
  ~PendingDisplay() {
    if (image) cvReleaseImage(&image);
  }
};

// ---------------------------------------------------------------- creation

ImageBox::ImageBox(int x, int y, int w, int h, const char* title)
    : gui_thread_(std::this_thread::get_id()), self_(std::make_shared<ImageBox*>(this)) {
  Fl::visual(FL_DOUBLE | FL_INDEX);
  // The first lock sets up the toolkit's wake-up queue, which carries the
  // refresh loop's images and every posted redraw to the GUI thread.
  Fl::lock();
  Fl::unlock();
  // The window has to exist before RecordBoxSize reads box_, so the order of these three calls
  // matters.
  CreateWin(x, y, w, h, title);
  RefreshWorkArea();
  RecordBoxSize();
}

void ImageBox::CreateWin(int x, int y, int w, int h, const char* title) {
  const int work_w = Fl::w();
  const int work_h = Fl::h();
  // A width wider than the screen becomes the screen width less 20: asking for 2000 on a 1920-wide
  // screen gives 1900, while 1910 stays 1910. Heights are clipped to the screen height less
  // kWorkAreaMargin.
  if (w > work_w) w = work_w - 20;
  if (h > work_h - kWorkAreaMargin) h = work_h - kWorkAreaMargin;
  Fl_Group* current = Fl_Group::current();
  // Without this the window would be added to whatever group the caller is still building; the
  // saved group is restored below.
  Fl_Group::current(nullptr);  // always a top-level window
  window_ = new ImageWindow(this, x, y, w, h);
  window_->copy_label(title ? title : "");
  window_->color(WindowGrey());
  // Closing the window runs ExitCallback, which can refuse when the close button has been
  // disabled.
  window_->callback(ExitCallback, this);
  // The box is inset 5 pixels on each side; SetWinSize and SetWinBorderSize set other insets
  // later.
  box_ = new Fl_Box(5, 5, w - 10, h - 10);
  box_->box(FL_BORDER_FRAME);
  box_->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  box_->color(WindowGrey());
  window_->end();
  Fl_Group::current(current);
}

ImageBox::~ImageBox() {
  // The loop is joined first so that nothing reads the box's images or settings while they are
  // freed.
  StopRefreshThread();
  self_.reset();  // messages still queued for this box now do nothing
  message_boxes_.clear();
  // The box must drop its image pointer before wrapper_ and toolkit_image_ are deleted.
  if (box_) box_->image(nullptr);
  delete wrapper_;
  delete toolkit_image_;
  if (display_image_) cvReleaseImage(&display_image_);
  // The box belongs to the window, so it is not deleted separately.
  delete window_;  // deletes the box with it
}

bool ImageBox::isWin() const { return window_ != nullptr; }
// The GUI thread is the one that constructed the box.
bool ImageBox::OnGuiThread() const { return std::this_thread::get_id() == gui_thread_; }

// Reads the screen size outside the lock and stores it under the lock, because the refresh thread
// copies sizing_ under that same lock.
void ImageBox::RefreshWorkArea() {
  const int w = Fl::w(), h = Fl::h();
  std::lock_guard<std::mutex> lock(settings_mutex_);
  sizing_.work_width = w;
  sizing_.work_height = h;
}

void ImageBox::RecordBoxSize() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  sizing_.box_width = box_->w();
  sizing_.box_height = box_->h();
}

// Every setter below goes through here, so filters_ and sizing_ change only under settings_mutex_,
// and a refresh pass, which copies both under the same lock, never sees a half-edited set.
template <class Edit>
void ImageBox::EditSettings(Edit edit) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  edit(filters_, sizing_);
}

// Returns a copy, so callers can use the settings without holding the lock.
ImageFilterSettings ImageBox::GetFilterSettings() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return filters_;
}

DisplaySizing ImageBox::GetDisplaySizing() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return sizing_;
}

// ---------------------------------------------------------------- showing images

void ImageBox::SetImage(IplImage* image) {
  // While paused, images are dropped, not queued.
  if (paused_ || !image) return;
  if (!OnGuiThread()) {
    // Off the GUI thread the image is built on the calling thread and posted with generation 0,
    // which ApplyPendingDisplay accepts whatever the refresh loop's generation is.
    BuildAndPost(image, 0);
    return;
  }
  IplImage* work = nullptr;
  try {
    // The caller keeps its own image; the copy is handed to ReplaceDisplayImage, which takes
    // ownership of it.
    work = MakeEightBitCopy(image);
  } catch (const cv::Exception& e) {
    std::printf("%s\n", e.what());
    ShowMessage(kWarning, "Warning", kInvalidImageText);
    return;
  } catch (...) {
    ShowMessage(kWarning, "Warning", kInvalidImageText);
    return;
  }
  if (!work) {
    ShowMessage(kWarning, "Warning", kInvalidImageText);
    return;
  }
  // The screen size is read again before each build, so the sizing snapshot holds the current work
  // area.
  RefreshWorkArea();
  const DisplaySizing sizing = GetDisplaySizing();
  const ImageFilterSettings filters = GetFilterSettings();
  const DisplayBuildResult result = FinishDisplayImage(work, sizing, filters);
  // The new image replaces the old one even when the build failed; the warning follows once it is
  // in place.
  ReplaceDisplayImage(work);
  // Records that the pixels are red-first, which SaveImg uses to decide whether to swap channels.
  display_red_first_ = true;
  ReportBuildFailure(result);
}

void ImageBox::SetImage(cv::Mat image) {
  // An empty matrix gives an information box, while a failed conversion below gives a warning.
  if (image.empty()) {
    ShowMessage(kInformation, "Information", kInvalidImageText);
    return;
  }
  IplImage* converted = nullptr;
  try {
    converted = VxeImgUtilities::GetIplImageFromMat(image);
  } catch (...) {
    converted = nullptr;
  }
  if (!converted) {
    ShowMessage(kWarning, "Warning", kInvalidImageText);
    return;
  }
  SetImage(converted);
  // SetImage has already made its own copy, on either thread, so the converted image can be freed
  // at once.
  cvReleaseImage(&converted);
}

void ImageBox::SetImage(char* data, int width, int height, int channels) {
  if (!data) return;
  IplImage* image = nullptr;
  try {
    // Any exception while creating the image, for example from a size or channel count it cannot
    // accept, becomes the warning box.
    image = cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, channels);
  } catch (...) {
    ShowMessage(kWarning, "Warning", kInvalidImageText);
    return;
  }
  VxeImgUtilities::CopyData(data, image->imageData, width, height, channels);
  SetImage(image);
  cvReleaseImage(&image);
}

void ImageBox::SetImage(unsigned char* data, int width, int height, int channels) {
  SetImage(reinterpret_cast<char*>(data), width, height, channels);
}

void ImageBox::SetImage(Fl_Image* image) {
  // Null images and images with no width, height or depth are ignored without a box.
  if (!image || image->d() < 1 || image->w() < 1 || image->h() < 1) return;
  IplImage* copy = nullptr;
  try {
    copy = cvCreateImage(cvSize(image->w(), image->h()), IPL_DEPTH_8U, image->d());
    cvZero(copy);
    // The copy becomes display_image_, so GetImage and SaveImg see the pixels, while the box draws
    // the toolkit image itself.
    VxeImgUtilities::CopyFltkImageDataToOpenCV(image, copy);
  } catch (const cv::Exception& e) {
    std::printf("%s\n", e.what());
    if (copy) cvReleaseImage(&copy);
    ShowMessage(kWarning, "Warning", kInvalidImageText);
    return;
  }
  box_->image(nullptr);
  delete wrapper_;
  wrapper_ = nullptr;
  // The box takes ownership of image; passing the image it already shows does not delete it.
  if (toolkit_image_ != image) delete toolkit_image_;
  toolkit_image_ = image;
  if (display_image_) cvReleaseImage(&display_image_);
  display_image_ = copy;
  // False, so SaveImg writes this copy's channels as they are, without any swap.
  display_red_first_ = false;
  box_->image(image);
  window_->redraw();
}

void ImageBox::SetImage2(IplImage* image, bool apply_filters) {
  if (!image) return;
  if (!IsImageWithData(image) || image->depth != IPL_DEPTH_8U || image->nChannels < 1 ||
      image->nChannels > 4) {
    // The box draws 8-bit images of 1 to 4 channels only.
    ShowMessage(kWarning, "Warning", kInvalidImageText);
    return;
  }
  // The clone keeps the caller's image untouched; the filters work on the clone in place.
  IplImage* copy = cvCloneImage(image);
  DisplayBuildResult result;
  // This path never applies the sizing step that SetImage runs; only the filters touch the clone,
  // and only when asked.
  if (apply_filters) {
    const ImageFilterSettings filters = GetFilterSettings();
    result = FilterRedFirstImage(copy, filters);
  }
  ReplaceDisplayImage(copy);
  display_red_first_ = true;
  ReportBuildFailure(result);
}

void ImageBox::SetImage2(cv::Mat image, bool apply_filters) {
  if (image.empty()) {
    ShowMessage(kInformation, "Information", kInvalidImageText);
    return;
  }
  IplImage* converted = VxeImgUtilities::GetIplImageFromMat(image);
  // A null conversion returns without showing any box.
  if (!converted) return;
  SetImage2(converted, apply_filters);
  cvReleaseImage(&converted);
}

// Filters the caller's own image with a snapshot of the settings; nothing is shown.
void ImageBox::ApplyFilters(IplImage*& image) {
  if (!image) return;
  ApplyImageFilters(image, GetFilterSettings());
}

// Takes ownership of next. The order of steps is needed: detach the box, delete the wrapper and
// any toolkit image, free the old pixels, and only then adopt the new ones.
void ImageBox::ReplaceDisplayImage(IplImage* next) {
  // The box's wrapper never outlives the pixels it wraps.
  box_->image(nullptr);
  delete wrapper_;
  wrapper_ = nullptr;
  delete toolkit_image_;
  toolkit_image_ = nullptr;
  if (display_image_) cvReleaseImage(&display_image_);
  display_image_ = next;
  UpdateImage();
  window_->redraw();
}

void ImageBox::UpdateImage() {
  if (!display_image_ || !display_image_->imageData) return;
  box_->image(nullptr);
  delete wrapper_;
  // The wrapper borrows the rows of display_image_ and uses widthStep as the line length, so
  // padded rows are read correctly: a 101-pixel RGB image has 303 bytes of data in rows 304 bytes
  // apart.
  wrapper_ = new Fl_RGB_Image(reinterpret_cast<const uchar*>(display_image_->imageData),
                              display_image_->width, display_image_->height,
                              display_image_->nChannels, display_image_->widthStep);
  box_->image(wrapper_);
  // Drawn at once on the GUI thread; from any other thread the redraw is posted through Redraw2.
  if (OnGuiThread())
    window_->redraw();
  else
    Redraw2();
}

void ImageBox::ReportBuildFailure(const DisplayBuildResult& result) {
  if (!result.failed) return;
  // Errors from the library print their text to standard output first; every failure then shows
  // the same warning.
  if (result.library_error) std::printf("%s\n", result.error_text.c_str());
  ShowMessage(kWarning, "Warning", kInvalidImageText);
}

bool ImageBox::LoadImg(const char* path) {
  if (!path) return false;
  cv::Mat image;
  try {
    // IMREAD_UNCHANGED keeps the file's depth and alpha channel; SetImage brings them to 8 bits
    // itself.
    image = cv::imread(path, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    return false;
  }
  if (image.empty()) return false;
  // The header shares the matrix's pixels without copying them, which works because SetImage
  // copies them before it returns on either thread.
  IplImage header = cvIplImage(image);
  SetImage(&header);
  // True means only that the file was read: a paused box or a failed build still returns true.
  return true;
}

namespace {

// imwrite chooses the format from the file name's extension; a null path or an empty image returns
// false, and exceptions are printed and return false.
bool WriteImage(const char* path, const cv::Mat& image) {
  if (!path || image.empty()) return false;
  try {
    return cv::imwrite(path, image);
  } catch (const cv::Exception& e) {
    std::printf("%s\n", e.what());
    return false;
  }
}

}  // namespace

// Saves what the window shows, after the filters and sizing have been applied.
bool ImageBox::SaveImg(const char* path) {
  if (!display_image_ || !display_image_->imageData) return false;
  cv::Mat shown = cv::cvarrToMat(display_image_);
  // Toolkit copies and images with one or two channels are written unchanged; a red-first image
  // with 3 or 4 channels is swapped to the blue-first order that imwrite expects.
  if (!display_red_first_ || (shown.channels() != 3 && shown.channels() != 4))
    return WriteImage(path, shown);
  // The file gets the colours the window shows.
  cv::Mat file_order;
  cv::cvtColor(shown, file_order, shown.channels() == 3 ? cv::COLOR_RGB2BGR : cv::COLOR_RGBA2BGRA);
  return WriteImage(path, file_order);
}

bool ImageBox::SaveImg(const char* path, IplImage* image) {
  if (!IsImageWithData(image)) return false;
  return WriteImage(path, cv::cvarrToMat(image));
}

bool ImageBox::SaveImg(const char* path, cv::Mat image) { return WriteImage(path, image); }

// The paused flag also makes ApplyPendingDisplay drop posted images, although their boxes are
// still shown.
void ImageBox::SetPause(bool paused) { paused_ = paused; }
IplImage* ImageBox::GetImage() { return display_image_; }
Fl_Box* ImageBox::GetImageBox() { return box_; }
Fl_Double_Window* ImageBox::GetWin() { return window_; }

// ---------------------------------------------------------------- boxes

void ImageBox::ShowMessage(int type, const char* title, const char* text) {
  // Boxes the user has closed are deleted here; a box still showing the same
  // message is raised rather than stacked again (a failing refresh loop would
  // otherwise add one every pass).
  for (auto it = message_boxes_.begin(); it != message_boxes_.end();) {
    // Closing a box only hides it, so hidden boxes are freed here, on the next call.
    if (!it->box->shown())
      it = message_boxes_.erase(it);
    else
      ++it;
  }
  // A match needs both the same title and the same text; the box type is not compared.
  for (OwnedMessageBox& owned : message_boxes_) {
    if (owned.title == title && owned.text == text) {
      owned.box->show();
      return;
    }
  }
  Fl_Group* current = Fl_Group::current();
  // Clearing the current group keeps the new box a top-level window and out of any group being
  // built.
  Fl_Group::current(nullptr);
  OwnedMessageBox owned;
  owned.box.reset(new VXE_MessageBox(title, text, type, true, kApplicationIconId));
  Fl_Group::current(current);
  // The title and text are stored so that later calls can find this box again.
  owned.title = title;
  owned.text = text;
  message_boxes_.push_back(std::move(owned));
}

// ---------------------------------------------------------------- window

void ImageBox::SetWinBorderSize(int border) {
  window_->resize(window_->x(), window_->y(), window_->w(), window_->h());
  // With a border of 5 on a 640 x 480 window the box is placed at (5, 5) and sized 630 x 470.
  box_->resize(border, border, window_->w() - 2 * border, window_->h() - 2 * border);
  // The refresh thread fits its images to this new box size from its next pass on.
  RecordBoxSize();
  window_->redraw();
}

void ImageBox::Show(bool center) {
  // Centred on the main screen's work area: a 640 x 480 window on a 1920 x 1080 area starting at
  // (0, 0) goes to (640, 300).
  if (center)
    window_->position(Fl::x() + Fl::w() / 2 - window_->w() / 2,
                      Fl::y() + Fl::h() / 2 - window_->h() / 2);
  window_->show();
}

void ImageBox::Show() { window_->show(); }

void ImageBox::Show(int argc, char** argv) { window_->show(argc, argv); }

void ImageBox::Show(int argc, char** argv, bool center) {
  if (center)
    window_->position(Fl::x() + Fl::w() / 2 - window_->w() / 2,
                      Fl::y() + Fl::h() / 2 - window_->h() / 2);
  window_->show(argc, argv);
}

void ImageBox::SetWinPosition(int x, int y) { window_->position(x, y); }

void ImageBox::SetWinSize(int w, int h, int border) {
  window_->size(w, h);
  box_->resize(border, border, w - 2 * border, h - 2 * border);
  RecordBoxSize();
  window_->redraw();
}

void ImageBox::SetWinTitle(const char* title) { window_->copy_label(title ? title : ""); }

void ImageBox::SetWinColor(unsigned char r, unsigned char g, unsigned char b) {
  // Pure black is given as the palette's black, because a packed colour of 0 would be read as
  // palette entry 0.
  const Fl_Color c = (r == 0 && g == 0 && b == 0) ? FL_BLACK : fl_rgb_color(r, g, b);
  window_->color(c);
  box_->color(c);
  window_->redraw();
}

void ImageBox::SetWindowStaysOnTop() { window_->set_non_modal(); }
void ImageBox::SetWinResizable() { window_->resizable(window_); }
void ImageBox::Redraw() { window_->redraw(); }

void ImageBox::Redraw2() {
  // The request is on the heap; if the wake-up queue refuses it (a nonzero return), it is deleted
  // here, and otherwise _Redraw takes ownership of it.
  auto* request = new std::weak_ptr<ImageBox*>(self_);
  if (Fl::awake(_Redraw, request) != 0) delete request;
}

void ImageBox::_Redraw(void* request) {
  std::unique_ptr<std::weak_ptr<ImageBox*>> target(static_cast<std::weak_ptr<ImageBox*>*>(request));
  // Redraws only if the box still exists when the message arrives.
  if (auto alive = target->lock()) (*alive)->window_->redraw();
}

void ImageBox::SetIcon(int id) { ApplyIconResource(window_, id); }

void ImageBox::ReapplyWindowManagerState() {
  // A box whose buttons were never changed skips the call, so a new window keeps the window
  // manager's own defaults.
  if (!(buttons_ == WindowButtons{})) ApplyWindowButtons(window_, buttons_);
  if (always_on_top_) ApplyAlwaysOnTop(window_, true);
}

// Each of these six methods updates buttons_ and applies it at once, and ReapplyWindowManagerState
// applies it again after every later show.
void ImageBox::DisableMaximizeButton() {
  buttons_.maximize = false;
  ApplyWindowButtons(window_, buttons_);
}
void ImageBox::EnableMaximizeButton() {
  buttons_.maximize = true;
  ApplyWindowButtons(window_, buttons_);
}
void ImageBox::DisableMinimizeButton() {
  buttons_.minimize = false;
  ApplyWindowButtons(window_, buttons_);
}
void ImageBox::EnableMinimizeButton() {
  buttons_.minimize = true;
  ApplyWindowButtons(window_, buttons_);
}
void ImageBox::DisableCloseButton() {
  buttons_.close = false;
  ApplyWindowButtons(window_, buttons_);
}
void ImageBox::EnableCloseButton() {
  buttons_.close = true;
  ApplyWindowButtons(window_, buttons_);
}

void ImageBox::SetAlwaysOnTop(bool on) {
  always_on_top_ = on;
  // Turning it on goes through show, which applies always_on_top_ through
  // ReapplyWindowManagerState; turning it off is applied directly.
  if (on)
    window_->show();  // shown and raised; show() gives the state to the new X window
  else
    ApplyAlwaysOnTop(window_, false);
}

void ImageBox::ShowFps(bool on) { show_fps_ = on; }
bool ImageBox::GetShowFps() { return show_fps_; }

bool ImageBox::MakeWindowTopmostProc(Fl_Window* window, int process_id) {
  // Null windows and windows of any other process id return true and are left alone; only this
  // process's window is shown, kept on top and answered with false.
  if (!window || process_id != static_cast<int>(getpid())) return true;
  window->show();
  ApplyAlwaysOnTop(window, true);
  return false;
}

void ImageBox::ExitCallback(Fl_Widget*, void* data) {
  ImageBox* box = static_cast<ImageBox*>(data);
  // While the close button is disabled, the window ignores requests to close.
  if (!box->buttons_.close) return;  // the close button is disabled
  // The loop is stopped before the window hides; the box itself stays alive and can be shown
  // again.
  if (box->thread_running_ || box->worker_.joinable()) box->StopRefreshThread();
  box->window_->hide();
}

// ---------------------------------------------------------------- refresh thread

void ImageBox::SetImageToNewThread(IplImage* image) {
  // Only the pointer is stored; each pass copies it under this lock, so the caller must keep the
  // image alive until it is replaced or the loop stops, which clears the pointer.
  std::lock_guard<std::mutex> lock(thread_image_mutex_);
  thread_image_ = image;
}

bool ImageBox::StartNewThread() {
  {
    std::lock_guard<std::mutex> lock(thread_image_mutex_);
    if (!thread_image_) {
      ShowMessage(kInformation, "Information", kSetThreadImageFirstText);
      return false;
    }
  }
  if (worker_.joinable()) {
    // A running loop is left alone and still reports success; a box never has two threads.
    if (!loop_ended_) return true;  // one loop per box
    // A loop that ended on an error has to be joined before a new thread can be assigned to
    // worker_.
    worker_.join();                 // a loop that ended on an error
  }
  RefreshWorkArea();
  // The toolkit lock is held across the start and released on both paths.
  Fl::lock();
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    // The flag is cleared under wake_mutex_ so that the new loop's wait reads it under the same
    // lock.
    stop_requested_ = false;
  }
  // The loop captures this value when it starts. For example, a loop that ran as 3 and was stopped
  // leaves 4, and a restart makes 5, so anything still queued with tag 3 is ignored.
  ++generation_;
  thread_running_ = true;
  loop_ended_ = false;
  try {
    worker_ = std::thread(CreateNewThreadForImage, this);
  } catch (const std::system_error&) {
    thread_running_ = false;
    loop_ended_ = true;
    Fl::unlock();
    ShowMessage(kInformation, "Information", kThreadNotCreatedText);
    return false;
  }
  thread_handle_ = static_cast<unsigned long>(worker_.native_handle());
  Fl::unlock();
  return true;
}

void ImageBox::StopNewThread() {
  if (thread_running_ || worker_.joinable()) StopRefreshThread();
}

void ImageBox::StopRefreshThread() {
  {
    // The flag is set under the lock and the waiters are notified, so the loop's wait wakes at
    // once instead of after the rest of its 100 ms.
    std::lock_guard<std::mutex> lock(wake_mutex_);
    stop_requested_ = true;
  }
  wake_.notify_all();
  // Blocks until the current pass has finished, which can include one full image build.
  if (worker_.joinable()) worker_.join();
  thread_running_ = false;
  loop_ended_ = true;
  {
    std::lock_guard<std::mutex> lock(thread_image_mutex_);
    thread_image_ = nullptr;
  }
  ++generation_;  // images the loop posted are no longer wanted
}

void ImageBox::PauseNewThread(bool paused) { thread_paused_ = paused; }

// Unlike thread_running_, this turns false as soon as a loop ends on an error.
bool ImageBox::IsNewThreadRunning() const { return worker_.joinable() && !loop_ended_; }

void ImageBox::CreateNewThreadForImage(void* box) {
  static_cast<ImageBox*>(box)->SetupNewThreadForImage();
}

void ImageBox::SetupNewThreadForImage() {
  const unsigned generation = generation_;
  try {
    for (;;) {
      // While paused, the loop builds nothing but keeps waiting, so a stop request is still seen
      // within one period.
      if (!thread_paused_ && !paused_) {
        bool have_image = false;
        IplImage* work = nullptr;
        bool copy_failed = false;
        {
          // The image is copied under the lock so that a SetImageToNewThread call between passes
          // takes effect on the next pass; the sizing and filtering run outside the lock.
          std::lock_guard<std::mutex> lock(thread_image_mutex_);
          if (thread_image_) {
            have_image = true;
            try {
              work = MakeEightBitCopy(thread_image_);
            } catch (const cv::Exception& e) {
              std::printf("%s\n", e.what());
              copy_failed = true;
            }
          }
        }
        // Without a registered image the pass posts nothing.
        if (have_image) {
          if (copy_failed) {
            auto* pending = new PendingDisplay;
            pending->target = self_;
            pending->generation = generation;
            pending->box_type = kWarning;
            pending->text = kInvalidImageText;
            Post(pending);
          } else {
            auto* pending = new PendingDisplay;
            pending->target = self_;
            pending->generation = generation;
            if (!work) {
              pending->box_type = kWarning;
              pending->text = kInvalidImageText;
            } else {
              DisplaySizing sizing;
              ImageFilterSettings filters;
              {
                // Both settings are copied in one locked step, so a pass uses a matching pair.
                std::lock_guard<std::mutex> lock(settings_mutex_);
                sizing = sizing_;
                filters = filters_;
              }
              const DisplayBuildResult result = FinishDisplayImage(work, sizing, filters);
              pending->image = work;
              // The image is posted even when its build failed, and a warning goes with it.
              pending->has_image = true;
              if (result.failed) {
                if (result.library_error) std::printf("%s\n", result.error_text.c_str());
                pending->box_type = kWarning;
                pending->text = kInvalidImageText;
              }
            }
            Post(pending);
          }
        }
      }
      std::unique_lock<std::mutex> lock(wake_mutex_);
      // wait_for with a predicate returns true only when a stop was requested, which ends the
      // loop; a timeout returns false and starts the next pass.
      if (wake_.wait_for(lock, kRefreshPeriod, [this] { return stop_requested_; })) break;
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    PostLoopFailure(generation);
  } catch (...) {
    PostLoopFailure(generation);
  }
  // The ended flag lets StartNewThread join this thread and start again.
  loop_ended_ = true;  // the running flag stays set until StopNewThread
}

void ImageBox::PostLoopFailure(unsigned generation) {
  auto* pending = new PendingDisplay;
  pending->target = self_;
  pending->generation = generation;
  pending->box_type = kError;
  pending->text = kSomethingWentWrongText;
  Post(pending);
}

// Does the work of one loop pass on the caller's thread; SetImage calls it with generation 0.
void ImageBox::BuildAndPost(const IplImage* source, unsigned generation) {
  auto* pending = new PendingDisplay;
  pending->target = self_;
  pending->generation = generation;
  IplImage* work = nullptr;
  try {
    work = MakeEightBitCopy(source);
  } catch (const cv::Exception& e) {
    std::printf("%s\n", e.what());
  }
  if (!work) {
    pending->box_type = kWarning;
    pending->text = kInvalidImageText;
  } else {
    const DisplayBuildResult result =
        FinishDisplayImage(work, GetDisplaySizing(), GetFilterSettings());
    pending->image = work;
    pending->has_image = true;
    if (result.failed) {
      if (result.library_error) std::printf("%s\n", result.error_text.c_str());
      pending->box_type = kWarning;
      pending->text = kInvalidImageText;
    }
  }
  Post(pending);
}

void ImageBox::Post(PendingDisplay* pending) {
  // A nonzero return means the queue is full, so the message and its image are freed here;
  // otherwise ApplyPendingDisplay owns them.
  if (Fl::awake(ApplyPendingDisplay, pending) != 0) delete pending;  // queue full
}

void ImageBox::ApplyPendingDisplay(void* data) {
  // Runs on the GUI thread; the unique_ptr frees the message, and any image it still holds, on
  // every return path.
  std::unique_ptr<PendingDisplay> pending(static_cast<PendingDisplay*>(data));
  auto alive = pending->target.lock();
  if (!alive) return;  // the box is gone
  ImageBox* box = *alive;
  // Generation 0 always passes; any other value must match the box's current generation.
  if (pending->generation != 0 && pending->generation != box->generation_) return;
  if (pending->has_image && !box->paused_) {
    box->ReplaceDisplayImage(pending->image);
    // Cleared so the message's destructor does not free pixels the box now owns.
    pending->image = nullptr;
    box->display_red_first_ = true;
  }
  // The box is shown even when a paused box dropped the image.
  if (pending->box_type) box->ShowMessage(pending->box_type, TitleOf(pending->box_type), pending->text);
}

// ---------------------------------------------------------------- settings

#define QUORVEL_SWITCH(Method, field)                                          \
  void ImageBox::Method(bool on) {                                             \
    EditSettings([&](ImageFilterSettings& f, DisplaySizing&) { f.field = on; }); \
  }
// A value that fails the macro's check leaves the old value in place, with no message.
#define QUORVEL_STRENGTH(Method, field, Accepted)                             \
  void ImageBox::Method(int s) {                                              \
    if (!Accepted(s)) return;                                                 \
    EditSettings([&](ImageFilterSettings& f, DisplaySizing&) { f.field = s; }); \
  }

// The settings take effect at the next image build; nothing is redrawn when they change.
QUORVEL_SWITCH(SetGaussianSmoothingFilterOnOff, gaussian)
QUORVEL_SWITCH(SetMedianSmoothingFilterOnOff, median)
QUORVEL_SWITCH(SetBlurSmoothingFilterOnOff, blur)
QUORVEL_SWITCH(SetBilateralSmoothingFilterOnOff, bilateral)
QUORVEL_STRENGTH(SetGaussianSmoothingStrength, gaussian_strength, IsAcceptedSmoothingStrength)
QUORVEL_STRENGTH(SetMedianSmoothingStrength, median_strength, IsAcceptedSmoothingStrength)
QUORVEL_STRENGTH(SetBlurSmoothingStrength, blur_strength, IsAcceptedSmoothingStrength)
QUORVEL_STRENGTH(SetBilateralSmoothingStrength, bilateral_strength, IsAcceptedSmoothingStrength)
QUORVEL_SWITCH(SetBoundryExtractionFilterOnOff, boundary)
QUORVEL_STRENGTH(SetBoundryExtractionStrength, boundary_strength, IsAcceptedBoundaryStrength)
QUORVEL_SWITCH(SetAdptiveThresholdFilterOnOff, adaptive_threshold)
QUORVEL_STRENGTH(SetAdaptiveThresholdStrength, adaptive_threshold_strength,
                 IsAcceptedSmoothingStrength)
QUORVEL_SWITCH(SetGradiantMorphologicalFilterOnOff, gradient)
QUORVEL_SWITCH(SetBlackHatMorphologicalFilterOnOff, black_hat)
QUORVEL_SWITCH(SetTopHatMorphologicalFilterOnOff, top_hat)
QUORVEL_SWITCH(SetErodeMorphologicalFilterOnOff, erode)
QUORVEL_SWITCH(SetDilateMorphologicalFilterOnOff, dilate)
QUORVEL_SWITCH(SetOpenMorphologicalFilterOnOff, open)
QUORVEL_SWITCH(SetCloseMorphologicalFilterOnOff, close)
QUORVEL_STRENGTH(SetGradiantMorphologicalStrength, gradient_strength, IsAcceptedMorphologyStrength)
QUORVEL_STRENGTH(SetBlackHatMorphologicalStrength, black_hat_strength,
                 IsAcceptedMorphologyStrength)
QUORVEL_STRENGTH(SetTopHatMorphologicalStrength, top_hat_strength, IsAcceptedMorphologyStrength)
QUORVEL_STRENGTH(SetErodeMorphologicalStrength, erode_strength, IsAcceptedMorphologyStrength)
QUORVEL_STRENGTH(SetDilateMorphologicalStrength, dilate_strength, IsAcceptedMorphologyStrength)
QUORVEL_STRENGTH(SetOpenMorphologicalStrength, open_strength, IsAcceptedMorphologyStrength)
QUORVEL_STRENGTH(SetCloseMorphologicalStrength, close_strength, IsAcceptedMorphologyStrength)
QUORVEL_SWITCH(SetDotPatternsFilterOnOff, dot_patterns)
QUORVEL_STRENGTH(SetDotPatternsSize, dot_pattern_size, IsAcceptedDotPatternSize)
QUORVEL_SWITCH(SetSobelEdgeDetectionFilterOnOff, sobel)
QUORVEL_SWITCH(SetLaplacianEdgeDetectionFilterOnOff, laplacian)
QUORVEL_SWITCH(SetCannyEdgeDetectionFilterOnOff, canny)
QUORVEL_STRENGTH(SetApertureSizeForSobelED, sobel_aperture, IsAcceptedApertureSize)
QUORVEL_STRENGTH(SetApertureSizeForLaplcianED, laplacian_aperture, IsAcceptedApertureSize)
QUORVEL_STRENGTH(SetApertureSizeForCannyED, canny_aperture, IsAcceptedApertureSize)
QUORVEL_SWITCH(SetContrastFilterOnOff, contrast)
QUORVEL_SWITCH(SetBrightnessFilterOnOff, brightness)
QUORVEL_SWITCH(SetFlipHorizontalOnOff, flip_horizontal)
QUORVEL_SWITCH(SetFlipVerticalOnOff, flip_vertical)
QUORVEL_SWITCH(SetRotationOnOff, rotation)
QUORVEL_SWITCH(SetEqualizeHistFilterOnOff, equalize)
QUORVEL_SWITCH(SetNegativeImageOnOff, negative)
QUORVEL_SWITCH(SetLightSharpnessFilterOnOff, light_sharpness)
QUORVEL_SWITCH(SetHighSharpnessFilterOnOff, high_sharpness)
QUORVEL_SWITCH(SetLightEmbossFilterOnOff, light_emboss)
QUORVEL_SWITCH(SetHighEmbossFilterOnOff, high_emboss)
QUORVEL_SWITCH(SetRGB2GrayFilterOnOff, rgb_to_gray)
QUORVEL_SWITCH(SetRGB2RedSplitFilterOnOff, red_split)
QUORVEL_SWITCH(SetRGB2GreenSplitFilterOnOff, green_split)
QUORVEL_SWITCH(SetRGB2BlueSplitFilterOnOff, blue_split)
QUORVEL_SWITCH(SetRGBA2AlphaSplitFilterOnOff, alpha_split)
QUORVEL_SWITCH(SetPlotOnOff, plot.plot)
QUORVEL_SWITCH(SetPlotInvertOnOff, plot.invert)
QUORVEL_SWITCH(SetPlotAxisOnOff, plot.axis)
QUORVEL_SWITCH(SetPlotLabelOnOff, plot.labels)
QUORVEL_SWITCH(SetPlotRedColorOnOff, plot.red)
QUORVEL_SWITCH(SetPlotGreenColorOnOff, plot.green)
QUORVEL_SWITCH(SetPlotBlueColorOnOff, plot.blue)
QUORVEL_SWITCH(SetPlotRGBOnOff, plot.rgb)

#undef QUORVEL_SWITCH
#undef QUORVEL_STRENGTH

void ImageBox::SetContrastStrength(double percent) {
  EditSettings([&](ImageFilterSettings& f, DisplaySizing&) { f.contrast_strength = percent; });
}
void ImageBox::SetBrightnessStrength(double levels) {
  EditSettings([&](ImageFilterSettings& f, DisplaySizing&) { f.brightness_strength = levels; });
}
void ImageBox::SetRotationAngle(double degrees) {
  EditSettings([&](ImageFilterSettings& f, DisplaySizing&) { f.rotation_angle = degrees; });
}
// Zoom and resize go into sizing_ rather than filters_, so SetImage2, which has no sizing step,
// ignores them.
void ImageBox::SetZoomFilterOnOff(bool on) {
  EditSettings([&](ImageFilterSettings&, DisplaySizing& s) { s.zoom = on; });
}
void ImageBox::SetZoomingFactor(double percent) {
  EditSettings([&](ImageFilterSettings&, DisplaySizing& s) { s.zoom_factor = percent; });
}
void ImageBox::SetResizeWithAspectFilterOnOff(bool on) {
  EditSettings([&](ImageFilterSettings&, DisplaySizing& s) { s.resize_with_aspect = on; });
}
void ImageBox::SetResizeWithoutAspectFilterOnOff(bool on) {
  EditSettings([&](ImageFilterSettings&, DisplaySizing& s) { s.resize_without_aspect = on; });
}
void ImageBox::SetResizeDimensions(int width, int height) {
  EditSettings([&](ImageFilterSettings&, DisplaySizing& s) {
    s.resize_width = width;
    s.resize_height = height;
  });
}
void ImageBox::SetImageFitToScreenSize(bool on) {
  EditSettings([&](ImageFilterSettings&, DisplaySizing& s) { s.fit_to_screen = on; });
}
void ImageBox::SetImageFitToImageBoxSize(bool on) {
  EditSettings([&](ImageFilterSettings&, DisplaySizing& s) { s.fit_to_image_box = on; });
}
void ImageBox::SetPlotNameLabel(std::string name, std::string label) {
  EditSettings([&](ImageFilterSettings& f, DisplaySizing&) {
    f.plot.name = std::move(name);
    f.plot.label = std::move(label);
  });
}
void ImageBox::SetPlotSize(int width, int height) {
  EditSettings([&](ImageFilterSettings& f, DisplaySizing&) {
    f.plot.width = width;
    f.plot.height = height;
  });
}
void ImageBox::SetPlotBorderSize(int border) {
  EditSettings([&](ImageFilterSettings& f, DisplaySizing&) { f.plot.border = border; });
}
void ImageBox::SetPlotCurveColor(int red, int green, int blue) {
  EditSettings([&](ImageFilterSettings& f, DisplaySizing&) {
    f.plot.curve_red = red;
    f.plot.curve_green = green;
    f.plot.curve_blue = blue;
  });
}
void ImageBox::SetPlotRowNumber(int row) {
  EditSettings([&](ImageFilterSettings& f, DisplaySizing&) { f.plot.row = row; });
}

}  // namespace Quorvel
