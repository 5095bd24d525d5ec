// The synchroniser's checksum and ring, the session log's switches, and both
// local backends driven through a fake listener whose "game" is a few integers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/multiplayer/lib/sync.h"
#include "DU_Vodire/multiplayer/rollback_backend.h"
#include "tests/common/recording_console.h"

namespace {

TEST(RollbackChecksum, FletcherValuesOfTheRunnersOwnVariant) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t expected;
  };
  // Both 16-bit sums start at 0xFFFF, which is why no bytes at all give 0xFFFFFFFF. The bytes
  // 'a','b','c' make the words 0x6261 and 0x0063, the odd last byte standing alone: the first sum
  // reaches 0x162C3 and folds to 0x62C4, the second reaches 0x3C522 and folds to 0xC525. There is
  // one fold at the end, not two: for {0x01} the second sum folds to 0x10000, whose top bit falls
  // out of the upper half and leaves 0.
  const Case cases[] = {
      {{}, 0xFFFFFFFFu},
      {{0x01}, 0x00000001u},
      {{'a', 'b', 'c'}, 0xC52562C4u},
      // Words are sign-extended: 0xFFFF adds -1.
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFCFFFDu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sync_Fletcher32(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes.size() << " bytes";
}

TEST(RollbackChecksum, LongBlocksFoldEvery360WordsAndSeeEveryByte) {
  // 5000 bytes are 2500 words, which is six runs of 360 and a last one of 340, so both the
  // repeated fold and the short tail are reached.
  std::vector<uint8_t> block(5000);
  for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<uint8_t>(k * 31 + 7);
  const uint32_t base = Sync_Fletcher32(block.data(), block.size());
  // The same block must give the same value again: no sum may carry over from one call to the
  // next.
  EXPECT_EQ(Sync_Fletcher32(block.data(), block.size()), base);
  // Byte 719 ends word 359, the last one before the first fold, and byte 720 begins word 360, the
  // first one after it. The other two are the ends of the block.
  for (size_t at : {size_t{0}, size_t{719}, size_t{720}, size_t{4999}}) {
    std::vector<uint8_t> changed = block;
    changed[at] ^= 0x10;
    EXPECT_NE(Sync_Fletcher32(changed.data(), changed.size()), base) << "byte " << at;
  }
}

TEST(RollbackLog, SwitchedByTheEnvironment) {
  struct Case {
    const char* value;
    bool on;
  };
  // Two forms switch a flag on: the word true whatever its case, or a number other than zero.
  // Other words, zero and an empty value leave it off.
  const Case cases[] = {{"true", true}, {"TrUe", true}, {"1", true}, {"17", true},
                        {"yes", false}, {"0", false},   {"", false}};
  for (const Case& c : cases) {
    // The last argument lets each value replace the one before it; with 0, setenv would keep the
    // first.
    setenv("spd_rollback_test_flag", c.value, 1);
    EXPECT_EQ(Rollback_EnvFlag("spd_rollback_test_flag"), c.on) << c.value;
  }
  unsetenv("spd_rollback_test_flag");
  EXPECT_FALSE(Rollback_EnvFlag("spd_rollback_test_flag"));
  // A value longer than the buffer counts by its first 1023 characters.
  setenv("spd_rollback_test_flag", ("true" + std::string(3000, ' ')).c_str(), 1);
  // Those 1023 characters are "true" and 1019 spaces. That is not the bare word, so trailing
  // spaces count against it.
  EXPECT_FALSE(Rollback_EnvFlag("spd_rollback_test_flag"));
  unsetenv("spd_rollback_test_flag");
}

TEST(RollbackLog, WritesNothingWhileOffWhateverTheFileSwitchSays) {
  // With ggpo_log unset the log is off, and the file switch alone must not turn it on.
  unsetenv("ggpo_log");
  setenv("ggpo_log_file", "1", 1);
  // The reset follows the change of environment, here and below, so that the log starts over under
  // the new switches.
  Rollback_ResetLogForTest();
  testing::internal::CaptureStdout();
  Rollback_Log("hidden %d\n", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  setenv("ggpo_log", "true", 1);
  unsetenv("ggpo_log_file");
  Rollback_ResetLogForTest();
  testing::internal::CaptureStdout();
  Rollback_Log("shown %d\n", 2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("0.0"), std::string::npos) << out;  // time since the first logged line
  EXPECT_NE(out.find(" : shown 2\n"), std::string::npos) << out;
  // Environment and log state belong to the whole process, so both are put back for the tests that
  // follow.
  unsetenv("ggpo_log");
  unsetenv("ggpo_log_file");
  Rollback_ResetLogForTest();
}

TEST(RollbackGameInput, SizesOutsideOneToThirtyAreRefused) {
  test_common::RecordingConsole console;
  GameInput g;
  const uint8_t bytes[30] = {1, 2, 3};
  EXPECT_FALSE(g.Init(bytes, 0));
  // The array holds exactly 30 bytes, so 31 has to be refused before anything is copied from it.
  EXPECT_FALSE(g.Init(bytes, 31));
  // A refused size is not stored either.
  EXPECT_EQ(g.size, 0);
  EXPECT_TRUE(g.Init(bytes, 30));
  EXPECT_EQ(g.size, 30);
  EXPECT_EQ(g.bits[2], 3);
  EXPECT_NE(console.Text().find("Assertion: new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS"),
            std::string::npos);
}

// The fake game: a frame counter, a position steered by player 0's input and
// an accumulator of the other players' bytes. Saving packs the three words.
class FakeGame : public SessionListener {
 public:
  // Not owned: the session holds the backend. It exists only after one of the start functions has
  // run, and it must be set here before the first OnAdvanceFrame, which uses it without a check.
  Backend* backend = nullptr;
  int32_t players = 2, inputSize = 1;
  int32_t frame = 0, position = 0, sum = 0;
  bool cheat = false;  // reads a value that a load does not restore
  // Not among the three saved words, so a load leaves it alone and a second run of the same frame
  // goes on counting from where the first stopped.
  int32_t hidden = 0;
  std::vector<int32_t> events;
  int32_t saves = 0, loads = 0, frees = 0, logs = 0, compares = 0, advances = 0;
  // One entry for each frame whose inputs were delivered, second runs included, in the order they
  // ran.
  std::vector<std::vector<uint8_t>> inputsSeen;

  // Both blocks come from new[] and pass to the caller, who gives them back through FreeState. The
  // state is 12 bytes without padding, so equal words always mean equal bytes and an equal
  // checksum.
  bool SaveGameState(uint8_t** state, int32_t* size, uint8_t** ids, int32_t* idsSize) override {
    ++saves;
    int32_t words[3] = {frame, position, sum};
    *state = new uint8_t[sizeof words];
    std::memcpy(*state, words, sizeof words);
    *size = sizeof words;
    *ids = new uint8_t[4]{};
    *idsSize = 4;
    return true;
  }
  bool CompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool LoadGameState(const uint8_t* state, int32_t size, const uint8_t*, int32_t) override {
    ++loads;
    int32_t words[3];
    // Checked before the copy, so a block of another size leaves the game untouched, although the
    // call has already been counted.
    if (size != sizeof words) return false;
    std::memcpy(words, state, sizeof words);
    frame = words[0];
    position = words[1];
    sum = words[2];
    return true;
  }
  bool DecompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool LogGameState(const char*, const uint8_t*, int32_t) override {
    ++logs;
    return false;
  }
  bool CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override {
    ++compares;
    return true;
  }
  uint8_t* AllocState(int32_t size) override { return new uint8_t[static_cast<size_t>(size)]; }
  // Must stay delete[] to match the new[] in SaveGameState and AllocState. Every call is counted,
  // even one with a null block.
  void FreeState(uint8_t* block) override {
    ++frees;
    delete[] block;
  }
  // One simulated frame with the synchronised inputs.
  bool OnAdvanceFrame() override {
    ++advances;
    std::vector<uint8_t> in(static_cast<size_t>(players * inputSize));
    int32_t flags = -1;
    // A refusal ends the frame before any game state changes, but it still counts as an advance.
    if (backend->SyncInput(in.data(), static_cast<int32_t>(in.size()), &flags) != 0) return false;
    inputsSeen.push_back(in);
    position += in[0];
    // Only the first byte of each player's slot counts; slots lie inputSize bytes apart.
    for (int32_t p = 1; p < players; ++p) sum += in[static_cast<size_t>(p * inputSize)];
    if (cheat) position += ++hidden;
    ++frame;
    // This has to come last. In the sync test the backend saves, loads and calls OnAdvanceFrame
    // again from inside this call, so the frame's own changes must be complete by then.
    backend->AdvanceFrame();
    return true;
  }
  bool OnEvent(const SessionEvent& e) override {
    events.push_back(e.code);
    return true;
  }
  bool AvatarsReady() override { return true; }
};

TEST(RollbackSingleBackend, ResultCodesAndFrames) {
  FakeGame game;
  RollbackSession session;
  // A session that was never started answers every call with a code of its own instead of touching
  // a backend.
  EXPECT_EQ(session.AdvanceFrame(), kRollbackNoBackend);
  EXPECT_EQ(session.GetConfirmedFrame(), -1);
  Rollback_StartSinglePlayer(&session, &game, false, false);
  game.backend = session.backend.get();
  int32_t handle = -1;
  // The single player backend knows player number 1 only. Numbers count from 1 and handles from 0,
  // so number 1 gets handle 0.
  EXPECT_EQ(session.AddPlayer({0, 2}, &handle), kRollbackInvalidPlayer);
  EXPECT_EQ(session.AddPlayer({0, 1}, &handle), kRollbackOk);
  EXPECT_EQ(handle, 0);
  const uint8_t one = 1;
  // Input is refused until the running event has been sent, which the first PollStatus below does.
  EXPECT_EQ(session.AddLocalInput(0, &one, 1), kRollbackNotRunning);
  EXPECT_EQ(session.GetConfirmedFrame(), -1);
  EXPECT_EQ(session.PollStatus(), kRollbackOk);
  EXPECT_EQ(game.events, std::vector<int32_t>{kEventRunning});
  // Polling again must not announce the start a second time.
  session.PollStatus();
  EXPECT_EQ(game.events.size(), 1u);
  EXPECT_EQ(session.AddLocalInput(0, &one, 1), kRollbackOk);
  uint8_t out = 0;
  EXPECT_EQ(session.SyncInput(&out, 1, nullptr), kRollbackOk);
  EXPECT_EQ(out, 1);
  session.AdvanceFrame();
  EXPECT_EQ(session.GetConfirmedFrame(), 0);
  session.SyncInput(&out, 1, nullptr);
  EXPECT_EQ(out, 0) << "the input block is cleared by every frame";
  EXPECT_EQ(session.SyncOnFrame(0), kRollbackOk);
  EXPECT_EQ(session.SetFrameDelay(2), kRollbackNotSupported);
  // More input bytes than a frame holds never reach the block.
  std::vector<uint8_t> big(31, 1);
  EXPECT_NE(session.AddLocalInput(0, big.data(), 31), kRollbackOk);
}

TEST(RollbackSingleBackend, ManualStartAndPreferencesHoldTheGameBack) {
  FakeGame game;
  RollbackSession session;
  Rollback_StartSinglePlayer(&session, &game, true, false);
  session.PollStatus();
  // With manual start requested, polling alone never gets the session running; StartGame has to
  // come first.
  EXPECT_TRUE(game.events.empty());
  EXPECT_EQ(session.StartGame(), kRollbackOk);
  session.PollStatus();
  EXPECT_EQ(game.events, std::vector<int32_t>{kEventRunning});

  FakeGame prefGame;
  RollbackSession prefs;
  Rollback_StartSinglePlayer(&prefs, &prefGame, false, true);
  // The last argument makes the session wait for preferences, so StartGame is refused until
  // SetLocalPrefs has succeeded.
  EXPECT_EQ(prefs.StartGame(), kRollbackWrongState);
  std::vector<uint8_t> bytes(801, 7);
  // 800 bytes is the limit. A refused block raises no event and does not stop the next, smaller
  // one from being taken.
  EXPECT_EQ(prefs.SetLocalPrefs(bytes.data(), 801), kRollbackPrefsTooLarge);
  EXPECT_EQ(prefs.SetLocalPrefs(bytes.data(), 800), kRollbackOk);
  EXPECT_EQ(prefGame.events, std::vector<int32_t>{kEventPreferences});
  EXPECT_EQ(prefs.StartGame(), kRollbackOk);
  prefs.PollStatus();
  EXPECT_EQ(prefGame.events.back(), kEventRunning);
  EXPECT_EQ(prefs.SetLocalPrefs(bytes.data(), 10), kRollbackWrongState) << "preferences only before running";
}

// Runs the frame as the rollback frame does: local input, then one advance.
void LiveFrame(FakeGame& game, RollbackSession& session, uint8_t input) {
  // Polling comes first because on the first frame it starts the session; input given before that
  // would be refused.
  session.PollStatus();
  session.AddLocalInput(0, &input, 1);
  game.OnAdvanceFrame();
}

TEST(RollbackSyncTest, PlayersAndInputBeforeRunning) {
  FakeGame game;
  RollbackSession session;
  Rollback_StartSyncTest(&session, &game, 2, 1, false, false);
  int32_t handle = -1;
  // With two players the valid numbers are 1 and 2, so the values on either side are tried.
  for (int32_t bad : {0, 3}) EXPECT_EQ(session.AddPlayer({1, bad}, &handle), kRollbackInvalidPlayer) << bad;
  EXPECT_EQ(session.AddPlayer({0, 1}, &handle), kRollbackOk);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(session.AddPlayer({1, 2}, &handle), kRollbackOk);
  EXPECT_EQ(handle, 1);
  const uint8_t one = 1;
  EXPECT_EQ(session.AddLocalInput(0, &one, 1), kRollbackNotRunning);
}

TEST(RollbackSyncTest, EveryFrameAfterTheFirstIsSimulatedTwiceAndDeterminismPasses) {
  FakeGame game;
  RollbackSession session;
  Rollback_StartSyncTest(&session, &game, 2, 1, false, false);
  game.backend = session.backend.get();
  session.SetRandomInput(false);
  testing::internal::CaptureStderr();
  // The inputs run 0, 1, 2 and repeat. The position ends at 30 even though 59 frames are
  // simulated, because each second run begins from a loaded state and replaces the first result
  // instead of adding to it.
  for (int f = 0; f < 30; ++f) LiveFrame(game, session, static_cast<uint8_t>(f % 3));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  EXPECT_EQ(game.frame, 30);
  EXPECT_EQ(game.position, 30);  // 0+1+2 ten times
  // 30 live frames; frames 2 to 30 once more each.
  EXPECT_EQ(game.advances, 30 + 29);
  EXPECT_EQ(game.loads, 29);
  EXPECT_EQ(game.logs, 0);
  EXPECT_EQ(session.GetConfirmedFrame(), 29);
  // The ring of 22 frames is reused: every older block was freed.
  EXPECT_GE(game.frees, 2 * (game.saves - 22));
}

TEST(RollbackSyncTest, AGameThatIsNotDeterministicIsReportedWithBothDumpsAndTheDiff) {
  FakeGame game;
  game.cheat = true;
  RollbackSession session;
  Rollback_StartSyncTest(&session, &game, 2, 1, false, false);
  game.backend = session.backend.get();
  testing::internal::CaptureStderr();
  // Frame 1 leaves position and hidden at 1. The live frame 2 adds 2 and reaches 3; its second run
  // starts again from 1 but adds 3 and reaches 4, so the checksums differ.
  for (int f = 0; f < 3; ++f) LiveFrame(game, session, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Checksum for frame 2 does not match saved"), std::string::npos) << err;
  EXPECT_NE(err.find("Checksum for frame 3 does not match saved"), std::string::npos) << err;
  EXPECT_EQ(err.find("Checksum for frame 1 "), std::string::npos) << "the first frame is not checked";
  // Two dumps and one comparison for each of the two mismatching frames.
  EXPECT_EQ(game.logs, 4);
  EXPECT_EQ(game.compares, 2);
}

TEST(RollbackSyncTest, RandomInputOfOtherPlayersIsReplayedOnTheSecondRun) {
  FakeGame game;
  // Must agree with the player count given to the backend, since OnAdvanceFrame sizes its input
  // block from it.
  game.players = 3;
  RollbackSession session;
  Rollback_StartSyncTest(&session, &game, 3, 1, false, false);
  game.backend = session.backend.get();
  std::srand(5);
  testing::internal::CaptureStderr();
  for (int f = 0; f < 20; ++f) LiveFrame(game, session, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Live run k and its second run see the same bytes; player 0 keeps its real input.
  ASSERT_EQ(game.inputsSeen.size(), 39u);
  bool varied = false;
  // Entry 0 is frame 1, which runs once. After it come pairs of live and second run, (1, 2) up to
  // (37, 38), hence the step of two.
  for (size_t k = 1; k + 1 < game.inputsSeen.size(); k += 2) {
    EXPECT_EQ(game.inputsSeen[k], game.inputsSeen[k + 1]) << k;
    EXPECT_EQ(game.inputsSeen[k][0], 1);
    // Neighbouring frames may draw the same byte by chance, so one difference over the whole run
    // is enough.
    varied = varied || game.inputsSeen[k][1] != game.inputsSeen[k - 1][1];
  }
  EXPECT_TRUE(varied) << "players 1 and 2 receive random bytes";
}

TEST(RollbackSyncTest, ASyncPointSkipsTheCheckOfTheNextTwoFrames) {
  FakeGame game;
  RollbackSession session;
  Rollback_StartSyncTest(&session, &game, 2, 1, false, false);
  game.backend = session.backend.get();
  session.SetRandomInput(false);
  for (int f = 0; f < 5; ++f) LiveFrame(game, session, 0);
  // Five frames give four loads, as the first is not repeated. After the sync point the count
  // stays at 4 for two frames and reaches 5 on the third.
  const int32_t before = game.loads;
  EXPECT_EQ(session.SyncOnFrame(1), kRollbackOk);
  LiveFrame(game, session, 0);
  LiveFrame(game, session, 0);
  EXPECT_EQ(game.loads, before);
  LiveFrame(game, session, 0);
  EXPECT_EQ(game.loads, before + 1);
}

TEST(RollbackSync, TheRingKeeps22FramesAndRefusesAnOverwrittenOne) {
  test_common::RecordingConsole console;
  FakeGame game;
  Sync sync;
  SyncConfig config;
  config.listener = &game;
  sync.Init(config);
  // Frame 0 is saved by hand, since IncrementFrame only saves the frame it moves to. With the 21
  // that follow, frames 0 to 21 fill the ring exactly.
  sync.SaveCurrentFrame();
  for (int32_t f = 1; f <= 21; ++f) {
    // Set before the increment, which saves the game as it stands at that moment.
    game.frame = f;
    sync.IncrementFrame();
  }
  EXPECT_TRUE(sync.LoadFrame(0));
  EXPECT_EQ(game.frame, 0);
  // The load moved the synchroniser back to frame 0, so counting starts at 1 again. Frame 22 then
  // lands in slot 22 % 22 = 0 and replaces frame 0.
  for (int32_t f = 1; f <= 22; ++f) {
    game.frame = f;
    sync.IncrementFrame();
  }
  EXPECT_EQ(sync.Entry(22).frame, 22);
  const int32_t loads = game.loads;
  EXPECT_FALSE(sync.LoadFrame(0));
  EXPECT_EQ(game.loads, loads) << "nothing is loaded";
  EXPECT_NE(console.Text().find("Assertion: state->frame == frame @ DU_Vodire/multiplayer/lib/sync:273"),
            std::string::npos)
      << console.Text();
  // The refused load leaves the last saved frame as it was, and its checksum covers the 12 raw
  // state bytes.
  EXPECT_EQ(sync.GetLastSavedFrame().frame, 22);
  EXPECT_EQ(sync.GetLastSavedFrame().checksum, Sync_Fletcher32(sync.GetLastSavedFrame().state, 12));
}

TEST(RollbackSync, EveryConfiguredPlayerHasAnInputQueueOfTheInputSize) {
  FakeGame game;
  Sync sync;
  SyncConfig config;
  config.listener = &game;
  config.players = 3;
  config.inputSize = 6;
  sync.Init(config);
  ASSERT_EQ(sync.Queues().size(), 3u);
  for (int32_t p = 0; p < 3; ++p) {
    const InputQueue& q = sync.Queues()[static_cast<size_t>(p)];
    EXPECT_EQ(q.Player(), p);
    EXPECT_TRUE(q.FirstFrame());
    for (int32_t m = 0; m < 7; ++m) EXPECT_EQ(q.Marker(m), -1);
    EXPECT_EQ(q.Counter(0), 0);
    EXPECT_EQ(q.Counter(1), 0);
    for (int32_t i = 0; i < InputQueue::kLength; ++i) {
      EXPECT_EQ(q.Entry(i).size, 6);
      EXPECT_EQ(q.Entry(i).frame, -1);
    }
    EXPECT_EQ(q.Prediction().size, 6);
  }
  // Made again with no players: none; a queue on its own is player -1 of size 4.
  config.players = 0;
  // A second Init replaces the queues of the first instead of adding to them.
  sync.Init(config);
  EXPECT_TRUE(sync.Queues().empty());
  const InputQueue alone;
  EXPECT_EQ(alone.Player(), -1);
  EXPECT_EQ(alone.Entry(0).size, 4);
}

}  // namespace
