// Adapter detection, the video state kept in simulated memory, retrace
// waiting and the addressing of pages.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/layout.h"
#include "snapshot.h"

namespace {

using screen_test::kBuffer;
using screen_test::kColourSeg;
using screen_test::kState;
namespace bda = pc::layout::bda;

// Counts the status port reads, and the retrace windows: reads with
// interrupts off that found a retrace starting, after which one video
// memory access follows.
class WatchedScreen : public screen::Screen {
 public:
  using Screen::Screen;
  int reads = 0;
  int windows = 0;
  std::vector<uint16_t> ports;

 protected:
  uint8_t status_in(uint16_t port) override {
    const uint8_t v = Screen::status_in(port);
    ++reads;
    ports.push_back(port);
    if (!m_.interrupts_enabled() && (v & 1)) ++windows;
    return v;
  }
};

const char* adapter_name(pc::Adapter a) {
  static const char* const names[] = {"mda",       "hercules", "cga",  "ega_mono",
                                      "ega",       "vga_mono", "vga",  "mcga_mono",
                                      "mcga",      "ega_switches", "vga_mono_at_colour"};
  return names[int(a)];
}

struct AdapterCase {
  pc::Adapter adapter;
  int code;
  uint16_t segment;
  uint16_t retrace_port;
  uint8_t crt_port_low = 0;  // 0: as the machine's BIOS sets it
};

const AdapterCase kAdapters[] = {
    {pc::Adapter::mda, 1, 0xB000, 0},
    {pc::Adapter::hercules, 2, 0xB000, 0},
    {pc::Adapter::cga, 3, 0xB800, 0x3DA},
    {pc::Adapter::ega_mono, 4, 0xB000, 0},
    {pc::Adapter::ega, 5, 0xB800, 0},
    {pc::Adapter::vga_mono, 6, 0xB000, 0},
    {pc::Adapter::vga, 7, 0xB800, 0},
    {pc::Adapter::mcga_mono, 8, 0xB800, 0},
    {pc::Adapter::mcga, 9, 0xB800, 0},
    {pc::Adapter::ega_switches, 10, 0xB800, 0},
    {pc::Adapter::vga_mono_at_colour, 11, 0xB800, 0},
    // A VGA reporting a colour display while its CRT controller sits at
    // the monochrome port counts as monochrome.
    {pc::Adapter::vga, 6, 0xB000, 0, 0xB4},
};

TEST(DetectAdapter, EachMachineSettingGivesItsCodeAndVideoState) {
  for (const AdapterCase& c : kAdapters) {
    SCOPED_TRACE(std::string(adapter_name(c.adapter)) + " code " + std::to_string(c.code));
    pc::Machine m(pc::MachineConfig{.adapter = c.adapter});
    if (c.crt_port_low != 0)
      m.mem.write8(pc::FarPtr(pc::layout::kBiosDataSeg, bda::kCrtPort), c.crt_port_low);
    WatchedScreen s(m, kState);
    EXPECT_EQ(s.detect_adapter(), c.code);
    const screen::VideoState st = s.load_state();
    EXPECT_EQ(st.segment, c.segment);
    EXPECT_EQ(st.retrace_port, c.retrace_port);
    EXPECT_EQ(st.adapter, c.code);
    // Only a monochrome CRT port makes it probe for a Hercules card.
    for (uint16_t port : s.ports) EXPECT_EQ(port, 0x3BA);
    EXPECT_EQ(s.ports.empty(), c.segment != 0xB000);

    // Detection runs once: the kept code comes back without probing.
    s.reads = 0;
    EXPECT_EQ(s.detect_adapter(), c.code);
    EXPECT_EQ(s.reads, 0);
  }
}

TEST(VideoState, IsTakenFromTheProgramsMemory) {
  // A state another copy of the program set up (say, before the last
  // pop-up) is used as it stands: no detection, its segment and port.
  pc::Machine m(pc::MachineConfig{.adapter = pc::Adapter::vga});
  m.mem.write16(kState, 0xB000);
  m.mem.write16(kState + 2, 0x3DA);
  m.mem.write16(kState + 4, 1);
  WatchedScreen s(m, kState);
  s.fill_rect(1, 1, 1, 1, 0x1F);
  EXPECT_EQ(m.mem.read16(pc::FarPtr(0xB000, 0)), 0x1F20);
  EXPECT_EQ(m.mem.read16(pc::FarPtr(0xB800, 0)), 0x0720);
  EXPECT_EQ(s.windows, 1);
  EXPECT_EQ(s.detect_adapter(), 1);
}

TEST(VideoState, FirstVideoAccessDetectsAndStoresIt) {
  pc::Machine m(pc::MachineConfig{.adapter = pc::Adapter::cga});
  screen::Screen s(m, kState);
  s.paint_rect(1, 1, 1, 1, 0x70);
  const uint8_t expected[screen::Screen::kStateBytes] = {0x00, 0xB8, 0xDA, 0x03, 0x03, 0x00};
  for (int i = 0; i < screen::Screen::kStateBytes; ++i)
    EXPECT_EQ(m.mem.read8(kState + uint16_t(i)), expected[i]) << "state byte " << i;
}

// Every operation that touches video memory, on a small area, with the
// number of single accesses it makes.
struct Operation {
  const char* name;
  std::function<void(screen::Screen&)> run;
  int accesses;
};

const std::vector<Operation>& operations() {
  static const std::vector<Operation> ops = {
      {"draw_frame 3x4", [](screen::Screen& s) { s.draw_frame(2, 2, 4, 5, 1, 0x1F); }, 10},
      {"draw_frame keep", [](screen::Screen& s) { s.draw_frame(2, 2, 4, 5, 2, 255); }, 10},
      {"fill_rect 2x3", [](screen::Screen& s) { s.fill_rect(2, 2, 3, 4, 0x1F); }, 6},
      {"fill_rect keep", [](screen::Screen& s) { s.fill_rect(2, 2, 3, 4, 255); }, 6},
      {"paint_rect 2x3", [](screen::Screen& s) { s.paint_rect(2, 2, 3, 4, 0x70); }, 6},
      {"print_at_cursor", [](screen::Screen& s) { s.print_at_cursor("abcd", 0x1F); }, 4},
      {"save_rect 2x3", [](screen::Screen& s) { s.save_rect(2, 2, 3, 4, kBuffer); }, 6},
      {"restore_rect 2x3", [](screen::Screen& s) { s.restore_rect(2, 2, 3, 4, kBuffer); }, 6},
      {"restore_rect_stride 2x3",
       [](screen::Screen& s) { s.restore_rect_stride(2, 2, 3, 4, 80, kBuffer); }, 6},
      // Two rows moved, one row blanked.
      {"scroll_rect_up 3x2 by 1", [](screen::Screen& s) { s.scroll_rect_up(2, 2, 4, 3, 1); }, 6},
      {"scroll_rect_down 3x2 by 2",
       [](screen::Screen& s) { s.scroll_rect_down(2, 2, 4, 3, 2); }, 6},
      {"read_screen_text",
       [](screen::Screen& s) {
         std::string t(5, ' ');
         s.read_screen_text(1, 1, t);
       },
       5},
  };
  return ops;
}

TEST(RetraceWait, OnCgaEveryAccessHasItsOwnRetraceWindow) {
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    pc::Machine m(pc::MachineConfig{.adapter = pc::Adapter::cga});
    WatchedScreen s(m, kState);
    s.detect_adapter();
    op.run(s);
    EXPECT_EQ(s.windows, op.accesses);
    for (uint16_t port : s.ports) EXPECT_EQ(port, 0x3DA);
    EXPECT_TRUE(m.interrupts_enabled());
  }
}

