// The sprite table: records read from the game data, lookups, deleting and
// appending, frame selection of GetTexture and PositiveFMod.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Sprite/Sprite_Class.h"

TEST(SpriteTable, PositiveFMod) {
  EXPECT_FLOAT_EQ(PositiveFMod(-1, 4), 3);
  EXPECT_FLOAT_EQ(PositiveFMod(5, 0), 5);
  EXPECT_FLOAT_EQ(PositiveFMod(2.5f, 4), 2.5f);
  EXPECT_FLOAT_EQ(PositiveFMod(9, 4), 1);
}
