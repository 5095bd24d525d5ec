// The hub room's placed instances' own settings: heights and late-day cull flags
// of the scenery, part and stat indexes of the shop elements placed in the hub,
// and the building that moves up the map from day 4 on. Each runs right after
// its instance's Create event, so it overrides the object's defaults before any
// Room Start.
#include "game/link/Kvl.h"

// Gives placed instances their individual values, one event per instance, by writing straight into
// that instance's variables. Only the first event reads anything, the global day and its own y;
// the others store constants. No event calls another or passes data to another, so their order
// among themselves does not matter. Events 1 to 28 write the part and stat indexes, and 29 to 196
// write a height, a cull flag or both. A variable that an event does not mention keeps the value
// the Create event left. GameLink.cpp binds these functions to the game data by name, so the
// number in a name must stay with its instance.
KVL_EVENT(kvl_RoomCC_rmMap_0_Create) {
  // This offset is relative to the placed position: an instance placed at y 1000 stays there on
  // day 3 and stands at 850 on day 4 and later. Because it subtracts instead of assigning, a
  // second run would move the instance another 150. Time_Day must already hold the current day
  // when the room's instances are created.
  if (global::Time_Day >= 4) var::y -= 150;
}

KVL_EVENT(kvl_RoomCC_rmMap_1_Create) {
  // Events 1 to 12 set partNum alone and leave statType as Create left it. Each of the values 0, 1
  // and 2 is given to four of these instances.
  var::partNum = 2;
}

KVL_EVENT(kvl_RoomCC_rmMap_2_Create) {
  var::partNum = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_3_Create) {
  var::partNum = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_4_Create) {
  var::partNum = 2;
}

KVL_EVENT(kvl_RoomCC_rmMap_5_Create) {
  var::partNum = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_6_Create) {
  var::partNum = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_7_Create) {
  // The 2, 1, 0 sequence of the events above does not continue here: 7 and 8 take 1 and 0, and 9
  // starts again at 2. The part therefore cannot be worked out from the event number.
  var::partNum = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_8_Create) {
  var::partNum = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_9_Create) {
  var::partNum = 2;
}

KVL_EVENT(kvl_RoomCC_rmMap_10_Create) {
  var::partNum = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_11_Create) {
  var::partNum = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_12_Create) {
  var::partNum = 2;
}

KVL_EVENT(kvl_RoomCC_rmMap_13_Create) {
  // From here to event 28 an instance is identified by a pair, partNum 0 to 2 and statType 0 to 3.
  // Events 13 to 24 cover the twelve pairs once, with the part falling and the stat rising: event
  // number = 13 + (2 - partNum) * 4 + statType. For part 0 and stat 1 that gives 13 + 8 + 1 = 22.
  var::partNum = 2;
  var::statType = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_14_Create) {
  var::partNum = 2;
  var::statType = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_15_Create) {
  var::partNum = 2;
  var::statType = 2;
}

KVL_EVENT(kvl_RoomCC_rmMap_16_Create) {
  var::partNum = 2;
  var::statType = 3;
}

KVL_EVENT(kvl_RoomCC_rmMap_17_Create) {
  // Part 1 takes the next four events, 17 to 20, with the stat starting again at 0.
  var::partNum = 1;
  var::statType = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_18_Create) {
  var::partNum = 1;
  var::statType = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_19_Create) {
  var::partNum = 1;
  var::statType = 2;
}

KVL_EVENT(kvl_RoomCC_rmMap_20_Create) {
  var::partNum = 1;
  var::statType = 3;
}

KVL_EVENT(kvl_RoomCC_rmMap_21_Create) {
  // Part 0 closes the first full set of pairs, in events 21 to 24.
  var::partNum = 0;
  var::statType = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_22_Create) {
  var::partNum = 0;
  var::statType = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_23_Create) {
  var::partNum = 0;
  var::statType = 2;
}

KVL_EVENT(kvl_RoomCC_rmMap_24_Create) {
  var::partNum = 0;
  var::statType = 3;
}

KVL_EVENT(kvl_RoomCC_rmMap_25_Create) {
  // Events 25 to 28 repeat the four pairs of events 13 to 16, so part 2 has two instances for each
  // stat. Code that looks up an element by its pair alone would find two matches here.
  var::partNum = 2;
  var::statType = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_26_Create) {
  var::partNum = 2;
  var::statType = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_27_Create) {
  var::partNum = 2;
  var::statType = 2;
}

KVL_EVENT(kvl_RoomCC_rmMap_28_Create) {
  var::partNum = 2;
  var::statType = 3;
}

KVL_EVENT(kvl_RoomCC_rmMap_29_Create) {
  // From here on the events place scenery. The height is absolute, so whatever z the Create event
  // computed is replaced, not added to.
  var::z = 182;
}

KVL_EVENT(kvl_RoomCC_rmMap_30_Create) {
  var::z = 182;
}

