/*
 * Reads and writes memory control blocks and follows their chain: a header segment holds type,
 * owner and size, its block starts one paragraph later, and the next header follows the block.
 * walk reads each header, checks its type, hands it to the visitor, then steps on; containing uses
 * walk to find the block covering an address.
 */
#include "pc/arena.h"

#include "pc/layout.h"

namespace pc::arena {

namespace mcb = layout::mcb;

bool Block::last() const { return type == mcb::kLast; }

bool Block::holds(uint32_t linear) const {
  const uint32_t start = uint32_t(seg()) << 4;
  // Example: header 1000h, size 20h gives start 10010h and end 10210h, exclusive.
  return linear >= start && linear < start + (uint32_t(size) << 4);
}

Block read(const Memory& mem, uint16_t header) {
  FarPtr p(header, 0);
  return Block{header, mem.read8(p + mcb::kType), mem.read16(p + mcb::kOwner), mem.read16(p + mcb::kSize)};
}

void write(Memory& mem, const Block& b) {
  FarPtr p(b.header, 0);
  mem.write8(p + mcb::kType, b.type);
  mem.write16(p + mcb::kOwner, b.owner);
  mem.write16(p + mcb::kSize, b.size);
}

bool valid_type(uint8_t type) { return type == mcb::kMiddle || type == mcb::kLast; }

Walk walk(const Memory& mem, uint16_t first, const std::function<bool(Block&)>& visit) {
  uint16_t h = first;
  // Each block takes at least one paragraph, so a chain longer than the
  // address space has looped.
  for (uint32_t guard = 0; guard < 0x10000; ++guard) {
    Block b = read(mem, h);
    if (!valid_type(b.type)) return Walk::broken;
    if (!visit(b)) return Walk::stopped;
    if (b.last()) return Walk::end;
    // Taken from the block as the visitor left it, and computed in 32 bits so a step past FFFFh is
    // caught as broken.
    const uint32_t next = uint32_t(b.header) + 1 + b.size;
    if (next > 0xFFFF) return Walk::broken;
    h = uint16_t(next);
  }
  return Walk::broken;
}

Block containing(const Memory& mem, uint16_t first, uint32_t linear) {
  // Left at header 0 if no block holds the address or the chain breaks first.
  Block found;
  walk(mem, first, [&](Block& b) {
    if (!b.holds(linear)) return true;
    found = b;
    return false;
  });
  return found;
}

}  // namespace pc::arena
