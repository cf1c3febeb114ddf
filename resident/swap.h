#pragma once
// Swapping a resident utility to expanded memory or a swap file: the block
// table, the swap image, the exchange pass through the 1,024-byte buffer,
// the vector exchange and the swap wrapper around each pop-up. Like Kernel,
// a Swap is a view of one copy's kernel data and holds nothing itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "resident/kernel_layout.h"

namespace resident {

class Swap {
 public:
  Swap(pc::Machine& m, uint16_t data_seg) : m_(m), d_{m.mem, data_seg} {}

  // Image layout: the swap file's name, the interrupted program's vectors,
  // then the blocks.
  static constexpr uint32_t kVectorsAt = 256;
  static constexpr uint32_t kBlocksAt = 1280;
  static constexpr uint16_t kMaxWrite = 4095;  // paragraphs per write of the image

  // -1 selected, 0 not (the run-time error number says why). A failure
  // gives back what it took.
  int16_t enable_ems(uint16_t id_word);
  int16_t enable_disk(std::string_view file, uint16_t id_word);

  // Writes the blocks to the image and gives them back; the paragraphs to
  // keep resident come back in keep. False when a transfer failed: then
  // nothing has been given back.
  bool write_image(uint16_t& keep);
  // Gives back the swap file (closed and deleted) or the EMS pages.
  void give_back();

  // The total image size in bytes, from the block table.
  uint32_t image_bytes() const;

  // The steps of the wrapper, public so that tests can run them in a wrong
  // order and see the machine fault.
  void vector_exchange();
  // Exchanges the pieces from number skip on, up to max_pieces of them;
  // done counts the pieces exchanged whole. False on a failed transfer,
  // after which the failed piece is as it was, in memory and image.
  bool exchange_pass(uint32_t skip, uint32_t max_pieces, uint32_t& done);
  static constexpr uint32_t kAllPieces = 0xFFFFFFFF;

  // The swap wrapper, entered through the pop-up link.
  void wrapper(pc::Regs& r);

  // The swap operations, by mode, behind the operation table; each returns
  // 0 or a DOS error (61 for a short write, 30 for a short read). They
  // record nothing in the run-time error number: while a pop-up is entered
  // or left that lies in somebody else's memory.
  uint16_t op_seek(uint32_t pos);
  uint16_t op_write(pc::FarPtr from, uint16_t bytes);
  uint16_t op_read(pc::FarPtr to, uint16_t bytes);
  uint16_t op_enter();
  uint16_t op_leave();
  uint16_t op_release();

 private:
  int16_t fail(uint16_t error);
  bool true_name(const std::string& name, std::string& full);
  bool build_block_table();
  void select(uint8_t mode);
  uint16_t pieces_of_entry(int entry) const;
  bool exchange_piece(uint32_t pos, uint16_t seg, uint16_t paragraphs, bool& image_damaged);
  uint16_t dos_call(pc::Regs& r);
  // Swap file read (3Fh) or write (40h); a short transfer gives short_error.
  uint16_t file_transfer(uint8_t function, pc::FarPtr at, uint16_t bytes, uint16_t short_error);
  uint16_t ems_copy(pc::FarPtr mem, uint16_t bytes, bool to_image);
  bool call_op(int op, pc::Regs r = {});
  bool enter_pop_up();
  void leave_pop_up();
  [[noreturn]] void stop(const char* why);

  pc::Machine& m_;
  kernel_data::Data d_;
};

}  // namespace resident
