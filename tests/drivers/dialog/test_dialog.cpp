/*
 * Checks how dlg splits a filter string into description and pattern pairs and picks a default
 * extension from it, then how the dialog back ends answer. The scripted back end is installed with
 * dlg::Set and reached through dlg::Get, while the GTK one is built and called directly.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "drivers/dialog/dialog.h"

namespace {

TEST(DialogFilter, PairsOfDescriptionAndPattern) {
  using P = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(dlg::ParseFilter("Text files|*.txt|All files|*.*"), (P{{"Text files", "*.txt"}, {"All files", "*.*"}}));
  EXPECT_EQ(dlg::ParseFilter(""), P{});
  EXPECT_EQ(dlg::ParseFilter("Only a description"), P{});
  // The last piece has no pattern to pair with, so it is dropped and the complete pair before it
  // is kept.
  EXPECT_EQ(dlg::ParseFilter("Images|*.png;*.jpg|Dangling"), (P{{"Images", "*.png;*.jpg"}}));
}

TEST(DialogFilter, DefaultExtensionOfTheFirstPattern) {
  EXPECT_EQ(dlg::DefaultExtension("Text files|*.txt|All files|*.*"), "txt");
  EXPECT_EQ(dlg::DefaultExtension("Images|*.png;*.jpg"), "png");
  EXPECT_EQ(dlg::DefaultExtension("no patterns"), "");
}

TEST(ScriptedDialogs, ReplaysAnswersInOrderThenCancels) {
  dlg::ScriptedDialogs s;
  dlg::Set(&s);
  s.QueueOk("first");
  s.QueueCancel();
  dlg::Request r;
  r.prompt = "Name?";
  const dlg::Answer a = dlg::Get().Show(r);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "first");
  EXPECT_FALSE(dlg::Get().Show(r).ok);
  EXPECT_FALSE(dlg::Get().Show(r).ok);  // nothing queued: cancelled
  ASSERT_EQ(s.Shown().size(), 3u);
  EXPECT_EQ(s.Shown()[0].prompt, "Name?");
  // s is a local, so it has to be uninstalled before the test returns; with null set, Get() gives
  // the GTK back end again.
  dlg::Set(nullptr);
  EXPECT_STREQ(dlg::Get().Name(), "gtk");
}

TEST(GtkDialogs, WithoutADesktopEveryDialogIsCancelled) {
  // Either variable means Show could open a real window and block the run.
  if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr) {
    GTEST_SKIP() << "a desktop is present: the dialog would wait for a person";
  }
  // The dialogs leave the program's locale alone (numbers stay in the C
  // locale's form whatever the environment asks for).
  setenv("LC_ALL", "C.UTF-8", 1);
  dlg::Request r;
  r.kind = dlg::Kind::Question;
  r.prompt = "Nobody is there";
  EXPECT_FALSE(dlg::GtkDialogs().Show(r).ok);
  // A null locale only queries, so this reads what Show left behind; had it adopted the
  // environment's locale, the name would be the one set above.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  unsetenv("LC_ALL");
}

}  // namespace
