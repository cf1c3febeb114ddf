// DOS memory arena and programs: allocate, free, resize, EXEC, terminate,
// terminate and stay resident.
#include <algorithm>
#include <cassert>
#include <cctype>

#include "pc/arena.h"
#include "pc/dos.h"
#include "pc/layout.h"
#include "pc/machine.h"

namespace pc {

namespace mcb = layout::mcb;
namespace psp = layout::psp;

using arena::Block;
using arena::valid_type;

std::string Dos::program_name(std::string_view path) {
  size_t cut = path.find_last_of("\\/:");
  std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::toupper(uint8_t(c))); });
  return name;
}

namespace {

// Free neighbours are joined lazily, whenever a walk passes them.
void merge_free(Memory& mem, Block& b) {
  while (b.owner == 0 && b.type == mcb::kMiddle) {
    Block n = arena::read(mem, b.next());
    if (!valid_type(n.type) || n.owner != 0) break;
    b.size = uint16_t(b.size + 1 + n.size);
    b.type = n.type;
    arena::write(mem, b);
  }
}
}  // namespace

bool Dos::arena_ok() const {
  return arena::walk(m_.mem, layout::kFirstMcbSeg, [](Block&) { return true; }) == arena::Walk::end;
}

uint16_t Dos::allocate(uint16_t paragraphs, uint16_t& seg, uint16_t& largest) {
  largest = 0;
  bool found = false;
  arena::Walk w = arena::walk(m_.mem, layout::kFirstMcbSeg, [&](Block& b) {
    merge_free(m_.mem, b);
    if (b.owner != 0) return true;
    if (b.size < paragraphs) {
      largest = std::max(largest, b.size);
      return true;
    }
    if (b.size > paragraphs) {
      Block rest{uint16_t(b.header + 1 + paragraphs), b.type, 0, uint16_t(b.size - paragraphs - 1)};
      arena::write(m_.mem, rest);
      b.type = mcb::kMiddle;
      b.size = paragraphs;
    }
    b.owner = psp_ != 0 ? psp_ : 0x0008;  // 8 = DOS itself
    arena::write(m_.mem, b);
    seg = b.seg();
    found = true;
    return false;
  });
  if (found) return 0;
  return w == arena::Walk::broken ? doserr::kArenaTrashed : doserr::kNoMemory;
}

uint16_t Dos::release(uint16_t seg) {
  Block b = arena::read(m_.mem, uint16_t(seg - 1));
  if (!valid_type(b.type)) return doserr::kBadBlock;
  b.owner = 0;
  arena::write(m_.mem, b);
  // Freeing a resident program's PSP block removes the program: its
  // routines die, and its object once it can no longer be running.
  auto it = resident_.find(seg);
  if (it != resident_.end()) {
    m_.release_routines_of(seg);
    m_.drop_transfer_area(seg);
    retired_.push_back(std::move(it->second));
    resident_.erase(it);
  }
  return 0;
}

uint16_t Dos::resize(uint16_t seg, uint16_t paragraphs, uint16_t& largest) {
  Block b = arena::read(m_.mem, uint16_t(seg - 1));
  if (!valid_type(b.type)) return doserr::kBadBlock;
  if (paragraphs > b.size) {
    // Growing takes in a free block that follows directly.
    uint32_t room = b.size;
    Block n{};
    bool next_free = false;
    if (b.type == mcb::kMiddle) {
      n = arena::read(m_.mem, b.next());
      merge_free(m_.mem, n);
      next_free = valid_type(n.type) && n.owner == 0;
      if (next_free) room += 1u + n.size;
    }
    if (paragraphs > room) {
      largest = uint16_t(room);
      return doserr::kNoMemory;
    }
    b.type = n.type;
    b.size = uint16_t(room);
  }
  if (paragraphs < b.size) {
    Block rest{uint16_t(b.header + 1 + paragraphs), b.type, 0, uint16_t(b.size - paragraphs - 1)};
    arena::write(m_.mem, rest);
    b.type = mcb::kMiddle;
    b.size = paragraphs;
  }
  arena::write(m_.mem, b);
  return 0;
}

void Dos::free_owned(uint16_t owner) {
  arena::walk(m_.mem, layout::kFirstMcbSeg, [&](Block& b) {
    if (b.owner == owner) {
      b.owner = 0;
      arena::write(m_.mem, b);
    }
    return true;
  });
}

