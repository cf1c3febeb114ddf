#pragma once
// DOS file services on the Linux file system. DOS names map onto host
// paths: "\" and "/" both separate, C: is the root "/", an existing file or
// directory is found case-insensitively one component at a time, and a new
// file gets its name as typed.
#include <map>
#include <string>
#include <vector>

#include "pc/file_backend.h"

namespace host {

class PosixFiles : public pc::FileBackend {
 public:
  // append_dirs: host directories searched, like DOS's APPEND /X, when a
  // bare file name is opened or searched for and is not in the current
  // directory.
  explicit PosixFiles(std::vector<std::string> append_dirs = {});
  ~PosixFiles() override;

  pc::FileError open(std::string_view dos_name, Access access, int& id) override;
  pc::FileError create(std::string_view dos_name, int& id) override;
  pc::FileError read(int id, uint8_t* buf, uint32_t n, uint32_t& got) override;
  pc::FileError write(int id, const uint8_t* buf, uint32_t n, uint32_t& put) override;
  pc::FileError seek(int id, int32_t offset, int whence, uint32_t& pos) override;
  pc::FileError close(int id) override;
  pc::FileError remove(std::string_view dos_name) override;
  pc::FileError find(std::string_view pattern, uint8_t attr, std::vector<pc::FindEntry>& out) override;
  pc::FileError current_directory(std::string& out) override;

  // The host path a DOS name stands for. For an existing file the path of
  // that file; otherwise the parent directory resolved and the last part as
  // typed. Sets error (DOS code) when the name cannot be mapped.
  std::string resolve(std::string_view dos_name, bool must_exist, pc::FileError& error) const;

  // The directories of a colon-separated list such as $QMDOS_APPEND.
  static std::vector<std::string> split_path_list(const std::string& list);

 private:
  std::string resolve_with_append(std::string_view dos_name, pc::FileError& error) const;

  std::vector<std::string> append_;
  std::map<int, int> fds_;  // id -> host descriptor
  int next_id_ = 1;
};

// The host errno as a DOS error.
pc::FileError dos_error_from_errno(int err, bool writing);

}  // namespace host