KVL_EVENT(kvl_RoomCC_rmMap_31_Create) {
  var::z = 555;
  // The flag is stored whatever the day is; unlike event 0, nothing here tests Time_Day. The two
  // assignments are independent, so their order has no effect.
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_32_Create) {
  var::z = 380;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_33_Create) {
  // Events 33 to 38 set only the flag, so these six instances keep the height their Create event
  // gave them.
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_34_Create) {
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_35_Create) {
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_36_Create) {
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_37_Create) {
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_38_Create) {
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_39_Create) {
  // Events 39 to 42 need both values: the same 192 height as many unflagged instances below, plus
  // the flag.
  var::z = 192;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_40_Create) {
  var::z = 192;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_41_Create) {
  var::z = 192;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_42_Create) {
  var::z = 192;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_43_Create) {
  // No flag is written in events 43 to 53, so these instances keep their object's default for
  // cullTrigger0.
  var::z = 374;
}

KVL_EVENT(kvl_RoomCC_rmMap_44_Create) {
  var::z = 128;
}

KVL_EVENT(kvl_RoomCC_rmMap_45_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_46_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_47_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_48_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_49_Create) {
  var::z = 374;
}

KVL_EVENT(kvl_RoomCC_rmMap_50_Create) {
  var::z = 374;
}

KVL_EVENT(kvl_RoomCC_rmMap_51_Create) {
  // Zero is a real setting here: without this line the instance would keep the z from its Create
  // event, which need not be 0.
  var::z = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_52_Create) {
  var::z = 380;
}

KVL_EVENT(kvl_RoomCC_rmMap_53_Create) {
  var::z = 172;
}

KVL_EVENT(kvl_RoomCC_rmMap_54_Create) {
  // Flag only again, for 54 and 55; their height stays as created.
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_55_Create) {
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_56_Create) {
  // Ten instances in a row, 56 to 65, share this height. Each has its own event, so raising the
  // group means changing all ten.
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_57_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_58_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_59_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_60_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_61_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_62_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_63_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_64_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_65_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_66_Create) {
  var::z = 380;
}

KVL_EVENT(kvl_RoomCC_rmMap_67_Create) {
  // Events 67 to 72 use 190, two units below the 192 of the group before; the two values are not
  // interchangeable.
  var::z = 190;
}

KVL_EVENT(kvl_RoomCC_rmMap_68_Create) {
  var::z = 190;
}

KVL_EVENT(kvl_RoomCC_rmMap_69_Create) {
  var::z = 190;
}

KVL_EVENT(kvl_RoomCC_rmMap_70_Create) {
  var::z = 190;
}

KVL_EVENT(kvl_RoomCC_rmMap_71_Create) {
  var::z = 190;
}

KVL_EVENT(kvl_RoomCC_rmMap_72_Create) {
  var::z = 190;
}

KVL_EVENT(kvl_RoomCC_rmMap_73_Create) {
  // Of the four flagged instances 73 to 76, the first two keep their created height, while 75 and
  // 76 are also given 190 and 192.
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_74_Create) {
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_75_Create) {
  var::z = 190;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_76_Create) {
  var::z = 192;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_77_Create) {
  var::z = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_78_Create) {
  var::z = 0;
}

KVL_EVENT(kvl_RoomCC_rmMap_79_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_80_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_81_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_82_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_83_Create) {
  var::z = 380;
}

KVL_EVENT(kvl_RoomCC_rmMap_84_Create) {
  // Events 84 and 85 hold heights used nowhere else in the room's events, 80 and 110.
  var::z = 80;
}

KVL_EVENT(kvl_RoomCC_rmMap_85_Create) {
  var::z = 110;
}

KVL_EVENT(kvl_RoomCC_rmMap_86_Create) {
  // Events 86 to 93 put eight instances at 182, and 94 to 101 put eight more at 364, exactly twice
  // as high. A change to the lower height needs the upper one changed too if that ratio is to
  // hold.
  var::z = 182;
}

KVL_EVENT(kvl_RoomCC_rmMap_87_Create) {
  var::z = 182;
}

KVL_EVENT(kvl_RoomCC_rmMap_88_Create) {
  var::z = 182;
}

KVL_EVENT(kvl_RoomCC_rmMap_89_Create) {
  var::z = 182;
}

KVL_EVENT(kvl_RoomCC_rmMap_90_Create) {
  var::z = 182;
}

KVL_EVENT(kvl_RoomCC_rmMap_91_Create) {
  var::z = 182;
}

KVL_EVENT(kvl_RoomCC_rmMap_92_Create) {
  var::z = 182;
}

KVL_EVENT(kvl_RoomCC_rmMap_93_Create) {
  var::z = 182;
}

KVL_EVENT(kvl_RoomCC_rmMap_94_Create) {
  var::z = 364;
}

KVL_EVENT(kvl_RoomCC_rmMap_95_Create) {
  var::z = 364;
}

KVL_EVENT(kvl_RoomCC_rmMap_96_Create) {
  var::z = 364;
}

KVL_EVENT(kvl_RoomCC_rmMap_97_Create) {
  var::z = 364;
}

KVL_EVENT(kvl_RoomCC_rmMap_98_Create) {
  var::z = 364;
}

KVL_EVENT(kvl_RoomCC_rmMap_99_Create) {
  var::z = 364;
}

