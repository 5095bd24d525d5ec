# The shop and the customisation page (game/shop): buying, the discount and
# slot-type buttons, the refresh, cycling, the preview and its panels, the chips
# and tooltip, the weight panel, the text box, the capsule reveal and the
# portraits, under the test harness; the hub -> shop -> hub visit by recorded
# input and the pages' pictures.
if(COMMAND spd_game_tests)
  spd_game_tests(shop LABEL shop)
endif()
