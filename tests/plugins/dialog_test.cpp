// The dialog plugin over simulated dialogs: what the page's options turn into, the reply shapes,
// and argument errors.
#include "plugin_fixture.h"

#include <plugins/dialog.h>

namespace {

using base::Json;
using Buttons = plugins::MessageDialogOptions::Buttons;
using Kind = plugins::MessageDialogOptions::Kind;
using Mode = plugins::FileDialogOptions::Mode;

// A letter becomes a bracket pair with both cases, while a digit or dot stays bare: "MP3" gives
// "*.[mM][pP]3". A star or question mark inside a longer extension is put in brackets so that it
// matches itself. The extension "*" alone means any file, and gets no "*." in front, which would
// shut out names without a dot.
TEST(CaseInsensitiveGlob, MatchesEveryLetterCaseAndKeepsTheRestLiteral) {
  EXPECT_EQ(plugins::case_insensitive_glob("pdf"), "*.[pP][dD][fF]");
  EXPECT_EQ(plugins::case_insensitive_glob("MP3"), "*.[mM][pP]3");
  EXPECT_EQ(plugins::case_insensitive_glob("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(plugins::case_insensitive_glob("a*?"), "*.[aA][*][?]");
  EXPECT_EQ(plugins::case_insensitive_glob("*"), "*");
}

struct DialogPluginTest : testing::Test {
  // Shared with the plugin: a test sets the answer here before a call and afterwards reads what
  // the plugin asked for.
  std::shared_ptr<plugins::SimulatedDialogs> dialogs = std::make_shared<plugins::SimulatedDialogs>();
  plugins_test::PluginHarness h;
  void SetUp() override {
    h.start(plugins::make_dialog_plugin(dialogs), {"open", "save", "message", "ask", "confirm"});
  }
  // Needs a dialog to have been opened already, since back() on an empty container is undefined. A
  // test that expects a refusal must look at `requests` itself.
  const plugins::SimulatedDialogs::Request& last() { return dialogs->requests.back(); }
};

TEST_F(DialogPluginTest, TheFileResearchUploadAsksForSeveralFilesThroughOneFilter) {
  dialogs->files_answer = std::vector<std::string>{"/home/u/cv.PDF", "/home/u/notes.md"};
  // The extra braces around the filter make an array holding one object. The extension ".txt" is
  // written with its dot on purpose: it must come out as "txt", like the two beside it.
  const Json options = {{"title", "Add files"},
                        {"multiple", true},
                        {"filters", {{{"name", "Text & documents"}, {"extensions", {"pdf", "md", ".txt"}}}}}};
  auto r = h.call_as("dashboard", "open", {{"options", options}});
  EXPECT_EQ(r.value(), Json({"/home/u/cv.PDF", "/home/u/notes.md"}));
  // Checked with ASSERT because last() below relies on there being a request.
  ASSERT_EQ(dialogs->requests.size(), 1u);
  // A reference into the recorded request, so no other dialog should be opened while it is in use.
  const auto& files = *last().files;
  EXPECT_EQ(last().parent, "dashboard");
  EXPECT_EQ(files.mode, Mode::open);
  EXPECT_EQ(files.title, "Add files");
  EXPECT_TRUE(files.multiple);
  EXPECT_EQ(files.filters, (std::vector<plugins::FileFilter>{{"Text & documents", {"pdf", "md", "txt"}}}));
}

TEST_F(DialogPluginTest, RepliesNullWhenCancelledAndOnePathWithoutMultiple) {
  // No answer stands for a cancelled dialog. The reply is null even with `multiple`, and not an
  // empty array, so the page can tell it from a choice.
  dialogs->files_answer = std::nullopt;
  EXPECT_EQ(h.call("open", {{"options", {{"multiple", true}}}}).value(), Json(nullptr));
  dialogs->files_answer = std::vector<std::string>{"/tmp/a.txt"};
  // Without `multiple` the reply is the bare path and not an array of one. `options` may be left
  // out altogether.
  EXPECT_EQ(h.call("open").value(), Json("/tmp/a.txt"));
  // The scripted answer stays in force from call to call, so this and the save below get the same
  // path back; what differs is the mode the dialog was asked for.
  EXPECT_EQ(h.call("open", {{"options", {{"directory", true}}}}).value(), Json("/tmp/a.txt"));
  EXPECT_EQ(last().files->mode, Mode::open_folder);
  EXPECT_EQ(h.call("save", {{"options", {{"defaultPath", "/tmp/q3_review__budge.md"}}}}).value(), Json("/tmp/a.txt"));
  EXPECT_EQ(last().files->mode, Mode::save);
  EXPECT_EQ(last().files->default_path, "/tmp/q3_review__budge.md");
}

TEST_F(DialogPluginTest, MessageAskAndConfirmPickTheirButtons) {
  // A row holds the call, the scripted click, the reply the page should get, and the buttons and
  // kind that should reach the dialog. Rows without a `kind` expect info.
  struct Case {
    const char* command;
    Json args;
    bool answer;
    Json reply;
    Buttons buttons;
    Kind kind;
  } cases[] = {
      {"message", {{"message", "Saved"}}, true, Json(nullptr), Buttons::ok, Kind::info},
      {"ask", {{"message", "Replace it?"}, {"kind", "warning"}}, true, Json(true), Buttons::yes_no, Kind::warning},
      {"ask", {{"message", "Replace it?"}}, false, Json(false), Buttons::yes_no, Kind::info},
      {"confirm",
       {{"message", "Delete?"}, {"kind", "error"}, {"okLabel", "Delete"}},
       true,
       Json(true),
       Buttons::ok_cancel,
       Kind::error},
      {"confirm", {{"message", "Delete?"}}, false, Json(false), Buttons::ok_cancel, Kind::info},
  };
  // The answer has to be set before the call, as the simulated dialog replies from it. In the
  // "message" row it is true and the reply is still null: that command has one button and nothing
  // to report.
  for (const auto& c : cases) {
    dialogs->ask_answer = c.answer;
    EXPECT_EQ(h.call(c.command, c.args).value(), c.reply) << c.command << " " << c.args.dump();
    EXPECT_EQ(last().message->buttons, c.buttons) << c.command;
    EXPECT_EQ(last().message->kind, c.kind) << c.command;
  }
  // The loop's final row is still the latest request.
  EXPECT_EQ(last().message->message, "Delete?");
  // The reply is left unread here; this call is made for the title and button labels that must
  // arrive unchanged.
  h.call("confirm", {{"message", "m"}, {"title", "Tavelin"}, {"okLabel", "Go"}, {"cancelLabel", "Stay"}});
  EXPECT_EQ(last().message->title, "Tavelin");
  EXPECT_EQ(last().message->ok_label, "Go");
  EXPECT_EQ(last().message->cancel_label, "Stay");
}

// An error names the argument, then the path inside it where there is one: a wrong `multiple`
// reads "multiple: invalid type", while an `options` that is itself no map has no such prefix.
TEST_F(DialogPluginTest, RefusesMalformedOptionsBeforeAnyDialogOpens) {
  EXPECT_EQ(
      h.call("confirm", Json::object()).error(),
      "invalid args `message` for command `plugin:dialog|confirm`: command plugin:dialog|confirm missing required "
      "key message");
  EXPECT_EQ(h.call("ask", {{"message", "m"}, {"kind", "fatal"}}).error(),
            "invalid args `kind` for command `plugin:dialog|ask`: invalid value: string \"fatal\", expected one of "
            "\"info\", \"warning\", \"error\"");
  // The braces make an array with one filter that has a name but no extensions.
  EXPECT_EQ(h.call("open", {{"options", {{"filters", {{{"name", "x"}}}}}}}).error(),
            "invalid args `options` for command `plugin:dialog|open`: filters: missing field `extensions`");
  EXPECT_EQ(h.call("open", {{"options", {{"multiple", "yes"}}}}).error(),
            "invalid args `options` for command `plugin:dialog|open`: multiple: invalid type: string \"yes\", expected "
            "a boolean");
  EXPECT_EQ(h.call("open", {{"options", 3}}).error(),
            "invalid args `options` for command `plugin:dialog|open`: invalid type: integer `3`, expected a map");
  // Empty after all five calls, so no malformed request got as far as a dialog.
  EXPECT_TRUE(dialogs->requests.empty());
}

}  // namespace
