#pragma once
// What qmcaptur and qmtints, run inside qmdos, send to it and get back: a
// command tail for one of the system's resident utilities, and the
// utility's console output and exit code. A document program asks the same
// way to stay resident, or to remove the resident document. Both sides
// check every byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class Utility : uint8_t { capture = 'C', tints = 'T', document = 'D' };

// The PC program a request runs: QMCAPTUR, QMTINTS or QMRESDOC.
const char* utility_program(Utility u);

// A document request's tail: this, to remove the resident document, or the
// document's absolute host path to keep it resident.
inline constexpr std::string_view kRemoveDocument = "/R";

struct UtilityRequest {
  Utility utility = Utility::tints;
  // A utility's: printable ASCII, at most kMaxRequestTail. A document's:
  // kRemoveDocument or an absolute path (no control characters, bytes above
  // 7Fh allowed), at most kMaxDocumentPath.
  std::string tail;
};

struct UtilityReply {
  uint8_t exit_code = 0;
  std::string output;  // the console output, at most kMaxReplyOutput bytes
};

inline constexpr size_t kMaxRequestTail = 126;  // DOS's command line
inline constexpr size_t kMaxDocumentPath = 255;  // what the length byte holds
inline constexpr size_t kMaxRequestBytes = 6 + kMaxDocumentPath;
inline constexpr size_t kMaxReplyOutput = 8192;
inline constexpr size_t kMaxReplyBytes = 7 + kMaxReplyOutput;

// "QMRQ", the utility's letter, the tail's length, the tail. nullopt when
// the tail cannot be sent (too long, characters it may not hold).
std::optional<std::string> encode_request(const UtilityRequest& r);
// The request, or nullopt for anything but exactly one well-formed request.
std::optional<UtilityRequest> parse_request(std::string_view bytes);

// "QMRP", the exit code, the output's length (16 bits, little-endian), the
// output (cut at kMaxReplyOutput).
std::string encode_reply(const UtilityReply& r);
std::optional<UtilityReply> parse_reply(std::string_view bytes);

}  // namespace host
