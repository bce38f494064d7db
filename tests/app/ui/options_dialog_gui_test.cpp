// The Options dialog in a real window under Xvfb, driven by real clicks and
// key presses, beside a stand-in view that draws with the settings.
#include "app/ui/options_dialog.h"

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>

#include <memory>
#include <string>

#include "model/command_registry.h"
#include "settings/settings_file.h"
#include "gui_harness.h"

namespace {

using gui_harness::Click;
using gui_harness::DotView;
using gui_harness::TypeInto;
using gui_harness::WaitUntil;

// A main window with the stand-in view, the dialog's owner.
class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings = SettingsRecord();
    main_ = std::make_unique<Fl_Double_Window>(100, 100, 640, 480, "Main");
    view_ = new DotView(0, 0, 640, 480);
    main_->end();
    gui_harness::ShowAndWait(main_.get());
    SetOptionsDialogOwner(main_.get());
    RegisterOptionsDialogCommands();
  }
  void TearDown() override {
    if (OptionsWindow) CloseOptionsCallback(nullptr, nullptr);
    gui_harness::Pump(0.05);
    SetOptionsDialogOwner(nullptr);
    main_.reset();
  }

  OptionsDialog* OpenDialog() {
    EXPECT_TRUE(RunCommand("ShowOptionsDialog"));
    EXPECT_NE(OptionsWindow, nullptr);
    if (OptionsWindow) {
      EXPECT_TRUE(WaitUntil([] { return OptionsWindow->visible() != 0; }));
    }
    gui_harness::Pump(0.3);
    return OptionsWindow;
  }

  Fl_Spinner* Spinner(const char* label) {
    for (Fl_Spinner* s : OptionsWindow->spinners)
      if (std::string(s->label()) == label) return s;
    ADD_FAILURE() << "no spinner " << label;
    return nullptr;
  }
  // The spinner's text field (its first child).
  static Fl_Input* Field(Fl_Spinner* s) { return static_cast<Fl_Input*>(s->child(0)); }

  std::unique_ptr<Fl_Double_Window> main_;
  DotView* view_ = nullptr;
};

TEST_F(OptionsDialogTest, BuiltFromTheSettingsBesideTheMainWindow) {
  Settings.GridLength = 123.46f;
  OptionsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->label(), "Options");
  EXPECT_EQ(dialog->w(), 400);
  EXPECT_EQ(dialog->h(), 500);
  EXPECT_EQ(dialog->x(), main_->x() + 10);
  EXPECT_EQ(dialog->y(), main_->y() + 60);
  // As many decimals as the step has.
  EXPECT_STREQ(Field(Spinner("Zoom speed:"))->value(), "0.006");
  EXPECT_STREQ(Field(Spinner("Spin speed:"))->value(), "0.20");
  EXPECT_STREQ(Field(Spinner("Grid size:"))->value(), "30.01");
  EXPECT_STREQ(Field(Spinner("Grid length:"))->value(), "123.5");
  EXPECT_STREQ(Field(Spinner("Vertex normal:"))->value(), "48.0");
  EXPECT_STREQ(Field(Spinner("2D mesh res:"))->value(), "20");
  EXPECT_EQ(Spinner("2D mesh res:")->type(), FL_INT_INPUT);
  EXPECT_STREQ(Spinner("Dot size:")->tooltip(), "Specify the dot size.");
  EXPECT_EQ(Spinner("Grid length:")->maximum(), 1000000);
  EXPECT_EQ(dialog->startup_size->size() - 1, 20);  // items, not counting the end mark
  EXPECT_STREQ(dialog->startup_size->text(), "256 x 256");
  EXPECT_STREQ(dialog->apply_button->tooltip(), "Apply current settings.");
  if (const char* shot = std::getenv("SORVANE_SCREENSHOT"))
    std::system((std::string("import -window root ") + shot).c_str());
}

TEST_F(OptionsDialogTest, ApplyChangesWhatTheViewDrawsAndResetRestoresIt) {
  const int default_dot = view_->DrawFrame();
  ASSERT_GT(default_dot, 0);
  OptionsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);

  // Typing alone changes nothing yet.
  TypeInto(Field(Spinner("Dot size:")), "20");
  EXPECT_EQ(Settings.DotSize, 5.5f);
  EXPECT_EQ(view_->DrawFrame(), default_dot);

  Click(dialog->apply_button);
  EXPECT_EQ(Settings.DotSize, 20.0f);
  const int big_dot = view_->DrawFrame();
  EXPECT_GE(big_dot, 19 * 19);
  EXPECT_GT(big_dot, 4 * default_dot);

  // Reset needs no Apply: the view shows the default dot again.
  Click(dialog->reset_button);
  EXPECT_EQ(Settings.DotSize, 5.5f);
  EXPECT_STREQ(Field(Spinner("Dot size:"))->value(), "5.5");
  EXPECT_EQ(view_->DrawFrame(), default_dot);
}

TEST_F(OptionsDialogTest, OkDiscardsEditsAndAnOpenDialogIsKept) {
  OptionsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  TypeInto(Field(Spinner("Point size:")), "7");
  // Picking Options again while it is open changes nothing.
  OpenDialog();
  EXPECT_EQ(OptionsWindow, dialog);
  EXPECT_STREQ(Field(Spinner("Point size:"))->value(), "7");

  Click(dialog->ok_button);
  EXPECT_EQ(OptionsWindow, nullptr);
  EXPECT_EQ(Settings.PointSize, 1.5f);

  // The next pick builds a fresh dialog from the settings.
  OpenDialog();
  EXPECT_STREQ(Field(Spinner("Point size:"))->value(), "1.5");
  // Zero origin-axes size hides the axes: it is taken as is.
  TypeInto(Field(Spinner("Origin axes size:")), "0");
  Click(OptionsWindow->apply_button);
  EXPECT_EQ(Settings.AxisSize, 0.0f);
  // The close box also closes without applying.
  TypeInto(Field(Spinner("Anim speed:")), "9");
  OptionsWindow->do_callback();
  EXPECT_EQ(OptionsWindow, nullptr);
  EXPECT_EQ(Settings.AnimationSpeed, 0.2f);
}

TEST_F(OptionsDialogTest, TheStartupSizeIsStoredWhenPicked) {
  OptionsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  const Fl_Menu_Item* items = dialog->startup_size->menu();
  EXPECT_STREQ(items[3].label(), "300 x 300");
  dialog->startup_size->picked(&items[3]);
  EXPECT_EQ(Settings.StartupWindowSize, 1);
  EXPECT_NE(SettingsFileText().find("Set Default StartUp Window Size : 1\r\n"), std::string::npos);
  dialog->startup_size->picked(&items[19]);
  EXPECT_EQ(Settings.StartupWindowSize, 19);

  // Closed and reopened, the choice shows its first item again.
  Click(dialog->ok_button);
  dialog = OpenDialog();
  EXPECT_STREQ(dialog->startup_size->text(), "256 x 256");
  EXPECT_EQ(Settings.StartupWindowSize, 19);
}

}  // namespace
