// The framework's windows on a real X server (Xvfb, 1280 x 1024, no window
// manager): what they show is read back from the server by pixels.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/x.H>

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/ui/quorvel_icons.h"
#include "imaging/ui/quorvel_image_box.h"
#include "imaging/ui/quorvel_message_box.h"
#include "quorvel_gui_support.h"
#include "quorvel_test_images.h"

using Quorvel::ImageBox;
using Quorvel::VXE_MessageBox;
using namespace quorvel_gui;
using namespace quorvel_test;

namespace {

// The grey that the tests read back wherever neither the image nor a drawn part covers the window:
// on the box's frame and on the window around the box.
const cv::Vec3b kGrey(240, 240, 240);

// 64 x 48, blue first: top-left red, top-right green, bottom-left blue,
// bottom-right white.
IplImage* Quadrants() {
  // Three 8-bit channels. View gives a blue-first header over them, so each Scalar below is
  // written as (blue, green, red).
  IplImage* img = NewImage(64, 48, 3);
  cv::Mat m = View(img);
  // Scalar(0, 0, 255) puts 255 in the third (red) channel. That makes this 32 x 24 top-left
  // quadrant pure red.
  m(cv::Rect(0, 0, 32, 24)).setTo(cv::Scalar(0, 0, 255));
  m(cv::Rect(32, 0, 32, 24)).setTo(cv::Scalar(0, 255, 0));
  m(cv::Rect(0, 24, 32, 24)).setTo(cv::Scalar(255, 0, 0));
  m(cv::Rect(32, 24, 32, 24)).setTo(cv::Scalar(255, 255, 255));
  return img;
}

// A box whose window is the image plus the 5-pixel frame, at (100, 100).
std::unique_ptr<ImageBox> ShownBox(IplImage* image, void (*setup)(ImageBox&) = nullptr) {
  // 74 x 58 is the 64 x 48 image plus a 5-pixel frame on each side: 64 + 2 * 5 and 48 + 2 * 5.
  auto box = std::make_unique<ImageBox>(100, 100, 74, 58, "Quadrants");
  // The setup runs before SetImage, so filters switched on here already apply to the first image
  // the box shows.
  if (setup) setup(*box);
  box->SetImage(image);
  // Show(false) keeps the window at (100, 100) rather than centring it. The tests below rely on
  // that position.
  box->Show(false);
  // Pumps events until the server has mapped the window, then pumps briefly so the image is drawn
  // before anything is read back.
  PumpUntil([&] { return box->GetWin()->visible(); });
  Pump(0.1);
  return box;
}

// ReadWindow returns pixels in red, green, blue order (its results go through COLOR_RGB2GRAY).
// This helper builds expected values in that order, unlike View, which is blue first.
cv::Vec3b Rgb(int r, int g, int b) { return cv::Vec3b(r, g, b); }

// Hides every window carrying one of the three message-box titles, so boxes raised by one check do
// not stay on screen.
void CloseMessageBoxes() {
  for (const char* t : {"Warning", "Information", "Error"})
    for (Fl_Window* w : WindowsTitled(t)) w->hide();
}

}  // namespace

// ---------------------------------------------------------------- message box

