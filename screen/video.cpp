/*
 * Keeps the video segment, retrace port and adapter code in six bytes of the calling program's
 * memory, fills them by probing the BIOS and status ports, and uses them to address pages and
 * guard each video memory access. open_page starts detection on first use by finding a zero
 * segment, then builds a PageView from the BIOS mode query and the regen length in the BIOS data
 * area. Every cell access goes through begin_access and end_access, which wait for a retrace with
 * interrupts off only when a retrace port was recorded; detect records one just on its CGA path.
 */
#include "screen/video.h"

#include "pc/layout.h"
#include "pc/regs.h"

namespace screen {

namespace bda = pc::layout::bda;

namespace {

constexpr uint8_t kMonoCrtPortLow = 0xB4;  // CRT controller at 3B4h
constexpr uint16_t kColourStatusPort = 0x3DA;
constexpr uint16_t kMonoStatusPort = 0x3BA;
constexpr uint8_t kRetraceBit = 0x01;
constexpr uint8_t kHerculesSyncBit = 0x80;
constexpr int kHerculesProbeReads = 32768;

// Display combination codes of INT 10h function 1Ah.
constexpr uint8_t kDccVgaMono = 0x07;
constexpr uint8_t kDccVgaColour = 0x08;
constexpr uint8_t kDccMcgaMono = 0x0B;

pc::FarPtr bda_ptr(uint16_t off) { return pc::FarPtr(pc::layout::kBiosDataSeg, off); }

}  // namespace

// Reads the three words at fixed offsets from state_, so the state lives in program memory between
// calls and needs no C++ member of its own.
VideoState Video::load_state() const {
  VideoState s;
  s.segment = m_.mem.read16(state_ + VideoState::kSegmentOffset);
  s.retrace_port = m_.mem.read16(state_ + VideoState::kRetracePortOffset);
  s.adapter = m_.mem.read16(state_ + VideoState::kAdapterOffset);
  return s;
}

void Video::store_state(const VideoState& s) {
  m_.mem.write16(state_ + VideoState::kSegmentOffset, s.segment);
  m_.mem.write16(state_ + VideoState::kRetracePortOffset, s.retrace_port);
  m_.mem.write16(state_ + VideoState::kAdapterOffset, s.adapter);
}

int Video::detect_adapter() {
  VideoState s = load_state();
  // A nonzero segment is taken as proof that detection has run, and the kept adapter word is
  // returned without probing.
  if (s.segment != 0) return s.adapter;
  s.adapter = uint16_t(detect(s));
  store_state(s);
  return s.adapter;
}

// Reads the monochrome status port up to kHerculesProbeReads times and reports whether bit 7 ever
// differs from its first reading; a bit that never moves leads on to the VGA and EGA probes.
bool Video::hercules_sync_moves() {
  const uint8_t first = status_in(kMonoStatusPort) & kHerculesSyncBit;
  for (int i = 0; i < kHerculesProbeReads; ++i) {
    if ((status_in(kMonoStatusPort) & kHerculesSyncBit) != first) return true;
  }
  return false;
}

int Video::detect(VideoState& s) {
  // mono_port picks the monochrome segment and later turns a VGA answer into kVgaMono even when BL
  // reports a colour display.
  const bool mono_port = m_.mem.read8(bda_ptr(bda::kCrtPort)) == kMonoCrtPortLow;
  s.segment = pc::layout::kColourVideoSeg;
  s.retrace_port = 0;
  if (mono_port) {
    s.segment = pc::layout::kMonoVideoSeg;
    if (hercules_sync_moves()) return kHercules;
  }

  // VGA and MCGA answer "read display combination".
  pc::Regs r;
  r.ax = 0x1A00;
  m_.interrupt(0x10, r);
  // AL comes back as 1Ah only where function 1Ah is answered; a display code other than 07h or
  // 08h, such as MCGA's, falls through to the EGA check and is sorted out by the second 1Ah call
  // below.
  if (r.al() == 0x1A) {
    if (r.bl() == kDccVgaMono) return mono_port ? kVgaMono : kVgaMonoAtColour;
    if (r.bl() == kDccVgaColour) return mono_port ? kVgaMono : kVgaColour;
  }

  // An EGA BIOS changes BL when asked for its information.
  r = pc::Regs{};
  r.set_ah(0x12);
  r.set_bl(0x10);
  m_.interrupt(0x10, r);
  // BL still 10h means no EGA answered; otherwise BH 0 means colour, and CL bits 1 and 2 both set
  // with colour gives kEgaSwitches, while both set on a mono EGA matches neither return and goes
  // on.
  if (r.bl() != 0x10) {
    const bool switches_1_2 = (r.cl() & 0x06) == 0x06;
    const bool colour = r.bh() == 0;
    if (switches_1_2 && colour) return kEgaSwitches;
    if (!switches_1_2) return colour ? kEgaColour : kEgaMono;
  }

  if (mono_port) return kMda;

  // Only a CGA leaves function 1Ah unanswered here; it alone needs the
  // retrace wait.
  r = pc::Regs{};
  r.ax = 0x1A00;
  m_.interrupt(0x10, r);
  // The port is set before the test and cleared again for MCGA, so only the kCga return keeps the
  // colour status port.
  s.retrace_port = kColourStatusPort;
  if (r.al() == 0) return kCga;
  s.retrace_port = 0;
  return r.bl() == kDccMcgaMono ? kMcgaMono : kMcgaColour;
}

int Video::columns() const { return m_.mem.read16(bda_ptr(bda::kColumns)); }
int Video::rows() const { return m_.mem.read8(bda_ptr(bda::kRowsMinus1)) + 1; }

PageView Video::open_page(int page) {
  if (load_state().segment == 0) detect_adapter();
  const VideoState s = load_state();

  pc::Regs r;
  r.set_ah(0x0F);
  m_.interrupt(0x10, r);
  // Row length comes from the columns function 0Fh reports in AH, not from the BIOS data area word
  // that columns() reads.
  const int columns = r.ah();
  // A page whose low byte is FFh takes the active page from BH; otherwise the low byte is the
  // number, so page 0x102 means page 2.
  const int number = (page & 0xFF) == 0xFF ? r.bh() : (page & 0xFF);
  // The regen length in bytes divided by 16 gives paragraphs; with a length of 4096 each page
  // starts 256 paragraphs after the one before.
  const uint16_t paragraphs_per_page = uint16_t(m_.mem.read16(bda_ptr(bda::kRegenLength)) / 16);

  PageView v;
  v.segment = uint16_t(s.segment + number * paragraphs_per_page);
  v.row_bytes = uint16_t(columns * 2);
  v.retrace_port = s.retrace_port;
  return v;
}

// The first loop lets a retrace already under way pass; interrupts go off before waiting for the
// next so nothing delays the access past it. end_access turns them back on only for the same
// nonzero port, so the two calls must be paired with the same view.
void Video::begin_access(uint16_t port) {
  if (port == 0) return;
  // Let a retrace in progress pass, then catch the start of the next one so
  // the access has the whole of it.
  while (status_in(port) & kRetraceBit) {
  }
  m_.cli();
  while (!(status_in(port) & kRetraceBit)) {
  }
}

void Video::end_access(uint16_t port) {
  if (port != 0) m_.sti();
}

void Video::write_cell(const PageView& v, pc::FarPtr at, uint8_t ch, uint8_t attr) {
  begin_access(v.retrace_port);
  m_.mem.write16(at, uint16_t(attr << 8 | ch));
  end_access(v.retrace_port);
}

void Video::write_char(const PageView& v, pc::FarPtr at, uint8_t ch) {
  begin_access(v.retrace_port);
  m_.mem.write8(at, ch);
  end_access(v.retrace_port);
}

void Video::write_attr(const PageView& v, pc::FarPtr at, uint8_t attr) {
  begin_access(v.retrace_port);
  m_.mem.write8(at + 1, attr);
  end_access(v.retrace_port);
}

uint16_t Video::read_cell(const PageView& v, pc::FarPtr at) {
  begin_access(v.retrace_port);
  const uint16_t cell = m_.mem.read16(at);
  end_access(v.retrace_port);
  return cell;
}

uint8_t Video::read_char(const PageView& v, pc::FarPtr at) {
  begin_access(v.retrace_port);
  const uint8_t ch = m_.mem.read8(at);
  end_access(v.retrace_port);
  return ch;
}

void Video::move_cell(const PageView& v, pc::FarPtr from, pc::FarPtr to) {
  begin_access(v.retrace_port);
  m_.mem.write16(to, m_.mem.read16(from));
  end_access(v.retrace_port);
}

}  // namespace screen
