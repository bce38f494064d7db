// The image window's refresh thread on a real X server: it shows the caller's
// image again every pass, stops on stop, close and destruction, and survives
// many start/stop/destroy cycles (also built with ThreadSanitizer and
// AddressSanitizer by scripts/sanitize_imagebox.sh).
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <memory>
#include <thread>

#include "imaging/ui/quorvel_image_box.h"
#include "quorvel_gui_support.h"
#include "quorvel_test_images.h"

using Quorvel::ImageBox;
using namespace quorvel_gui;
using namespace quorvel_test;

namespace {

int FirstByte(ImageBox& box) {
  IplImage* img = box.GetImage();
  return img ? static_cast<unsigned char>(img->imageData[0]) : -1;
}

}  // namespace

TEST(QuorvelRefreshThreadTest, StartingWithoutAnImageSaysSo) {
  ImageBox box(0, 0, 100, 100, "No image");
  EXPECT_FALSE(box.StartNewThread());
  EXPECT_FALSE(box.IsNewThreadRunning());
  ASSERT_EQ(WindowsTitled("Information").size(), 1u);
  for (Fl_Window* w : WindowsTitled("Information")) w->hide();
}

TEST(QuorvelRefreshThreadTest, LoopShowsTheCallersImageAsItChanges) {
  ImagePtr image(Filled(40, 30, {10}));
  ImageBox box(0, 0, 100, 100, "Refresh");
  box.SetImageToNewThread(image.get());
  ASSERT_TRUE(box.StartNewThread());
  EXPECT_TRUE(box.StartNewThread());  // already running: no second loop
  ASSERT_TRUE(PumpUntil([&] { return FirstByte(box) == 10; }));
  EXPECT_EQ(box.GetImage()->width, 40);

  // A new thread image: once the call returns the loop uses only the new one.
  ImagePtr next(Filled(40, 30, {99}));
  box.SetImageToNewThread(next.get());
  image.reset();
  ASSERT_TRUE(PumpUntil([&] { return FirstByte(box) == 99; }));

  box.SetPause(true);
  cvSet(next.get(), cvScalarAll(50));
  Pump(0.4);
  EXPECT_EQ(FirstByte(box), 99);  // paused: the last image stays
  box.SetPause(false);
  ASSERT_TRUE(PumpUntil([&] { return FirstByte(box) == 50; }));

  box.PauseNewThread(true);
  Pump(0.25);  // let a pass that had started finish
  cvSet(next.get(), cvScalarAll(60));
  Pump(0.4);
  EXPECT_EQ(FirstByte(box), 50);
  box.PauseNewThread(false);
  ASSERT_TRUE(PumpUntil([&] { return FirstByte(box) == 60; }));

  box.StopNewThread();
  EXPECT_FALSE(box.IsNewThreadRunning());
  cvSet(next.get(), cvScalarAll(70));
  Pump(0.3);
  EXPECT_EQ(FirstByte(box), 60);  // nothing posted before the stop lands later
}

TEST(QuorvelRefreshThreadTest, ClosingTheWindowStopsTheLoop) {
  ImagePtr image(Filled(20, 20, {5, 6, 7}));
  ImageBox box(0, 0, 100, 100, "Close");
  box.Show();
  box.SetImageToNewThread(image.get());
  ASSERT_TRUE(box.StartNewThread());
  ASSERT_TRUE(PumpUntil([&] { return box.GetImage() != nullptr; }));
  box.GetWin()->do_callback();  // the close button
  EXPECT_FALSE(box.IsNewThreadRunning());
  EXPECT_FALSE(box.GetWin()->shown());
  image.reset();  // the loop no longer reads it
  Pump(0.3);
}

TEST(QuorvelRefreshThreadTest, LoopWarnsOnceForAnImageItCannotShow) {
  ImagePtr five(NewImage(8, 8, 5));
  ImageBox box(0, 0, 100, 100, "Five");
  box.SetImageToNewThread(five.get());
  ASSERT_TRUE(box.StartNewThread());
  ASSERT_TRUE(PumpUntil([&] { return !WindowsTitled("Warning").empty(); }));
  Pump(0.5);
  EXPECT_EQ(WindowsTitled("Warning").size(), 1u);  // raised, not one per pass
  box.StopNewThread();
}

TEST(QuorvelRefreshThreadTest, ImagesSetFromAnotherThreadArriveThroughTheWakeUpQueue) {
  ImagePtr image(Filled(30, 20, {1, 2, 3}));
  ImageBox box(0, 0, 100, 100, "Other thread");
  std::thread worker([&] { box.SetImage(image.get()); });
  worker.join();
  image.reset();  // the box made its copy during the call
  EXPECT_EQ(box.GetImage(), nullptr);  // not yet on the GUI thread
  ASSERT_TRUE(PumpUntil([&] { return box.GetImage() != nullptr; }));
  EXPECT_EQ(FirstByte(box), 3);  // red first
  EXPECT_EQ(box.GetImage()->width, 30);
}

TEST(QuorvelRefreshThreadTest, HundredStartStopDestroyCycles) {
  ImagePtr image(Filled(64, 48, {1, 2, 3}));
  for (int cycle = 0; cycle < 100; ++cycle) {
    auto box = std::make_unique<ImageBox>(0, 0, 80, 60, "Cycle");
    box->SetGaussianSmoothingFilterOnOff(true);  // some work on the loop's side
    box->SetImageToNewThread(image.get());
    ASSERT_TRUE(box->StartNewThread()) << cycle;
    if (cycle % 2 == 0) box->Show();
    Fl::wait(0.005 * (cycle % 4));
    switch (cycle % 4) {
      case 0:  // stop, then destroy
        box->StopNewThread();
        break;
      case 1:  // stop, start again, destroy while running
        box->StopNewThread();
        ASSERT_FALSE(box->StartNewThread());  // the stop cleared the thread image
        box->SetImageToNewThread(image.get());
        ASSERT_TRUE(box->StartNewThread());
        break;
      case 2:  // close the window while running
        box->GetWin()->do_callback();
        break;
      default:  // destroy while running
        break;
    }
    box.reset();
    Fl::wait(0);  // messages for a destroyed box do nothing
  }
  Pump(0.3);
  for (Fl_Window* w : WindowsTitled("Information")) w->hide();
}