TEST(QuorvelWindowsTest, MessageBoxShowsItsTextWithoutWaiting) {
  // A writable array, overwritten after construction, so the label check shows whether the box
  // kept its own copy of the title.
  char title[] = "Warning";
  VXE_MessageBox box(title, "Image <b>missing</b>.", 2, true, 101);
  std::strcpy(title, "Changed");  // the title was copied
  // The constructor returned: the box is up without anyone pressing "OK".
  EXPECT_TRUE(box.shown());
  EXPECT_STREQ(box.label(), "Warning");
  ASSERT_TRUE(PumpUntil([&] { return box.visible(); }));
  // The 458 x 132 box is centred on the 1280 x 1024 screen: 1280 / 2 - 458 / 2 = 411 and 1024 / 2
  // - 132 / 2 = 446. The screen position check below expects the same values.
  EXPECT_EQ(box.x(), 1280 / 2 - 229);
  EXPECT_EQ(box.y(), 1024 / 2 - 66);
  EXPECT_EQ(box.w(), 458);
  EXPECT_EQ(box.h(), 132);
  int sx = 0, sy = 0;
  ScreenPosition(&box, sx, sy);
  EXPECT_EQ(sx, 411);
  EXPECT_EQ(sy, 446);

  auto* text = static_cast<Fl_Help_View*>(box.child(1));
  // The text view holds the message with an empty paragraph in front of it, so the message's own
  // tags reach the HTML view unchanged.
  EXPECT_STREQ(text->value(), "<p></p>Image <b>missing</b>.");
  const cv::Mat shown = ReadWindow(&box);
  ASSERT_FALSE(shown.empty());
  cv::Mat text_area, dark;
  // Only the region right of the icon is checked (x from 70, 370 wide, 84 high). More than 20
  // pixels darker than 100 count as drawn letters.
  cv::cvtColor(shown(cv::Rect(70, 0, 370, 84)), text_area, cv::COLOR_RGB2GRAY);
  EXPECT_GT(cv::countNonZero(text_area < 100), 20);  // letters drawn
  // The warning picture: yellow in the icon box.
  const cv::Vec3b icon = shown.at<cv::Vec3b>(14 + 25, 28 + 10);
  EXPECT_GT(icon[0], 200);
  EXPECT_GT(icon[1], 150);
  EXPECT_LT(icon[2], 100);

  // Child 2 is the button. Running its callback has the same effect as a click, without pumping
  // input events.
  auto* ok = static_cast<Fl_Button*>(box.child(2));
  EXPECT_STREQ(ok->label(), "OK");
  ok->do_callback();
  EXPECT_FALSE(box.shown());  // hidden, not destroyed
}

TEST(QuorvelWindowsTest, MessageBoxPicksItsPictureByType) {
  // For each type, the picture must be the shared icon that MessageBoxIcon returns and must be 36
  // wide. Type 2 is 33 high and all the other types listed are 36 high.
  struct Case { int type; int height; };
  for (const Case& c : {Case{0, 36}, Case{1, 36}, Case{2, 33}, Case{3, 36}, Case{7, 36}}) {
    VXE_MessageBox box("Information", "x", c.type, false, 101);
    auto* picture = static_cast<Fl_Box*>(box.child(3));
    EXPECT_EQ(picture->image(), Quorvel::MessageBoxIcon(c.type)) << c.type;
    EXPECT_EQ(picture->image()->w(), 36);
    EXPECT_EQ(picture->image()->h(), c.height) << c.type;
  }
  // Types 1 and 3 have the same size but must still get different pictures.
  EXPECT_NE(Quorvel::MessageBoxIcon(1), Quorvel::MessageBoxIcon(3));
}

TEST(QuorvelWindowsTest, MessageTextIsFormattedAsHtml) {
  // Counts pixels darker than 128 in the text region of a fresh box. Each call builds and destroys
  // its own box.
  auto dark_pixels = [](const char* message) {
    VXE_MessageBox box("Information", message, 1, true, 101);
    PumpUntil([&] { return box.visible(); });
    cv::Mat grey;
    cv::cvtColor(ReadWindow(&box)(cv::Rect(70, 0, 370, 84)), grey, cv::COLOR_RGB2GRAY);
    return cv::countNonZero(grey < 128);
  };
  const int plain = dark_pixels("Something went wrong");
  const int bold = dark_pixels("<b>Something went wrong</b>");
  EXPECT_GT(plain, 0);
  // Bold text adds ink but stays under double. Printed tag characters would change the count
  // differently.
  EXPECT_GT(bold, plain);  // the tags are read, not printed
  EXPECT_LT(bold, plain * 2);
}

// ---------------------------------------------------------------- image window

