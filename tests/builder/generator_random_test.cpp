#include <gtest/gtest.h>

#include <random>
#include <string>

#include "generator_support.h"

namespace {

using builder_test::compare_with_reference;
using builder_test::make_settings;

// Texts built from fragments that hit the line, form-feed, blank, margin and
// colour-code rules, with occasional long lines.
std::string random_text(std::mt19937& rng) {
  static const char* const fragments[] = {
      "\r\n", "\r\n", "\r\n", "\r", "\n", "\f", "\f", " ", "   ", "\t", "~", "~~", "~1F", "~$",
      "word", "two words", "" /* a zero byte */, "\xFF", "\xFC\xFD", "\x80", "\xCD\xCD\xCD",
      "|", " }", "====", "\x1a"};
  std::string text;
  const int pieces = static_cast<int>(rng() % 400);
  for (int i = 0; i < pieces; ++i) {
    const auto pick = rng() % (sizeof fragments / sizeof fragments[0]);
    if (pick == 16) {
      text += '\0';
    } else if (pick == 24 && rng() % 8 != 0) {
      continue;  // keep most texts free of an early end
    } else {
      text += fragments[pick];
    }
    if (rng() % 100 == 0) text += std::string(100 + rng() % 500, "ab -"[rng() % 4]);
  }
  return text;
}

int random_margin(std::mt19937& rng) {
  switch (rng() % 10) {
    case 0: return -1 - static_cast<int>(rng() % 3);
    case 1: return static_cast<int>(rng() % 400);
    default: return static_cast<int>(rng() % 21);
  }
}

TEST(GenerateRandom, MatchesTheReferenceModel) {
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 400; ++trial) {
    const std::string text = random_text(rng);
    const int max_lines = rng() % 2 ? 14 + static_cast<int>(rng() % 10) : 14 + static_cast<int>(rng() % 67);
    const int margin = random_margin(rng);
    const bool form_feeds = rng() % 3 != 0;
    const int chunk = 1 + static_cast<int>(rng() % 300);
    const uint32_t stub = static_cast<uint32_t>(rng() % 100000);
    ASSERT_EQ(compare_with_reference(make_settings(max_lines, margin, form_feeds), text, stub, chunk), "")
        << "trial " << trial << ": MaxLines " << max_lines << ", margin " << margin
        << ", form feeds " << form_feeds << ", chunks of " << chunk << ", text of " << text.size();
  }
}

// One line of a megabyte holding several form feeds: only a bounded start of
// each part is kept, yet every part must come out as from the whole line.
TEST(GenerateRandom, MegabyteLineWithFormFeeds) {
  std::mt19937 rng(7);
  std::string line(1 << 20, ' ');
  for (auto& c : line) c = "abc ~1"[rng() % 6];
  for (size_t at : {size_t{0}, size_t{100}, size_t{240}, size_t{5000}, size_t{5001}, size_t{700000}}) {
    line[at] = '\f';
  }
  line.replace(700001, 200000, std::string(200000, ' '));  // a part blank far beyond its start
  line[1000000] = '\f';
  line[1000001] = 'z';
  const std::string texts[] = {
      line, "before\r\n" + line + "\r\nafter", line + std::string(5000, ' '),
      // Carried text whose start is blank well past what is kept: it is still
      // carried and takes the next page's first line.
      "x\f" + std::string(6000, ' ') + "end\r\nnext"};
  for (const auto& text : texts) {
    for (int margin : {0, 20, 255, 5000}) {
      for (bool form_feeds : {true, false}) {
        EXPECT_EQ(compare_with_reference(make_settings(64, margin, form_feeds), text, 0, 4096), "")
            << "margin " << margin << ", form feeds " << form_feeds << ", text of " << text.size();
      }
    }
  }
}

}  // namespace
