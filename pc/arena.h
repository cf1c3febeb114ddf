#pragma once
// The DOS memory arena chain: 'M'/'Z' memory control blocks, each followed
// by its block. One walker serves DOS itself and every program that reads
// the chain (resident copies looking for each other, swapping).
#include <cstdint>
#include <functional>

#include "pc/memory.h"

namespace pc::arena {

struct Block {
  uint16_t header = 0;  // segment of the memory control block
  uint8_t type = 0;
  uint16_t owner = 0;   // PSP segment, 0 = free
  uint16_t size = 0;    // paragraphs, header not counted
  uint16_t seg() const { return uint16_t(header + 1); }
  uint16_t next() const { return uint16_t(header + 1 + size); }
  bool last() const;
  // Whether the linear address lies in the block (header excluded).
  bool holds(uint32_t linear) const;
};

Block read(const Memory& mem, uint16_t header);
void write(Memory& mem, const Block& b);
bool valid_type(uint8_t type);

enum class Walk { end, stopped, broken };

// Visits every block from the one at `first` to the last; visit returns
// false to stop. A visit may change the block it is given (size, type): the
// walk goes on from the block as changed. A chain that leaves the arena
// ('M'/'Z' missing) or loops ends the walk as broken.
Walk walk(const Memory& mem, uint16_t first, const std::function<bool(Block&)>& visit);

// The block that holds the address, or a block with header 0 when none.
Block containing(const Memory& mem, uint16_t first, uint32_t linear);

}  // namespace pc::arena