TEST(QuorvelWindowsTest, WindowIsCreatedHiddenAndFittedToTheWorkArea) {
  // An oversized request is clamped to 1260 x 976: the screen width minus 20 and the height minus
  // 48. The window is not shown yet.
  ImageBox big(0, 0, 2000, 2000, "Big");
  EXPECT_FALSE(big.GetWin()->shown());
  EXPECT_EQ(big.GetWin()->w(), 1260);
  EXPECT_EQ(big.GetWin()->h(), 1024 - 48);
  // A width of 1270 already fits, so it is kept. The box inside starts after the 5-pixel border
  // and is 1270 - 2 * 5 = 1260 wide.
  ImageBox near(0, 0, 1270, 100, "Near");
  EXPECT_EQ(near.GetWin()->w(), 1270);  // between W - 20 and W it stays
  EXPECT_EQ(near.GetImageBox()->x(), 5);
  EXPECT_EQ(near.GetImageBox()->w(), 1260);
}

TEST(QuorvelWindowsTest, ShowCentredPlacesTheWindowInTheMiddleOfTheWorkArea) {
  // A 301 x 201 window centred on 1280 x 1024 with integer halves: 640 - 301 / 2 = 490 and 512 -
  // 201 / 2 = 412. The requested (3, 4) is ignored.
  ImageBox box(3, 4, 301, 201, "Centre");
  box.Show(true);
  ASSERT_TRUE(PumpUntil([&] { return box.GetWin()->visible(); }));
  int x = 0, y = 0;
  ScreenPosition(box.GetWin(), x, y);
  EXPECT_EQ(x, 640 - 150);
  EXPECT_EQ(y, 512 - 100);
}

TEST(QuorvelWindowsTest, ImageIsShownAtItsPlaceAndSizeWithItsOwnColours) {
  ImagePtr source(Quadrants());
  auto box = ShownBox(source.get());
  int x = 0, y = 0;
  ScreenPosition(box->GetWin(), x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  IplImage* display = box->GetImage();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->width, 64);
  EXPECT_EQ(display->height, 48);
  EXPECT_EQ(View(display).at<cv::Vec3b>(0, 0), Rgb(255, 0, 0));  // red first

  // The box (64 x 48 at (5, 5)) shows the image at its own size from its
  // top-left corner; its one-pixel frame covers the image's outermost pixels.
  const cv::Mat shown = ReadWindow(box->GetWin());
  EXPECT_EQ(shown.at<cv::Vec3b>(10, 36), Rgb(255, 0, 0));  // image (31, 5): red
  EXPECT_EQ(shown.at<cv::Vec3b>(10, 37), Rgb(0, 255, 0));  // image (32, 5): green
  EXPECT_EQ(shown.at<cv::Vec3b>(28, 10), Rgb(255, 0, 0));  // image (5, 23): red
  EXPECT_EQ(shown.at<cv::Vec3b>(29, 10), Rgb(0, 0, 255));  // image (5, 24): blue
  EXPECT_EQ(shown.at<cv::Vec3b>(51, 67), Rgb(255, 255, 255));  // image (62, 46)
  EXPECT_EQ(shown.at<cv::Vec3b>(5, 5), kGrey);   // the frame
  EXPECT_EQ(shown.at<cv::Vec3b>(2, 2), kGrey);   // the window around the box
}

TEST(QuorvelWindowsTest, LargeImagesAreFittedToTheScreenAndZoomScales) {
  ImagePtr large(NewImage(2000, 1000, 3));
  ImageBox box(0, 0, 100, 100, "Large");
  // 2000 x 1000 is scaled by 976 / 2000, which gives 976 x 488 and keeps the aspect.
  box.SetImage(large.get());
  ASSERT_NE(box.GetImage(), nullptr);
  EXPECT_EQ(box.GetImage()->width, 976);  // the longer side fitted to 1024 - 48
  EXPECT_EQ(box.GetImage()->height, 488);

  ImagePtr source(Quadrants());
  // A zoom of 50 halves 64 x 48 to 32 x 24. It is centred in the 64 x 48 box: (64 - 32) / 2 + 5 =
  // 21 and (48 - 24) / 2 + 5 = 17.
  auto zoomed = ShownBox(source.get(), [](ImageBox& b) {
    b.SetZoomFilterOnOff(true);
    b.SetZoomingFactor(50);
  });
  ASSERT_EQ(zoomed->GetImage()->width, 32);
  ASSERT_EQ(zoomed->GetImage()->height, 24);
  // The half-size image is centred in the 64 x 48 box: at (21, 17).
  const cv::Mat shown = ReadWindow(zoomed->GetWin());
  EXPECT_EQ(shown.at<cv::Vec3b>(17 + 2, 21 + 2), Rgb(255, 0, 0));
  // Image pixel (29, 21) lies in the bottom-right quadrant of the half-size image, which is white.
  EXPECT_EQ(shown.at<cv::Vec3b>(17 + 21, 21 + 29), Rgb(255, 255, 255));
  EXPECT_EQ(shown.at<cv::Vec3b>(10, 10), kGrey);
}