TEST(RetraceWait, NoOtherAdapterWaits) {
  for (const AdapterCase& c : kAdapters) {
    if (c.adapter == pc::Adapter::cga || c.crt_port_low != 0) continue;
    for (const Operation& op : operations()) {
      SCOPED_TRACE(std::string(adapter_name(c.adapter)) + " " + op.name);
      pc::Machine m(pc::MachineConfig{.adapter = c.adapter});
      WatchedScreen s(m, kState);
      s.detect_adapter();
      s.reads = 0;
      op.run(s);
      EXPECT_EQ(s.reads, 0);
    }
  }
}

// A status port that plays back a script of bit-0 values and notes, at
// each read, whether interrupts were enabled and what the target cell held.
class ScriptedScreen : public screen::Screen {
 public:
  using Screen::Screen;
  std::deque<uint8_t> script;
  std::string log;  // per read: 'E'/'D' interrupts enabled/disabled, then the cell's char

 protected:
  uint8_t status_in(uint16_t) override {
    const uint8_t v = script.empty() ? 1 : script.front();
    if (!script.empty()) script.pop_front();
    log += m_.interrupts_enabled() ? 'E' : 'D';
    log += char(m_.mem.read8(pc::FarPtr(kColourSeg, 0)));
    return v;
  }
};

