#pragma once
// What DOS's file services stand on: the host file system in real runs, a
// fault-injecting stand-in in tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A DOS error code, and whether the failure is one that DOS reports through
// the critical error handler (I/O error, read-only medium).
struct FileError {
  uint16_t code = 0;
  bool critical = false;
  // The host's errno behind the failure, when there is one: a Linux user
  // is told the host's reason, which a DOS code cannot carry.
  int host_errno = 0;
  bool ok() const { return code == 0; }
};

// DOS error codes the back ends produce.
namespace doserr {
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpen = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kArenaTrashed = 7;
constexpr uint16_t kNoMemory = 8;
constexpr uint16_t kBadBlock = 9;
constexpr uint16_t kBadFormat = 11;
constexpr uint16_t kInvalidAccess = 12;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kWriteProtect = 19;
constexpr uint16_t kWriteFault = 29;
constexpr uint16_t kReadFault = 30;
constexpr uint16_t kGeneralFailure = 31;
constexpr uint16_t kFileExists = 80;
constexpr uint16_t kFailOnInt24 = 83;
}  // namespace doserr

struct FindEntry {
  std::string name;  // as DOS shows it: upper case 8.3
  uint8_t attr = 0;
  uint32_t size = 0;
  uint16_t time = 0;
  uint16_t date = 0;
};

class FileBackend {
 public:
  enum class Access { read, write, read_write };
  virtual ~FileBackend() = default;

  virtual FileError open(std::string_view dos_name, Access access, int& id) = 0;
  // Creates the file, or empties it when it exists; opened for reading and writing.
  virtual FileError create(std::string_view dos_name, int& id) = 0;
  virtual FileError read(int id, uint8_t* buf, uint32_t n, uint32_t& got) = 0;
  // A write of 0 bytes truncates the file at the current position.
  virtual FileError write(int id, const uint8_t* buf, uint32_t n, uint32_t& put) = 0;
  // whence: 0 start, 1 current, 2 end.
  virtual FileError seek(int id, int32_t offset, int whence, uint32_t& pos) = 0;
  virtual FileError close(int id) = 0;
  virtual FileError remove(std::string_view dos_name) = 0;
  // Creates the file only if no file of that name exists (DOS 5Bh).
  virtual FileError create_new(std::string_view dos_name, int& id) {
    (void)dos_name;
    (void)id;
    return {doserr::kInvalidFunction, false};
  }
  // Gives the file a new name in one step, replacing a file of that name
  // (DOS 56h, which on DOS refuses an existing target; here it is how a file
  // is replaced whole). A read-only target or a directory is not replaced.
  virtual FileError rename(std::string_view from, std::string_view to) {
    (void)from;
    (void)to;
    return {doserr::kInvalidFunction, false};
  }
  // Puts everything written so far on the disk (DOS 68h).
  virtual FileError commit(int id) {
    (void)id;
    return {};
  }
  // The full name of a file, from the drive on, as the file system spells
  // it; the directory must exist, the file need not (DOS 60h).
  virtual FileError true_name(std::string_view, std::string&) { return {doserr::kInvalidFunction, false}; }
  // Every entry matching the pattern (wildcards * and ? in the last part).
  virtual FileError find(std::string_view pattern, uint8_t attr, std::vector<FindEntry>& out) = 0;
  // The current directory of drive C: without drive and leading "\"
  // ("" at the root), as INT 21h 47h reports it.
  virtual FileError current_directory(std::string& out) {
    out.clear();
    return {};
  }
};

}  // namespace pc