uint16_t Dos::build_environment(const std::string& program_path) {
  // Inherit the parent's variables when there is a parent; the first
  // program gets the machine's.
  std::vector<std::string> vars;
  if (psp_ != 0) {
    uint16_t penv = m_.mem.read16(FarPtr(psp_, psp::kEnvSeg));
    FarPtr p(penv, 0);
    while (penv != 0 && m_.mem.read8(p) != 0 && p.off < 0x7F00) {
      std::string v = m_.mem.read_asciiz(p, 1024);
      vars.push_back(v);
      p = p + uint16_t(v.size() + 1);
    }
  } else {
    vars = env_;
  }
  size_t bytes = 1;
  for (const auto& v : vars) bytes += v.size() + 1;
  bytes += 2 + program_path.size() + 1;
  uint16_t seg = 0, largest = 0;
  if (allocate(uint16_t((bytes + 15) / 16), seg, largest) != 0) return 0;
  FarPtr p(seg, 0);
  for (const auto& v : vars) {
    m_.mem.write_asciiz(p, v);
    p = p + uint16_t(v.size() + 1);
  }
  m_.mem.write8(p, 0);
  p = p + 1;
  m_.mem.write16(p, 1);
  m_.mem.write_asciiz(p + 2, program_path);
  return seg;
}

void Dos::setup_psp(uint16_t seg, uint16_t parent, uint16_t env, uint16_t end_seg,
                    const std::string& tail) {
  Memory& mem = m_.mem;
  FarPtr p(seg, 0);
  mem.fill(p.linear(), 0, psp::kSize);
  mem.write16(p + psp::kInt20, 0x20CD);
  mem.write16(p + psp::kMemTop, end_seg);
  mem.write_far(p + psp::kTerminateVector, m_.vector(0x22));
  mem.write_far(p + psp::kBreakVector, m_.vector(0x23));
  mem.write_far(p + psp::kCritErrVector, m_.vector(0x24));
  mem.write16(p + psp::kParent, parent);
  for (uint16_t h = 0; h < psp::kHandleCount; ++h) {
    uint8_t idx = 0xFF;
    if (parent != 0) {
      idx = mem.read8(FarPtr(parent, uint16_t(psp::kHandles + h)));
      if (idx < sft_.size() && sft_[idx].used) ++sft_[idx].refs;
      else idx = 0xFF;
    } else if (h < 3) {
      idx = 0;  // standard input, output and error: the console
      ++sft_[0].refs;
    }
    mem.write8(p + uint16_t(psp::kHandles + h), idx);
  }
  mem.write16(p + psp::kEnvSeg, env);
  mem.write16(p + psp::kHandleTableSize, psp::kHandleCount);
  mem.write_far(p + psp::kHandleTablePtr, FarPtr(seg, psp::kHandles));
  std::string t = tail.substr(0, 126);
  mem.write8(p + psp::kTailLength, uint8_t(t.size()));
  mem.write_block(p + psp::kTail, t.data(), t.size());
  mem.write8(p + uint16_t(psp::kTail + t.size()), 0x0D);
}

void Dos::close_all_handles(uint16_t owner) {
  uint16_t saved = psp_;
  psp_ = owner;
  for (uint16_t h = 0; h < psp::kHandleCount; ++h) {
    if (handle_to_sft(h) >= 0) close(h);
  }
  psp_ = saved;
}

int Dos::run_native(Program& prog, const std::string& path, const std::string& tail, uint16_t env) {
  const uint16_t parent = psp_;
  // A tiny program's transfer area begins at its command tail; its block
  // is made large enough to hold all of it.
  uint32_t bytes = psp::kSize + prog.image_bytes();
  if (prog.image_bytes() < Machine::kTransferBytes) bytes = std::max<uint32_t>(bytes, psp::kTailLength + Machine::kTransferBytes);
  uint32_t paragraphs = (bytes + 15) / 16;
  if (paragraphs > 0xFFFF) return -doserr::kNoMemory;
  uint16_t seg = 0, largest = 0;
  uint16_t own_env = env == 0 ? build_environment(path) : 0;
  if (env == 0 && own_env == 0) return -doserr::kNoMemory;
  if (allocate(uint16_t(paragraphs), seg, largest) != 0) {
    if (own_env) release(own_env);
    return -doserr::kNoMemory;
  }
  setup_psp(seg, parent, env != 0 ? env : own_env, uint16_t(seg + paragraphs), tail);
  // The program's blocks belong to its own PSP.
  auto own = [&](uint16_t block) { m_.mem.write16(FarPtr(uint16_t(block - 1), mcb::kOwner), seg); };
  own(seg);
  if (own_env) own(own_env);

  const FarPtr saved_dta = dta_;
  psp_ = seg;
  dta_ = FarPtr(seg, psp::kTailLength);
  // The last bytes of the image, or the tail area of a tiny program.
  const uint32_t image_end = (uint32_t(seg) << 4) + psp::kSize + prog.image_bytes();
  const uint32_t transfer = prog.image_bytes() >= Machine::kTransferBytes ? image_end - Machine::kTransferBytes
                                                                          : (uint32_t(seg) << 4) + psp::kTailLength;
  assert(transfer + Machine::kTransferBytes <= (uint32_t(seg) + paragraphs) << 4);
  m_.set_transfer_area(seg, FarPtr(uint16_t(transfer >> 4), uint16_t(transfer & 0x0F)));

  Process proc{seg, uint16_t(seg + psp::kSize / 16), prog.image_bytes(), tail};
  ProgramEnd end;
  // EXEC hands over with InDOS down, as DOS does, so a resident program can
  // pop up while the child runs.
  FarPtr indos = indos_address();
  uint8_t saved_indos = m_.mem.read8(indos);
  m_.mem.write8(indos, 0);
  // ... and with interrupts enabled, as a program starts on a real PC, even
  // when its parent asked through INT 21h (which entered with them off).
  const bool saved_if = m_.interrupts_enabled();
  m_.sti();
  // The parent's state comes back however the program ended: a fault or an
  // ended machine unwinding through it ends it as a terminated program.
  auto finish = [&](bool resident) {
    if (!saved_if) m_.cli();
    m_.mem.write8(indos, saved_indos);
    FarPtr p(seg, 0);
    m_.set_vector(0x22, m_.mem.read_far(p + psp::kTerminateVector));
    m_.set_vector(0x23, m_.mem.read_far(p + psp::kBreakVector));
    m_.set_vector(0x24, m_.mem.read_far(p + psp::kCritErrVector));
    if (!resident) {
      close_all_handles(seg);
      free_owned(seg);
      // Whatever it left hooked now faults instead of running dead code.
      m_.release_routines_of(seg);
      m_.drop_transfer_area(seg);
    }
    last_psp_ = seg;
    psp_ = parent;
    dta_ = saved_dta;
  };
  try {
    end.code = uint8_t(prog.main(m_, proc));
  } catch (const ProgramEnd& e) {
    end = e;
  } catch (...) {
    finish(false);
    throw;
  }
  finish(end.resident);
  last_exit_ = uint16_t((end.resident ? 0x0300 : 0) | end.code);
  return end.code;
}