TEST(RetraceWait, WaitsOutARetraceThenCatchesTheNextWithInterruptsOff) {
  pc::Machine m(pc::MachineConfig{.adapter = pc::Adapter::cga});
  ScriptedScreen s(m, kState);
  s.detect_adapter();
  m.mem.write8(pc::FarPtr(kColourSeg, 0), 'o');
  // In a retrace for two reads, out of it for two, then a new one begins.
  s.script = {1, 1, 0, 0, 0, 1};
  s.fill_rect(1, 1, 1, 1, 0x1F);
  EXPECT_EQ(s.log, "EoEoEoDoDoDo");
  EXPECT_EQ(m.mem.read16(pc::FarPtr(kColourSeg, 0)), 0x1F20);
  EXPECT_TRUE(m.interrupts_enabled());
  EXPECT_TRUE(s.script.empty());
}

// Page arithmetic: the page's segment is the video segment plus the page
// number times the regen length in paragraphs, all read at the call.
struct PageCase {
  const char* name;
  pc::Adapter adapter;
  int active_page;
  uint16_t regen_length;
  int columns;
  int page;  // argument
  uint16_t segment;
};

TEST(PageAddressing, SegmentFromPageAndRegenLengthOffsetFromColumns) {
  const PageCase cases[] = {
      {"page 1 of 80 columns", pc::Adapter::vga, 0, 0x1000, 80, 1, 0xB900},
      {"active page 2", pc::Adapter::vga, 2, 0x1000, 80, -1, 0xBA00},
      {"explicit page 0 while 2 is active", pc::Adapter::vga, 2, 0x1000, 80, 0, 0xB800},
      {"only the low byte of the page counts", pc::Adapter::vga, 0, 0x1000, 80, 0x101, 0xB900},
      {"a page of 255 is the active page", pc::Adapter::vga, 3, 0x1000, 80, 255, 0xBB00},
      {"mono page 0", pc::Adapter::mda, 0, 0x1000, 80, -1, 0xB000},
      {"mono page 1 still uses the regen length", pc::Adapter::mda, 0, 0x1000, 80, 1, 0xB100},
      {"40 columns, page 3", pc::Adapter::cga, 0, 0x0800, 40, 3, 0xB980},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine m(pc::MachineConfig{.adapter = c.adapter});
    screen::Screen s(m, kState);
    m.bios().select_page(c.active_page);
    m.mem.write16(pc::FarPtr(pc::layout::kBiosDataSeg, bda::kRegenLength), c.regen_length);
    m.mem.write16(pc::FarPtr(pc::layout::kBiosDataSeg, bda::kColumns), uint16_t(c.columns));
    const uint32_t video = uint32_t(c.adapter == pc::Adapter::mda ? 0xB000 : 0xB800) << 4;
    std::vector<uint8_t> before(0x8000);
    m.mem.read_block(video, before.data(), before.size());
    s.fill_rect(3, 2, 3, 2, 0x1F, c.page);
    const pc::FarPtr expected(c.segment, uint16_t((3 - 1) * c.columns * 2 + (2 - 1) * 2));
    EXPECT_EQ(m.mem.read16(expected), 0x1F20) << "at " << expected.str();
    // Nothing else of the first eight 4 KiB pages changed.
    std::vector<uint8_t> after(0x8000);
    m.mem.read_block(video, after.data(), after.size());
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 1);
  }
}

TEST(PageAddressing, OperationsWithoutAPageUseTheActivePage) {
  const Operation ops[] = {
      {"paint_rect", [](screen::Screen& s) { s.paint_rect(3, 2, 3, 2, 0x1F); }, 0},
      {"print_at_cursor", [](screen::Screen& s) { s.print_at_cursor("\x20", 0x1F); }, 0},
      {"restore_rect_stride",
       [](screen::Screen& s) { s.restore_rect_stride(3, 2, 3, 2, 1, kBuffer); }, 0},
      {"restore_rect", [](screen::Screen& s) { s.restore_rect(3, 2, 3, 2, kBuffer); }, 0},
  };
  for (const Operation& op : ops) {
    SCOPED_TRACE(op.name);
    pc::Machine m;
    screen::Screen s(m, kState);
    m.mem.write16(kBuffer, 0x1F20);
    m.bios().select_page(1);
    m.bios().set_cursor(1, 2, 1);
    op.run(s);
    EXPECT_EQ(m.mem.read16(pc::FarPtr(0xB900, 2 * 160 + 2)), 0x1F20);
    EXPECT_EQ(m.mem.read16(pc::FarPtr(0xB800, 2 * 160 + 2)), 0x0720);
  }
}

}  // namespace