TEST(QuorvelWindowsTest, FiltersChangeWhatIsShownInTheirOrder) {
  ImagePtr source(Quadrants());
  // Negative (step 19) then flip (step 30): the bottom row, negated, on top.
  auto box = ShownBox(source.get(), [](ImageBox& b) {
    b.SetFlipHorizontalOnOff(true);
    b.SetNegativeImageOnOff(true);
  });
  cv::Mat shown = ReadWindow(box->GetWin());
  EXPECT_EQ(shown.at<cv::Vec3b>(5 + 2, 5 + 2), Rgb(255, 255, 0));  // negative of blue
  EXPECT_EQ(shown.at<cv::Vec3b>(5 + 2, 5 + 40), Rgb(0, 0, 0));     // negative of white
  EXPECT_EQ(shown.at<cv::Vec3b>(5 + 40, 5 + 2), Rgb(0, 255, 255)); // negative of red

  // The red split shows the source's red, whatever order the box draws in.
  auto red = ShownBox(source.get(), [](ImageBox& b) { b.SetRGB2RedSplitFilterOnOff(true); });
  // The split leaves a single channel. The red quadrant reads as white and the blue quadrant as
  // black.
  EXPECT_EQ(red->GetImage()->nChannels, 1);
  shown = ReadWindow(red->GetWin());
  EXPECT_EQ(shown.at<cv::Vec3b>(5 + 2, 5 + 2), Rgb(255, 255, 255));  // red quadrant
  EXPECT_EQ(shown.at<cv::Vec3b>(5 + 40, 5 + 2), Rgb(0, 0, 0));       // blue quadrant

  // Grey (step 24) comes before the split (step 27), which then does nothing.
  auto grey = ShownBox(source.get(), [](ImageBox& b) {
    b.SetRGB2BlueSplitFilterOnOff(true);
    b.SetRGB2GrayFilterOnOff(true);
  });
  shown = ReadWindow(grey->GetWin());
  EXPECT_EQ(shown.at<cv::Vec3b>(5 + 2, 5 + 2), Rgb(76, 76, 76));  // 0.299 * 255
  EXPECT_EQ(shown.at<cv::Vec3b>(5 + 40, 5 + 2), Rgb(29, 29, 29)); // 0.114 * 255

  // The plot step replaces the image by the profile of its middle row.
  auto plot = ShownBox(source.get(), [](ImageBox& b) { b.SetPlotOnOff(true); });
  EXPECT_EQ(plot->GetImage()->width, 300);
  EXPECT_EQ(plot->GetImage()->height, 260);
}

