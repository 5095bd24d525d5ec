// Sequences and curves as assets: found by name and listed through the asset
// lookup of the resource family, and carrying tags that the tag test reads.
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Function/Function_Tags.h"
#include "DU_Vodire/Files/Tags/TagManager.h"
#include "tests/DU_Vodire/Files/Sequence/sequence_fixture.h"

namespace {

using namespace seqtest;

// Tags live in the global g_TagManager, which the base fixture does not clear, so they are emptied
// both before and after each test and no tag carries over to the next one.
class SequenceAssets : public SequenceTest {
 public:
  void SetUp() override {
    SequenceTest::SetUp();
    g_TagManager.Clear();
    Function_Tags_Register();
  }
  void TearDown() override {
    g_TagManager.Clear();
    SequenceTest::TearDown();
  }
};

TEST_F(SequenceAssets, SequencesAndCurvesAreFoundByNameAndListed) {
  // Sequences and curves are numbered separately, each from 0: "outro" becomes sequence 2 and
  // "ease" curve 1, while sequence 1 and curve 0 stay unnamed.
  g_SequenceManager.NewSequence()->name = "intro";
  g_SequenceManager.NewSequence();
  g_SequenceManager.NewSequence()->name = "outro";
  g_AnimCurveManager.NewCurve();
  g_AnimCurveManager.NewCurve()->name = "ease";
  // Starts at -1 so that the checks below show the lookup wrote the type itself.
  int32_t type = -1;
  EXPECT_EQ(Asset_FindByName("outro", &type), 2);
  EXPECT_EQ(type, kAssetSequence);
  EXPECT_EQ(Asset_FindByName("ease", &type), 1);
  EXPECT_EQ(type, kAssetAnimCurve);
  std::string name;
  EXPECT_TRUE(Asset_GetName(0, kAssetSequence, &name));
  EXPECT_EQ(name, "intro");
  EXPECT_FALSE(Asset_GetName(1, kAssetSequence, &name));  // no name
  EXPECT_FALSE(Asset_GetName(7, kAssetAnimCurve, &name));
  std::vector<int32_t> ids;
  Asset_ListIds(kAssetSequence, &ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
  // The vector still holds the three sequence ids here, so the listing has to replace its
  // contents: appending would give 0, 1, 2, 0, 1.
  Asset_ListIds(kAssetAnimCurve, &ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1}));
}

TEST_F(SequenceAssets, TheTagTestReadsTheTagsOfASequenceNamedByText) {
  g_SequenceManager.NewSequence()->name = "intro";
  Run("asset_add_tags", {S("intro"), S("cutscene")});
  EXPECT_EQ(Run("asset_has_tags", {S("intro"), S("cutscene")}).Real(), 1);
  // asset_has_tags wants every tag in the array, so the absent "boss" makes it 0;
  // asset_has_any_tag is content with "cutscene" alone.
  EXPECT_EQ(Run("asset_has_tags", {S("intro"), A({S("cutscene"), S("boss")})}).Real(), 0);
  EXPECT_EQ(Run("asset_has_any_tag", {S("intro"), A({S("cutscene"), S("boss")})}).Real(), 1);
  EXPECT_EQ(Run("asset_has_tags", {S("intro"), A({S("cutscene"), N(3)})}).Real(), 1);  // the number is skipped
  // A number inside an array is passed over, but a number in place of the whole parameter is
  // reported on the console and answers 0.
  EXPECT_EQ(Run("asset_has_tags", {S("intro"), N(3)}).Real(), 0);
  EXPECT_NE(Console().find("parameter 2 should be string or array of strings"), std::string::npos);
  EXPECT_EQ(Run("asset_has_tags", {S("nothing"), S("cutscene")}).Real(), 0);
}

}  // namespace
