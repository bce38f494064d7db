/*
 * Checks ComputeModelProperties on fixture models and the texts ModelPropertyTexts makes of its
 * fields, plus the static table of labels, tooltips and y positions; each test starts and ends
 * with a full reset so the global model is empty around it.
 */
#include "model/model_properties.h"

#include <gtest/gtest.h>

#include <string>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "support/model_fixtures.h"

namespace {

using testing_support::LoadModel;

class ModelProperties : public testing::Test {
 protected:
  void SetUp() override { ResetSystem(true); }
  void TearDown() override { ResetSystem(true); }
};

TEST_F(ModelProperties, UnitCube) {
  LoadModel(testing_support::UnitCube());
  const auto texts = ModelPropertyTexts(ComputeModelProperties());
  const std::array<std::string, kModelPropertyFieldCount> expected = {
      "8", "12", "6", "1", "(0.500, 0.500, 0.500)", "1", "1", "1", "1", "0", "0", "0", "1", "1", "1"};
  EXPECT_EQ(texts, expected);
}

TEST_F(ModelProperties, BoxAwayFromTheOrigin) {
  LoadModel(testing_support::Box({10, 10, 10}, {12, 13, 14}));
  const ModelPropertyValues v = ComputeModelProperties();
  // The 2 × 3 × 4 box has area 2(6 + 8 + 12) = 52 and volume 24; texts 6 to 8 are its sizes 2, 3,
  // 4, text 9 its minimum x 10 and text 14 its maximum z 14.
  EXPECT_FLOAT_EQ(v.area, 2 * (2 * 3 + 2 * 4 + 3 * 4));
  EXPECT_NEAR(v.volume, 24.0f, 1e-3f);
  EXPECT_EQ(FormatCentreOfMass(v.centre), "(11.000, 11.500, 12.000)");
  const auto texts = ModelPropertyTexts(v);
  EXPECT_EQ(texts[5], "24");
  EXPECT_EQ(texts[6], "2");
  EXPECT_EQ(texts[7], "3");
  EXPECT_EQ(texts[8], "4");
  EXPECT_EQ(texts[9], "10");
  EXPECT_EQ(texts[14], "14");
}

TEST_F(ModelProperties, InwardFacingFlatCloudAndLargeCounts) {
  LoadModel(testing_support::UnitCube());
  FlipTriangles();
  // Flipping every triangle turns text 3 from "1" to "-1".
  EXPECT_EQ(ModelPropertyTexts(ComputeModelProperties())[3], "-1");
  // A flat model encloses nothing: its centre is the area-weighted one.
  LoadModel(testing_support::Grid(2, 1));
  ModelPropertyValues flat = ComputeModelProperties();
  EXPECT_EQ(FormatCentreOfMass(flat.centre), "(1.000, 0.500, 0.000)");
  EXPECT_FLOAT_EQ(flat.area, 2.0f);
  // A point cloud: area, volume and centre stay 0; counts and box as stored.
  LoadModel(testing_support::MeshData{{{1, 2, 3}, {4, 6, 8}}, {}});
  const auto cloud = ModelPropertyTexts(ComputeModelProperties());
  EXPECT_EQ(cloud[0], "2");
  EXPECT_EQ(cloud[1], "0");
  EXPECT_EQ(cloud[2], "0");
  EXPECT_EQ(cloud[4], "(0.000, 0.000, 0.000)");
  EXPECT_EQ(cloud[6], "3");
  // Counts are whole numbers, not "%g" (1.23457e+06).
  MeshRecord.VertexCount = 1234567;
  EXPECT_EQ(ModelPropertyTexts(ComputeModelProperties())[0], "1234567");
  // The count is put back to the two stored vertices before TearDown's reset.
  MeshRecord.VertexCount = 2;
}

TEST_F(ModelProperties, FieldTable) {
  EXPECT_STREQ(kModelPropertyFields[0].label, "Total No. of Vertices: ");
  EXPECT_EQ(kModelPropertyFields[0].tooltip, nullptr);
  EXPECT_STREQ(kModelPropertyFields[kCentreOfMassField].label, "Center of Mass: ");
  EXPECT_EQ(kModelPropertyFields[kCentreOfMassField].y, 135);
  EXPECT_STREQ(kModelPropertyFields[6].tooltip, "Mounding box width of the current model.");
  EXPECT_EQ(kModelPropertyFields[14].y, 445);
}

}  // namespace