TEST(QuorvelWindowsTest, UnusableImagesWarnAndLeaveThePreviousImage) {
  ImagePtr source(Quadrants());
  auto box = ShownBox(source.get());
  IplImage* before = box->GetImage();
  ImagePtr five(NewImage(8, 8, 5));
  box->SetImage(five.get());
  // A shallow struct copy that shares the source's pixel pointer. Depth 0 makes it unusable
  // without touching the source.
  IplImage no_depth = *source;
  no_depth.depth = 0;
  box->SetImage(&no_depth);
  // Both rejected images leave the displayed image pointer exactly as it was.
  EXPECT_EQ(box->GetImage(), before);
  std::vector<Fl_Window*> warnings = WindowsTitled("Warning");
  ASSERT_EQ(warnings.size(), 1u);  // raised again, not stacked
  auto* text = static_cast<Fl_Help_View*>(static_cast<Fl_Group*>(warnings[0])->child(1));
  EXPECT_STREQ(text->value(),
               "<p></p>This is not a valid image file, or its format is not currently supported.");
  const cv::Mat shown = ReadWindow(box->GetWin());
  EXPECT_EQ(shown.at<cv::Vec3b>(5 + 2, 5 + 2), Rgb(255, 0, 0));

  // A refused Canny aperture: the same box; what was done stays shown.
  box->SetCannyEdgeDetectionFilterOnOff(true);
  box->SetApertureSizeForCannyED(1);
  box->SetImage(source.get());
  EXPECT_EQ(WindowsTitled("Warning").size(), 1u);
  ASSERT_NE(box->GetImage(), nullptr);
  EXPECT_EQ(box->GetImage()->nChannels, 3);
  CloseMessageBoxes();

  // An empty cv::Mat raises an Information box instead of a Warning.
  cv::Mat empty;
  box->SetImage(empty);
  EXPECT_EQ(WindowsTitled("Information").size(), 1u);
  CloseMessageBoxes();
}

TEST(QuorvelWindowsTest, ResizeToNothingLeavesTheBoxEmpty) {
  ImagePtr source(Quadrants());
  auto box = ShownBox(source.get());
  // The resize filter's dimensions are still 0 x 0. The result is a null image and an empty
  // toolkit box, so the frame's grey shows through.
  box->SetResizeWithAspectFilterOnOff(true);  // dimensions 0 x 0
  box->SetImage(source.get());
  EXPECT_EQ(box->GetImage(), nullptr);
  EXPECT_EQ(box->GetImageBox()->image(), nullptr);
  const cv::Mat shown = ReadWindow(box->GetWin());
  EXPECT_EQ(shown.at<cv::Vec3b>(5 + 2, 5 + 2), kGrey);
}

TEST(QuorvelWindowsTest, ToolkitImagesAreShownThemselves) {
  // Toolkit pixels are in red, green, blue order. The image kept by the box is blue first, so
  // pixel (0, 0) reads (0, 0, 255).
  static const unsigned char pixels[] = {255, 0, 0, 0, 0, 255};  // red, blue
  auto* image = new Fl_RGB_Image(pixels, 2, 1, 3);
  ImageBox box(0, 0, 40, 40, "Toolkit");
  box.SetImage(image);  // taken over
  EXPECT_EQ(box.GetImageBox()->image(), image);
  ASSERT_NE(box.GetImage(), nullptr);
  EXPECT_EQ(View(box.GetImage()).at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));  // blue first
  EXPECT_EQ(View(box.GetImage()).at<cv::Vec3b>(0, 1), cv::Vec3b(255, 0, 0));
}

TEST(QuorvelWindowsTest, SavedAndLoadedFilesKeepTheirColours) {
  ImagePtr source(Quadrants());
  ImageBox box(0, 0, 80, 80, "Files");
  box.SetImage(source.get());
  // The process id in the name keeps concurrent test runs from writing the same file.
  const std::string path = "/tmp/quorvel_windows_test_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(box.SaveImg(path.c_str()));
  // imread gives blue-first pixels, so (0, 0, 255) is the red top-left quadrant as displayed.
  const cv::Mat written = cv::imread(path, cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.at<cv::Vec3b>(2, 2), cv::Vec3b(0, 0, 255));  // red, as shown

  ImageBox other(0, 0, 80, 80, "Loaded");
  ASSERT_TRUE(other.LoadImg(path.c_str()));
  EXPECT_EQ(View(other.GetImage()).at<cv::Vec3b>(2, 2), Rgb(255, 0, 0));
  std::remove(path.c_str());
  // Loading a missing file, saving from a box with no image and saving into a missing folder all
  // report false.
  EXPECT_FALSE(other.LoadImg("/nonexistent/quorvel.png"));
  ImageBox empty(0, 0, 80, 80, "Empty");
  EXPECT_FALSE(empty.SaveImg(path.c_str()));
  EXPECT_FALSE(box.SaveImg("/nonexistent/folder/x.png"));
}

