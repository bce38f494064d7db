// The Model Properties window on a real display: built from the menu command,
// filled by Apply, closed by OK.
#include "app/ui/model_properties_window.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Output.H>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "support/model_fixtures.h"

namespace {

// Field label -> the text it shows.
std::map<std::string, std::string> FieldTexts(Fl_Group* window) {
  // Only the window's direct children are read; widgets without a label are skipped, and two
  // widgets with the same label leave the later one's text.
  std::map<std::string, std::string> texts;
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* w = window->child(i);
    if (!w->label()) continue;
    if (auto* v = dynamic_cast<Fl_Value_Output*>(w)) {
      char buffer[128];
      // format writes the number as the widget itself would draw it, so the test compares what a
      // user sees rather than the raw double.
      v->format(buffer);
      texts[w->label()] = buffer;
    } else if (auto* o = dynamic_cast<Fl_Output*>(w)) {
      texts[w->label()] = o->value();
    }
  }
  return texts;
}

// Returns the first direct child that is a button whose label matches exactly, or nullptr when
// none does.
Fl_Button* ButtonLabelled(Fl_Group* window, const std::string& label) {
  for (int i = 0; i < window->children(); ++i)
    if (auto* b = dynamic_cast<Fl_Button*>(window->child(i)))
      if (b->label() && label == b->label()) return b;
  return nullptr;
}

// Fl::check handles pending events without waiting, and repeating it gives show, hide and deferred
// deletion time to finish before the next check.
void Settle() {
  for (int i = 0; i < 20; ++i) Fl::check();
}

TEST(ModelPropertiesWindow, OpensEmptyFillsOnApplyAndClosesOnOk) {
  Fl_Double_Window main_window(120, 90, 500, 400, "main");
  main_window.end();
  main_window.show();
  Settle();
  RegisterModelPropertiesCommand();
  // The box runs from (10,10,10) to (12,13,14), so its sides are 2, 3 and 4.
  testing_support::LoadModel(testing_support::Box({10, 10, 10}, {12, 13, 14}));

  ASSERT_TRUE(RunCommand("ShowModelProperties"));
  Settle();
  Fl_Double_Window* w = ModelPropertiesWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->label(), "Model Properties");
  EXPECT_EQ(w->w(), 300);
  EXPECT_EQ(w->h(), 520);
  EXPECT_EQ(w->x(), main_window.x() + 10);
  EXPECT_EQ(w->y(), main_window.y() + 60);
  EXPECT_TRUE(w->shown());
  EXPECT_TRUE(w->non_modal());

  auto texts = FieldTexts(w);
  // Before Apply the number fields read 0 and the centre text is empty.
  ASSERT_EQ(texts.size(), 15u);
  EXPECT_EQ(texts["Total No. of Vertices: "], "0");
  EXPECT_EQ(texts["Surface Area: "], "0");
  EXPECT_EQ(texts["Center of Mass: "], "");

  Fl_Button* apply = ButtonLabelled(w, "Apply");
  ASSERT_NE(apply, nullptr);
  EXPECT_STREQ(apply->tooltip(), "Press to display model properties.");
  apply->do_callback();
  texts = FieldTexts(w);
  EXPECT_EQ(texts["Total No. of Vertices: "], "8");
  EXPECT_EQ(texts["Total No. of Triangles: "], "12");
  // Worked values for the box: area 2*(2*3 + 2*4 + 3*4) = 52, volume 2*3*4 = 24, centre (11, 11.5,
  // 12).
  EXPECT_EQ(texts["Surface Area: "], "52");
  EXPECT_EQ(texts["Surface Volume: "], "24");
  EXPECT_EQ(texts["Center of Mass: "], "(11.000, 11.500, 12.000)");
  EXPECT_EQ(texts["Bbox Volume: "], "24");
  EXPECT_EQ(texts["Width: "], "2");
  EXPECT_EQ(texts["Height: "], "3");
  EXPECT_EQ(texts["Depth: "], "4");
  EXPECT_EQ(texts["Min X: "], "10");
  EXPECT_EQ(texts["Max Z: "], "14");

  // Editing the model changes nothing until Apply is pressed again.
  testing_support::LoadModel(testing_support::UnitCube());
  EXPECT_EQ(FieldTexts(w)["Width: "], "2");
  // The count is set directly so that Apply must show a seven-digit number in full.
  MeshRecord.VertexCount = 1234567;  // counts show whole
  apply->do_callback();
  EXPECT_EQ(FieldTexts(w)["Width: "], "1");
  EXPECT_EQ(FieldTexts(w)["Total No. of Vertices: "], "1234567");
  MeshRecord.VertexCount = 8;

  // Picking the item again while open does nothing.
  RunCommand("ShowModelProperties");
  // A second command while the window is open returns the same window.
  EXPECT_EQ(ModelPropertiesWindow(), w);

  ButtonLabelled(w, "OK")->do_callback();
  Settle();
  // After OK and Settle the accessor gives nullptr, so the window is gone, not merely hidden.
  EXPECT_EQ(ModelPropertiesWindow(), nullptr);
  RunCommand("ShowModelProperties");
  Settle();
  ASSERT_NE(ModelPropertiesWindow(), nullptr);
  // Reopening builds a new window whose fields start at zero again.
  EXPECT_EQ(FieldTexts(ModelPropertiesWindow())["Width: "], "0") << "a fresh window";
  // The close box closes it too.
  ModelPropertiesWindow()->do_callback();
  Settle();
  EXPECT_EQ(ModelPropertiesWindow(), nullptr);
  ResetSystem(true);
}

}  // namespace
