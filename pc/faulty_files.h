#pragma once
// A file back end that passes calls to another and injects the faults real
// disks produce: a disk that fills up after so many bytes, a critical error
// (I/O error) on opening or reading a chosen file.
#include <cstdint>
#include <string>

#include "pc/file_backend.h"

namespace pc {

class FaultyFiles : public FileBackend {
 public:
  explicit FaultyFiles(FileBackend& inner) : inner_(inner) {}

  // Writes beyond this many bytes in all (from now on) come back short.
  void disk_full_after(uint64_t bytes) { write_budget_ = bytes; limited_ = true; }
  // Opening a file whose name contains this text (case-insensitive) fails
  // with a critical error.
  void critical_on_open(std::string name_part) { bad_open_ = std::move(name_part); }
  // Reading from a file opened under this name fails after this many bytes:
  // for good, or for the given number of reads, after which it works again.
  void read_error_after(std::string name_part, uint64_t bytes, int failures = -1) {
    bad_read_ = std::move(name_part);
    read_budget_ = bytes;
    read_failures_ = failures;
  }

  FileError open(std::string_view dos_name, Access access, int& id) override;
  FileError create(std::string_view dos_name, int& id) override;
  FileError read(int id, uint8_t* buf, uint32_t n, uint32_t& got) override;
  FileError write(int id, const uint8_t* buf, uint32_t n, uint32_t& put) override;
  FileError seek(int id, int32_t offset, int whence, uint32_t& pos) override;
  FileError close(int id) override;
  FileError remove(std::string_view dos_name) override;
  FileError create_new(std::string_view dos_name, int& id) override;
  FileError rename(std::string_view from, std::string_view to) override { return inner_.rename(from, to); }
  FileError commit(int id) override { return inner_.commit(id); }
  FileError true_name(std::string_view name, std::string& out) override { return inner_.true_name(name, out); }
  FileError find(std::string_view pattern, uint8_t attr, std::vector<FindEntry>& out) override;
  FileError current_directory(std::string& out) override { return inner_.current_directory(out); }

 private:
  FileBackend& inner_;
  bool limited_ = false;
  uint64_t write_budget_ = 0;
  std::string bad_open_;
  std::string bad_read_;
  uint64_t read_budget_ = 0;
  int read_failures_ = -1;
  int bad_read_id_ = -1;
};

}  // namespace pc