TEST(QuorvelWindowsTest, ClosingHidesTheWindowAndShowBringsBackItsImage) {
  ImagePtr source(Quadrants());
  auto box = ShownBox(source.get());
  // The window's callback acts as the close button. It hides the window but keeps the image, which
  // Show draws again.
  box->GetWin()->do_callback();
  EXPECT_FALSE(box->GetWin()->shown());
  ASSERT_NE(box->GetImage(), nullptr);
  box->Show();
  ASSERT_TRUE(PumpUntil([&] { return box->GetWin()->visible(); }));
  Pump(0.1);
  EXPECT_EQ(ReadWindow(box->GetWin()).at<cv::Vec3b>(5 + 2, 5 + 2), Rgb(255, 0, 0));
}

TEST(QuorvelWindowsTest, WindowSettersCopyTitlesAndMapColours) {
  ImageBox box(0, 0, 50, 50, "Old");
  char title[] = "Fringe";
  box.SetWinTitle(title);
  // Changing the caller's array afterwards must not alter the label, because the title is copied.
  title[0] = 'X';
  EXPECT_STREQ(box.GetWin()->label(), "Fringe");
  box.SetWinColor(0, 0, 0);
  EXPECT_EQ(box.GetWin()->color(), FL_BLACK);
  // Black maps to the named FL_BLACK. Any other triple is passed through fl_rgb_color.
  box.SetWinColor(1, 0, 0);
  EXPECT_EQ(box.GetWin()->color(), fl_rgb_color(1, 0, 0));
  // A 10-pixel border shrinks the box to 120 - 2 * 10 by 90 - 2 * 10. A zero border makes the box
  // fill the window from (0, 0).
  box.SetWinSize(120, 90, 10);
  EXPECT_EQ(box.GetImageBox()->w(), 100);
  EXPECT_EQ(box.GetImageBox()->h(), 70);
  box.SetWinBorderSize(0);
  EXPECT_EQ(box.GetImageBox()->x(), 0);
  EXPECT_EQ(box.GetImageBox()->w(), 120);

  box.SetBlurSmoothingStrength(4);
  box.SetGaussianSmoothingStrength(1);
  box.SetApertureSizeForCannyED(1);
  box.SetDotPatternsSize(5);
  Quorvel::ImageFilterSettings f = box.GetFilterSettings();
  // Blur 4, Gaussian 1 and dot size 5 come back as 7. The Canny aperture 1 and dot size 6 are
  // stored as given.
  EXPECT_EQ(f.blur_strength, 7);
  EXPECT_EQ(f.gaussian_strength, 7);
  EXPECT_EQ(f.canny_aperture, 1);
  EXPECT_EQ(f.dot_pattern_size, 7);
  box.SetDotPatternsSize(6);
  EXPECT_EQ(box.GetFilterSettings().dot_pattern_size, 6);
  box.ShowFps(true);
  EXPECT_TRUE(box.GetShowFps());
}

