/*
 * Tests the alpha prompt on a loaded unit cube with allocated vertex colours. Each test scripts
 * the dialog answers, calls PromptColorAlpha, then checks the returned flag, the question box,
 * every vertex alpha and the buffer uploads recorded through the upload hook. A valid answer from
 * 0 to 1 sets every alpha and uploads only the colour buffer, once. Cancel, empty, out-of-range or
 * non-numeric answers leave the alphas as they were, and only the non-numeric text raises an error
 * box.
 */
#include "processing/vertex_coloring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/vertex_attributes.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::ScopedScriptedDialogs;

class AlphaPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadModel(testing_support::UnitCube());
    AllocateVertexColors();
    // The hook records each upload's buffer mask, so a test can check that exactly one colour
    // upload happened.
    Hooks().upload_buffers = [this](unsigned buffers) { uploads_.push_back(buffers); };
  }
  // The hook's lambda captures this fixture, so it is cleared before the fixture is destroyed.
  void TearDown() override { Hooks().upload_buffers = nullptr; }
  // Reads the a channel of each of the VertexCount colours in vertex order; the unit cube gives 8
  // values.
  std::vector<float> Alphas() const {
    std::vector<float> a;
    for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) a.push_back(MeshRecord.Colors[v].a);
    return a;
  }
  ScopedScriptedDialogs dialogs_;
  std::vector<unsigned> uploads_;
};

TEST_F(AlphaPrompt, ATypedValueFromZeroToOneBecomesEveryAlpha) {
  // 0 and 1 are the ends of the accepted range, and 0.5 is also the offered default.
  for (const char* typed : {"0.5", "0", "1"}) {
    SCOPED_TRACE(typed);
    // Resets the recorded boxes and uploads on each pass, so boxes[0] and uploads_ belong to this
    // answer only.
    dialogs_->Clear();
    uploads_.clear();
    dialogs_->prompt_answers = {std::string(typed)};
    EXPECT_TRUE(PromptColorAlpha());
    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    EXPECT_EQ(dialogs_->boxes[0].text, "Enter the Value of Alpha (0 ~ 1):");
    EXPECT_EQ(dialogs_->boxes[0].default_value, "0.5");
    const float expected = std::stof(typed);
    // std::stof("0.5") is 0.5f, so all 8 cube vertices must hold exactly that value.
    EXPECT_EQ(Alphas(), std::vector<float>(8, expected));
    EXPECT_EQ(uploads_, std::vector<unsigned>{kBufferColors});
    EXPECT_EQ(MeshRecord.Colors[0].r, 0.0f) << "only alpha changes";
  }
}

TEST_F(AlphaPrompt, CancelWrongTextOrRangeChangeNothing) {
  // One distinct alpha means a rejected answer that wrote one value over all alphas would fail the
  // comparison.
  MeshRecord.Colors[2].a = 0.7f;
  const std::vector<float> before = Alphas();
  // nullopt scripts a cancelled prompt; 1.01 and -1 lie outside 0 to 1, and "abc" is no number.
  const std::vector<std::optional<std::string>> answers = {
      std::nullopt, std::string(""), std::string("1.01"), std::string("-1"), std::string("abc")};
  for (const auto& answer : answers) {
    dialogs_->Clear();
    dialogs_->prompt_answers = {answer};
    EXPECT_FALSE(PromptColorAlpha());
    EXPECT_EQ(Alphas(), before);
  }
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Error|Why don't you insert a positive numerical number?"})
      << "only the text that is no number gets a box";
  // No rejected answer may upload the colour buffer.
  EXPECT_TRUE(uploads_.empty());
}

TEST_F(AlphaPrompt, NeedsColoursAndVertices) {
  // Frees the colour array that SetUp allocated and nulls it, so PromptColorAlpha must return
  // false before asking anything.
  std::free(MeshRecord.Colors);
  MeshRecord.Colors = nullptr;
  EXPECT_FALSE(PromptColorAlpha());
  EXPECT_TRUE(dialogs_->boxes.empty()) << "no question without colours";
}

}  // namespace
