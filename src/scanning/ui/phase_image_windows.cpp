#include "scanning/ui/phase_image_windows.h"

#include <map>
#include <memory>
#include <string>

#include <FL/Fl_Double_Window.H>

#include "imaging/ui/quorvel_image_box.h"
#include "scanning/phase_images.h"

namespace {

// One window per title, as the toolkit's named windows are.
std::map<std::string, std::unique_ptr<Quorvel::ImageBox>>& Windows() {
  static std::map<std::string, std::unique_ptr<Quorvel::ImageBox>> windows;
  return windows;
}

void ShowInImageBox(const std::string& name, const cv::Mat& matrix) {
  const std::string title = name + " - KvqScanner Image Viewer";
  cv::Mat image8;
  // Float images hold 0..1, as the toolkit's windows show them.
  matrix.convertTo(image8, CV_8U, matrix.depth() == CV_32F || matrix.depth() == CV_64F ? 255.0 : 1.0);
  auto& box = Windows()[title];
  if (!box) box = std::make_unique<Quorvel::ImageBox>(200, 100, image8.cols, image8.rows, title.c_str());
  box->SetImage(image8);
  box->SetWinPosition(200, 100);
  box->Show(false);
  box->SetIcon(101);
}

}  // namespace

void InstallPhaseImageWindows() { SetShowImageWindowHook(ShowInImageBox); }
