// The HTML export as a browser shows it: headless Chromium loads a copy of
// the page with a test script added (the export itself has none), which
// writes the computed colours and the text into the page; --dump-dom reads
// them back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "temp_dir.h"
#include "tmux_session.h"

namespace {

using e2e::shell;

// Returns the first line that "command -v" prints for the first of these names found, or an empty
// string, on which the test is skipped.
std::string chromium() {
  for (const char* name : {"chromium", "chromium-headless-shell", "chromium-browser"}) {
    const std::string path = shell(std::string("command -v ") + name + " 2>/dev/null");
    if (!path.empty()) return path.substr(0, path.find('\n'));
  }
  return std::string();
}

// Appended after the export's closing html tag. The script records every span in pre with its text
// and computed colours, the pre's own colours and font, the counts of page sections and page
// links, and whether the body text holds the decoded line. It writes all of this into a new pre so
// that --dump-dom prints it.
const char kProbe[] = R"(<script>
const out = [];
for (const s of document.querySelectorAll("pre span")) {
  const c = getComputedStyle(s);
  out.push("RUN|" + s.textContent + "|" + c.color + "|" + c.backgroundColor);
}
const pre = getComputedStyle(document.querySelector("pre"));
out.push("PRE|" + pre.color + "|" + pre.backgroundColor + "|" + pre.fontFamily);
out.push("PAGES|" + document.querySelectorAll("section[id^=page-]").length + "|" +
         document.querySelectorAll("nav a[href^='#page-']").length);
out.push("TEXT|" + document.body.innerText.includes("Plain bright on blue, \u2502 \u263A & <tag>"));
const r = document.createElement("pre");
r.id = "probe";
r.textContent = "\n" + out.join("\n") + "\n";
document.body.appendChild(r);
</script>
)";

TEST(HtmlExport, ChromiumShowsTheTextAndThePcColours) {
  const std::string browser = chromium();
  if (browser.empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh installs it)";
  TempDir dir;
  dir.write("cap.txt",
            "Plain ~E1bright~$$ on blue, \xB3 \x01 & <tag>\r\n~FCwhite on bright red~$$\r\n\fPage two\r\n");
  const std::string html = shell(std::string(QM_BIN_DIR) + "/qmvue --html " + dir.path() + "/cap.txt");
  ASSERT_NE(html.find("</html>"), std::string::npos) << html;
  dir.write("probe.html", html + kProbe);

  const auto start = std::chrono::steady_clock::now();
  // A profile inside the temporary directory keeps the run apart from any user profile. --dump-dom
  // prints the DOM after the probe script has run.
  const std::string dom = shell(
      browser + " --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                " --disable-component-update --disable-sync --user-data-dir=" + dir.path() + "/profile" +
      " --dump-dom file://" + dir.path() + "/probe.html 2>/dev/null");
  // The browser's run time is kept as a test property and printed, so slow runs show in the
  // report.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("chromium_seconds", std::to_string(seconds));
  std::printf("chromium took %.2f s\n", seconds);

  for (const char* want : {
           "RUN|bright|rgb(255, 255, 85)|rgb(0, 0, 170)",
           "RUN|white on bright red|rgb(255, 255, 255)|rgb(255, 85, 85)",
           "PRE|rgb(170, 170, 170)|rgb(0, 0, 170)|",
           "PAGES|2|2",
           "TEXT|true",
       })
    EXPECT_NE(dom.find(want), std::string::npos) << want << "\n" << dom;
  // Only "monospace" is required somewhere in the DOM, since the PRE line checks the font family
  // only up to its start.
  EXPECT_NE(dom.find("monospace"), std::string::npos) << dom;
}

TEST(HtmlExport, DocumentProgramsAndTextsExportTheirPages) {
  TempDir dir;
  const std::string bin = QM_BIN_DIR;
  // A document program exports itself.
  const std::string manual = shell(bin + "/MANUAL.EXE --html; echo rc=$?");
  EXPECT_NE(manual.find("<section id=\"page-1\">"), std::string::npos);
  EXPECT_NE(manual.find("rc=0"), std::string::npos);
  struct Case {
    const char* args;
    const char* want;
  };
  dir.write("story.txt", "Hello ~E1there~$$\n\fTwo\n");
  dir.write("picture.bin", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
  // The cases cover plain text, ANSI colour codes for ~E1 (93;44), page headers when output is
  // piped, a file with a PNG signature refused with status 1, two conflicting formats, a misspelt
  // option, a missing file, "./--htm" taken as a file name rather than an option, and a full
  // output device giving status 2.
  const Case cases[] = {
      {"--text story.txt", "Hello there\n"},
      {"--ansi story.txt", "\x1b[37;44mHello \x1b[93;44mthere\x1b[0m\n"},
      {"story.txt | cat", "- page 2 of 2\nTwo\n"},
      {"story.txt /CHECK", "story.txt: a text of 2 pages; no faults found."},
      {"picture.bin 2>&1", "qmvue: picture.bin: not a document program or a text\nrc=1"},
      {"--html --ansi story.txt 2>&1", "usage: qmvue"},
      {"--htm story.txt 2>&1", "qmvue: unknown option --htm\nusage: qmvue"},
      {"2>&1", "qmvue: no file to show\nusage: qmvue"},
      {"--html 2>&1 </dev/null", "qmvue: no file to show\nusage: qmvue"},
      {"./--htm 2>&1", "qmvue: ./--htm: No such file or directory\nrc=2"},
      {"--html story.txt 2>&1 >/dev/full", "qmvue: standard output: No space left on device\nrc=2"},
  };
  for (const Case& c : cases) {
    // Each case runs in dir with "rc=$?" appended, so the exit status can be matched within the
    // same output.
    const std::string out = shell("cd " + dir.path() + " && " + bin + "/qmvue " + c.args + "; echo rc=$?");
    EXPECT_NE(out.find(c.want), std::string::npos) << c.args << "\n" << out;
  }
}

}  // namespace