uint16_t Dos::exec(std::string_view path, const std::string& tail, uint8_t& exit_code) {
  std::string name = program_name(path);
  auto it = programs_.find(name);
  if (it != programs_.end()) {
    retired_.clear();
    std::unique_ptr<Program> prog = it->second();
    int rc = run_native(*prog, std::string(path), tail, 0);
    if (rc < 0) return uint16_t(-rc);
    exit_code = uint8_t(rc);
    if (last_exit_ & 0x0300) resident_[last_psp_] = std::move(prog);
    return 0;
  }
  if (host_exec_) {
    int rc = host_exec_(std::string(path), tail);
    if (rc < 0) return doserr::kFileNotFound;
    exit_code = uint8_t(rc);
    last_exit_ = exit_code;
    return 0;
  }
  return doserr::kFileNotFound;
}

int Dos::run(const std::string& name, const std::string& tail, uint16_t* error) {
  uint8_t code = 0;
  uint16_t err = exec(name, tail, code);
  if (error) *error = err;
  return err ? -1 : code;
}

void Dos::terminate(uint8_t code) { throw ProgramEnd{code, false}; }

void Dos::stay_resident(uint8_t code, uint16_t paragraphs) {
  uint16_t largest = 0;
  resize(psp_, paragraphs < 6 ? 6 : paragraphs, largest);
  throw ProgramEnd{code, true};
}

void Dos::int21_process(Regs& r) {
  uint16_t err = 0;
  switch (r.ah()) {
    case 0x00:  // terminate
      terminate(0);
    case 0x31:  // terminate and stay resident, DX paragraphs kept
      stay_resident(r.al(), r.dx);
    case 0x4C:  // terminate with exit code
      terminate(r.al());
    case 0x48: {  // allocate BX paragraphs
      uint16_t seg = 0, largest = 0;
      err = allocate(r.bx, seg, largest);
      if (!err) r.ax = seg;
      else r.bx = largest;
      break;
    }
    case 0x49:  // free the block at ES
      err = release(r.es);
      break;
    case 0x4A: {  // resize the block at ES to BX paragraphs
      uint16_t largest = 0;
      err = resize(r.es, r.bx, largest);
      if (err) r.bx = largest;
      break;
    }
    case 0x4B: {  // EXEC: DS:DX program, ES:BX parameter block
      if (r.al() != 0x00) {
        err = doserr::kInvalidFunction;
        break;
      }
      std::string path = m_.mem.read_asciiz(FarPtr(r.ds, r.dx), 127);
      FarPtr block(r.es, r.bx);
      FarPtr tail_ptr = m_.mem.read_far(block + 2);
      uint8_t len = m_.mem.read8(tail_ptr);
      std::string tail(len, ' ');
      m_.mem.read_block(tail_ptr + 1, tail.data(), len);
      uint8_t code = 0;
      err = exec(path, tail, code);
      break;
    }
    case 0x4D:  // exit code of the last child
      r.ax = last_exit_;
      break;
    default:
      err = doserr::kInvalidFunction;
      break;
  }
  r.set_carry(err != 0);
  if (err) r.ax = err;
}

}  // namespace pc