TEST(QuorvelWindowsTest, DecorationsActOnTheBoxsOwnWindow) {
  ImagePtr source(Quadrants());
  auto box = ShownBox(source.get());
  // Another window of the program in front of the image window.
  Fl_Double_Window front(300, 300, 100, 100, "Front");
  front.end();
  front.show();
  ASSERT_TRUE(PumpUntil([&] { return front.visible(); }));
  // A snapshot of the other window's hints, so the checks below can show that the box changes only
  // its own window.
  const std::vector<long> front_hints = WindowProperty(&front, "_MOTIF_WM_HINTS");

  box->DisableCloseButton();
  box->DisableMinimizeButton();
  std::vector<long> hints = WindowProperty(box->GetWin(), "_MOTIF_WM_HINTS");
  // Motif hints have five longs. Index 1 is the function mask, where bit 5 is close and bit 3 is
  // minimise.
  ASSERT_EQ(hints.size(), 5u);
  EXPECT_EQ(hints[1] & (1 << 5), 0);  // no close function
  EXPECT_EQ(hints[1] & (1 << 3), 0);  // no minimise function
  EXPECT_EQ(WindowProperty(&front, "_MOTIF_WM_HINTS"), front_hints);

  // With close disabled, the close callback leaves the window shown.
  box->GetWin()->do_callback();  // the close button is disabled
  EXPECT_TRUE(box->GetWin()->shown());

  box->SetAlwaysOnTop(true);
  Pump(0.1);
  const long above = static_cast<long>(XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False));
  std::vector<long> state = WindowProperty(box->GetWin(), "_NET_WM_STATE");
  EXPECT_NE(std::find(state.begin(), state.end(), above), state.end());
  EXPECT_TRUE(WindowProperty(&front, "_NET_WM_STATE").empty());
  // Raised above the window that was in front.
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  // XQueryTree lists the root's children from bottom to top of the stack, so a larger index means
  // higher in the stack.
  XQueryTree(fl_display, RootWindow(fl_display, fl_screen), &root, &parent, &children, &count);
  int box_index = -1, front_index = -1;
  for (unsigned int i = 0; i < count; ++i) {
    if (children[i] == fl_xid(box->GetWin())) box_index = static_cast<int>(i);
    if (children[i] == fl_xid(&front)) front_index = static_cast<int>(i);
  }
  if (children) XFree(children);
  EXPECT_GT(box_index, front_index);

  // The requests survive a hide and show (the toolkit makes a new X window).
  box->EnableCloseButton();
  box->GetWin()->do_callback();
  EXPECT_FALSE(box->GetWin()->shown());
  box->Show();
  ASSERT_TRUE(PumpUntil([&] { return box->GetWin()->visible(); }));
  hints = WindowProperty(box->GetWin(), "_MOTIF_WM_HINTS");
  ASSERT_EQ(hints.size(), 5u);
  EXPECT_NE(hints[1] & (1 << 5), 0);
  EXPECT_EQ(hints[1] & (1 << 3), 0);
  state = WindowProperty(box->GetWin(), "_NET_WM_STATE");
  EXPECT_NE(std::find(state.begin(), state.end(), above), state.end());
  box->SetAlwaysOnTop(false);
  state = WindowProperty(box->GetWin(), "_NET_WM_STATE");
  EXPECT_EQ(std::find(state.begin(), state.end(), above), state.end());
}

TEST(QuorvelWindowsTest, TopmostProcedureTakesOnlyWindowsOfThisProcess) {
  Fl_Double_Window w(10, 10, 50, 50, "Main");
  w.end();
  // For another process's id the procedure returns true and leaves the window hidden. For this
  // process's id it shows the window with the above state and returns false.
  EXPECT_TRUE(ImageBox::MakeWindowTopmostProc(&w, getpid() + 1));
  EXPECT_FALSE(w.shown());
  EXPECT_FALSE(ImageBox::MakeWindowTopmostProc(&w, getpid()));
  EXPECT_TRUE(w.shown());
  Pump(0.1);
  const long above = static_cast<long>(XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False));
  const std::vector<long> state = WindowProperty(&w, "_NET_WM_STATE");
  EXPECT_NE(std::find(state.begin(), state.end(), above), state.end());
}

TEST(QuorvelWindowsTest, IconResourcesGiveTheWindowItsIcon) {
  static const unsigned char pixels[16 * 16 * 3] = {};
  Fl_RGB_Image icon(pixels, 16, 16, 3);
  // Registers a 16 x 16 picture under the application icon id so that SetIcon can find it.
  Quorvel::SetIconResource(Quorvel::kApplicationIconId, &icon);
  ImageBox box(0, 0, 50, 50, "Icon");
  box.SetIcon(Quorvel::kApplicationIconId);
  box.Show();
  ASSERT_TRUE(PumpUntil([&] { return box.GetWin()->visible(); }));
  const std::vector<long> net_icon = WindowProperty(box.GetWin(), "_NET_WM_ICON");
  ASSERT_GE(net_icon.size(), 2u);
  // _NET_WM_ICON data begins with the icon's width and height.
  EXPECT_EQ(net_icon[0], 16);
  EXPECT_EQ(net_icon[1], 16);
  Quorvel::SetIconResource(Quorvel::kApplicationIconId, nullptr);
  box.SetIcon(999);  // unknown: nothing changes
}