KVL_EVENT(kvl_RoomCC_rmMap_100_Create) {
  var::z = 364;
}

KVL_EVENT(kvl_RoomCC_rmMap_101_Create) {
  var::z = 364;
}

KVL_EVENT(kvl_RoomCC_rmMap_102_Create) {
  // Events 102 to 117 alternate in pairs between 192 and 384, one and two times 192: 102 and 103
  // are low, 104 and 105 high, and so on for four rounds.
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_103_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_104_Create) {
  var::z = 384;
}

KVL_EVENT(kvl_RoomCC_rmMap_105_Create) {
  var::z = 384;
}

KVL_EVENT(kvl_RoomCC_rmMap_106_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_107_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_108_Create) {
  var::z = 384;
}

KVL_EVENT(kvl_RoomCC_rmMap_109_Create) {
  var::z = 384;
}

KVL_EVENT(kvl_RoomCC_rmMap_110_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_111_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_112_Create) {
  var::z = 384;
}

KVL_EVENT(kvl_RoomCC_rmMap_113_Create) {
  var::z = 384;
}

KVL_EVENT(kvl_RoomCC_rmMap_114_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_115_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_116_Create) {
  var::z = 384;
}

KVL_EVENT(kvl_RoomCC_rmMap_117_Create) {
  var::z = 384;
}

KVL_EVENT(kvl_RoomCC_rmMap_118_Create) {
  // Events 118 to 121 share the upper height of the pairs above but also carry the flag, which
  // those pairs do not set.
  var::z = 384;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_119_Create) {
  var::z = 384;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_120_Create) {
  var::z = 384;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_121_Create) {
  var::z = 384;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_122_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_123_Create) {
  // Events 123 to 130 are at 576, three times 192, so they continue the 192 and 384 steps.
  var::z = 576;
}

KVL_EVENT(kvl_RoomCC_rmMap_124_Create) {
  var::z = 576;
}

KVL_EVENT(kvl_RoomCC_rmMap_125_Create) {
  var::z = 576;
}

KVL_EVENT(kvl_RoomCC_rmMap_126_Create) {
  var::z = 576;
}

KVL_EVENT(kvl_RoomCC_rmMap_127_Create) {
  var::z = 576;
}

KVL_EVENT(kvl_RoomCC_rmMap_128_Create) {
  var::z = 576;
}

KVL_EVENT(kvl_RoomCC_rmMap_129_Create) {
  var::z = 576;
}

KVL_EVENT(kvl_RoomCC_rmMap_130_Create) {
  var::z = 576;
}

KVL_EVENT(kvl_RoomCC_rmMap_131_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_132_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_133_Create) {
  // Events 133 to 144 form a run of six at 192, two at 380 and four at 180. Events 145 to 155
  // repeat it with only three at 180.
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_134_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_135_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_136_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_137_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_138_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_139_Create) {
  var::z = 380;
}

KVL_EVENT(kvl_RoomCC_rmMap_140_Create) {
  var::z = 380;
}

KVL_EVENT(kvl_RoomCC_rmMap_141_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_142_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_143_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_144_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_145_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_146_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_147_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_148_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_149_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_150_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_151_Create) {
  var::z = 380;
}

KVL_EVENT(kvl_RoomCC_rmMap_152_Create) {
  var::z = 380;
}

KVL_EVENT(kvl_RoomCC_rmMap_153_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_154_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_155_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_156_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_157_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_158_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_159_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_160_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_161_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_162_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_163_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_164_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_165_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_166_Create) {
  // This instance gets the flag without a height, while the next one gets both.
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_167_Create) {
  var::z = 192;
  var::cullTrigger0 = 1;
}

KVL_EVENT(kvl_RoomCC_rmMap_168_Create) {
  var::z = 380;
}

KVL_EVENT(kvl_RoomCC_rmMap_169_Create) {
  // 375 is used by events 169 to 171 and 190 to 192; it is distinct from the 374 and 380 used
  // elsewhere.
  var::z = 375;
}

KVL_EVENT(kvl_RoomCC_rmMap_170_Create) {
  var::z = 375;
}

KVL_EVENT(kvl_RoomCC_rmMap_171_Create) {
  var::z = 375;
}

KVL_EVENT(kvl_RoomCC_rmMap_172_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_173_Create) {
  // Nine instances in a row, 173 to 181, share this height.
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_174_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_175_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_176_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_177_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_178_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_179_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_180_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_181_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_182_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_183_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_184_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_185_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_186_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_187_Create) {
  var::z = 192;
}

KVL_EVENT(kvl_RoomCC_rmMap_188_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_189_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_190_Create) {
  var::z = 375;
}

KVL_EVENT(kvl_RoomCC_rmMap_191_Create) {
  var::z = 375;
}

KVL_EVENT(kvl_RoomCC_rmMap_192_Create) {
  var::z = 375;
}

KVL_EVENT(kvl_RoomCC_rmMap_193_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_194_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_195_Create) {
  var::z = 180;
}

KVL_EVENT(kvl_RoomCC_rmMap_196_Create) {
  // The last event sets the flag alone, so the height remains the one from Create.
  var::cullTrigger0 = 1;
}
