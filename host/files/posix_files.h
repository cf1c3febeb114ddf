#pragma once
// DOS file services on the Linux file system. DOS names map onto host
// paths: "\" and "/" both separate, C: is the root "/", an existing file or
// directory is found case-insensitively one component at a time, and a new
// file gets its name as typed. A host file without write permission is
// read-only as DOS means it: it cannot be deleted, emptied or opened to
// write, and a rename does not replace it. A file created, emptied or
// renamed as *.EXE or *.COM is made executable.
//
// DOS's device names (CON, NUL, PRN, AUX, COM1-COM4, LPT1-LPT3, with any
// extension, in any directory) are devices, never files: CON reads the
// host's standard input up to its end or a Ctrl+Z and writes its standard
// output, NUL is empty and takes anything, and the printer and serial ports,
// which this PC does not have, refuse to open (access denied). No device
// can be deleted.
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
  pc::FileError create_new(std::string_view dos_name, int& id) override;
  pc::FileError rename(std::string_view from, std::string_view to) override;
  pc::FileError commit(int id) override;
  // A symbolic link to an existing file is named by that file; a new name
  // by its directory's full name and the name as typed.
  pc::FileError true_name(std::string_view dos_name, std::string& out) override;
  pc::FileError find(std::string_view pattern, uint8_t attr, std::vector<pc::FindEntry>& out) override;
  pc::FileError current_directory(std::string& out) override;

  // The host path a DOS name stands for. For an existing file the path of
  // that file; otherwise the parent directory resolved and the last part as
  // typed. Sets error (DOS code) when the name cannot be mapped.
  std::string resolve(std::string_view dos_name, bool must_exist, pc::FileError& error) const;
  // An existing file, looked for in the data-file search path too when the
  // name has no directory part and is not found as it stands.
  std::string resolve_with_append(std::string_view dos_name, pc::FileError& error) const;

  // The directories of a colon-separated list such as $QMDOS_APPEND.
  static std::vector<std::string> split_path_list(const std::string& list);

 private:

  enum class Device { none, con, nul, absent };
  struct DeviceFile {
    Device kind = Device::none;
    bool ended = false;  // CON: end of input or Ctrl+Z seen
  };
  static Device device_named(std::string_view dos_name);
  pc::FileError open_device(Device kind, int& id);

  std::vector<std::string> append_;
  std::map<int, int> fds_;  // id -> host descriptor
  std::map<int, DeviceFile> devices_;  // id -> device
  std::map<int, uint64_t> unsent_;  // id -> bytes written since the disk was last set to work
  int next_id_ = 1;
};

// The host errno as a DOS error.
pc::FileError dos_error_from_errno(int err, bool writing);

}  // namespace host
