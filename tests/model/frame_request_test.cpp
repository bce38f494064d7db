// What asks the 3D view for a frame in the model layer: every run of a
// registered command, however it is reached, after the command; and the
// hooks that change what is drawn. The view draws only when asked, so a
// command that forgot would leave the screen showing the old model.
#include "model/command_registry.h"
#include "model/model_hooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class FrameRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Hooks();
    Hooks() = ModelHooks();
    Hooks().redraw = [this] { events.push_back("frame"); };
  }
  void TearDown() override { Hooks() = saved_; }
  std::vector<std::string> events;
  ModelHooks saved_;
};

TEST_F(FrameRequests, EveryRegisteredCommandEndsByAskingForAFrame) {
  RegisterCommand("TestFrameCommand", [this] { events.push_back("command"); });
  RegisterValueCommand("TestFrameValueCommand",
                       [this](int v) { events.push_back("value " + std::to_string(v)); });
  RegisterPathCommand("TestFramePathCommand", [this](const std::string& path, int flag) {
    events.push_back(path + " " + std::to_string(flag));
    return 7;
  });
  const struct {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> expected;
  } cases[] = {
      {"RunCommand", [] { RunCommand("TestFrameCommand"); }, {"command", "frame"}},
      {"FindCommand", [] { (*FindCommand("TestFrameCommand"))(); }, {"command", "frame"}},
      {"RunValueCommand", [] { RunValueCommand("TestFrameValueCommand", 3); }, {"value 3", "frame"}},
      {"FindValueCommand", [] { (*FindValueCommand("TestFrameValueCommand"))(4); },
       {"value 4", "frame"}},
      {"FindPathCommand",
       [] { EXPECT_EQ((*FindPathCommand("TestFramePathCommand"))("a.ply", 1), 7); },
       {"a.ply 1", "frame"}},
  };
  for (const auto& c : cases) {
    events.clear();
    c.run();
    EXPECT_EQ(events, c.expected) << c.what;
  }
  RegisterCommand("TestFrameCommand", nullptr);
  RegisterValueCommand("TestFrameValueCommand", nullptr);
  RegisterPathCommand("TestFramePathCommand", nullptr);
  EXPECT_FALSE(CommandExists("TestFrameCommand") || CommandExists("TestFrameValueCommand") ||
               CommandExists("TestFramePathCommand"))
      << "an empty command still counts as absent";
}

TEST_F(FrameRequests, HooksThatChangeTheDrawingAskForAFrame) {
  ModelHooks& h = Hooks();
  h.upload_buffers = [this](unsigned) { events.push_back("upload"); };
  h.delete_mesh_buffers = [this] { events.push_back("delete"); };
  h.apply_material = [this](const std::string& name) { events.push_back(name); };
  h.set_toggle = [this](int, bool) { events.push_back("toggle"); };
  h.process_events = [this] { events.push_back("events"); };
  const struct {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> expected;
  } cases[] = {
      {"buffers", [] { HookUploadBuffers(kBufferColors); }, {"upload", "frame"}},
      {"deleted buffers", [] { HookDeleteMeshBuffers(); }, {"delete", "frame"}},
      {"material", [] { HookApplyMaterial("Gold"); }, {"Gold", "frame"}},
      {"toggle", [] { HookSetToggle(kToggleBBox, true); }, {"toggle", "frame"}},
      // The events are handled to show the state as it is: the frame first.
      {"events", [] { HookProcessEvents(); }, {"frame", "events"}},
  };
  for (const auto& c : cases) {
    events.clear();
    c.run();
    EXPECT_EQ(events, c.expected) << c.what;
  }
}

}  // namespace
