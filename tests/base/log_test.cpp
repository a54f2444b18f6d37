/*
 * Checks how a filter text becomes per-module log levels, how a record is laid out as one line,
 * and how the installed filter decides what is printed. Parsing and formatting are tested as plain
 * functions with no shared state. Installing is different: it sets one filter for the whole
 * process and works once, so a second test that installed its own filter here would depend on
 * which ran first.
 */
#include <base/log.h>

#include <gtest/gtest.h>

namespace {

using base::log::Level;

TEST(LogFilter, ParsesDirectivesAndResolvesModules) {
  struct Case {
    const char* filter;
    const char* module;
    Level expected;
  };
  // Each row asks for the level of one module. For tavelin::speaker::vad, a directive for
  // tavelin::speaker applies because "::" follows the prefix, while tavelin::speakers merely
  // starts with the same letters. Level names ignore case, and spaces round the parts and a
  // trailing comma are tolerated.
  const Case cases[] = {
      {"debug", "tavelin::speaker", Level::debug},
      {"info", "anything", Level::info},
      {"WARN", "x", Level::warn},
      {"info,tavelin::speaker=trace", "tavelin::speaker", Level::trace},
      {"info,tavelin::speaker=trace", "tavelin::speaker::vad", Level::trace},
      // A prefix only counts at a "::" boundary.
      {"info,tavelin::speaker=trace", "tavelin::speakers", Level::info},
      {"info,tavelin::speaker=trace", "tavelin", Level::info},
      // The most specific directive wins, whatever the order.
      {"tavelin::speaker::vad=error,tavelin=debug,warn", "tavelin::speaker::vad", Level::error},
      {"tavelin::speaker::vad=error,tavelin=debug,warn", "tavelin::speaker", Level::debug},
      {"tavelin::speaker::vad=error,tavelin=debug,warn", "other", Level::warn},
      {" info , tavelin = off ", "tavelin::x", Level::off},
      {"tavelin=debug", "other", Level::info},  // no global directive: the default stays
      {"trace,", "x", Level::trace},
  };
  for (const auto& c : cases) {
    auto f = base::log::parse_filter(c.filter);
    ASSERT_TRUE(f) << c.filter;
    EXPECT_EQ(f->level_for(c.module), c.expected) << c.filter << " / " << c.module;
  }
}

// One bad part refuses the whole filter, even after a good one as in "info,tavelin=loud". A text
// with no directives at all is refused too.
TEST(LogFilter, RejectsMalformedText) {
  for (const char* text : {"", " , ", "verbose", "info,tavelin::speaker", "=debug", "tavelin=loud", "a::=info",
                           "a:b=info", "a b=info", "info,tavelin=debug=trace"}) {
    EXPECT_FALSE(base::log::parse_filter(text)) << '"' << text << '"';
  }
}

// The second row shows that off is the least verbose level: silencing one module does not lower
// the maximum below the global info.
TEST(LogFilter, MaxLevelIsTheMostVerboseDirective) {
  EXPECT_EQ(base::log::parse_filter("warn,tavelin::speaker=debug")->max_level(), Level::debug);
  EXPECT_EQ(base::log::parse_filter("info,tavelin=off")->max_level(), Level::info);
}

// Values are written bare unless they are empty or hold characters such as spaces or quotes.
// Quotes and line breaks inside are escaped, which keeps a record on one line.
TEST(LogFormat, LineCarriesLevelModuleMessageAndFields) {
  EXPECT_EQ(base::log::format_record("tavelin::speaker", Level::info, "stopped",
                                     {{"chunks", 12}, {"capture", "system"}, {"ok", true}}),
            "INFO tavelin::speaker: stopped chunks=12 capture=system ok=true");
  EXPECT_EQ(base::log::format_record("m", Level::warn, "x", {{"path", "/a b"}, {"q", "say \"hi\"\n"}, {"e", ""}}),
            "WARN m: x path=\"/a b\" q=\"say \\\"hi\\\"\\n\" e=\"\"");
}

TEST(LogInstall, SecondInstallIsRefusedAndTheFirstFilterStays) {
  // This filter stays in force for the rest of the process, and the checks below rely on it: debug
  // for tavelin::speaker, warn for everything else.
  ASSERT_TRUE(base::log::install(*base::log::parse_filter("warn,tavelin::speaker=debug")));
  EXPECT_FALSE(base::log::install(*base::log::parse_filter("trace")));
  EXPECT_TRUE(base::log::enabled("tavelin::speaker", Level::debug));
  EXPECT_FALSE(base::log::enabled("tavelin::speaker", Level::trace));
  EXPECT_FALSE(base::log::enabled("tavelin::window", Level::info));
  EXPECT_TRUE(base::log::enabled("tavelin::window", Level::error));
  // off is a threshold and not a level to log at, so asking for it gives false even where error is
  // enabled.
  EXPECT_FALSE(base::log::enabled("tavelin::window", Level::off));

  // The capture must be closed before the checks, so that their own failure output is not
  // swallowed. The warning passes the warn threshold and the info line falls below it.
  testing::internal::CaptureStdout();
  base::log::warn("tavelin::window", "moved", {{"x", 3}});
  base::log::info("tavelin::window", "hidden line");
  const std::string out = testing::internal::GetCapturedStdout();
  // The search starts at the space before WARN, so whatever the line carries ahead of the level is
  // not checked.
  EXPECT_NE(out.find(" WARN tavelin::window: moved x=3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("hidden line"), std::string::npos) << out;
}

}  // namespace
