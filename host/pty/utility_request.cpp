/*
 * Builds and checks the byte messages for a utility request and its reply. Each message is a
 * four-byte magic, then fixed header bytes, then a length-prefixed body. Requests carry a utility
 * letter and a tail. Both encode_request and parse_request run the same tail check, so every
 * request the parser accepts has the exact bytes the encoder would produce. Replies are cut to
 * kMaxReplyOutput when sent and refused when received if they are longer.
 */
#include "host/pty/utility_request.h"

namespace host {

namespace {
constexpr std::string_view kRequestMagic = "QMRQ";
constexpr std::string_view kReplyMagic = "QMRP";

// True when every byte lies in 20h..7Eh; an empty string passes.
bool printable(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// A Linux path may hold any byte but NUL; control characters are refused
// all the same, as no document is worth a path that could move a terminal.
bool sound_tail(Utility u, std::string_view tail) {
  // A document tail may hold bytes above 7Fh but must start with '/', which kRemoveDocument "/R"
  // does.
  if (u != Utility::document) return tail.size() <= kMaxRequestTail && printable(tail);
  if (tail.size() > kMaxDocumentPath || tail.empty() || tail[0] != '/') return false;
  for (unsigned char c : tail)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}
}  // namespace

const char* utility_program(Utility u) {
  // Any value other than capture or tints maps to the document program.
  return u == Utility::capture ? "QMCAPTUR" : u == Utility::tints ? "QMTINTS" : "QMRESDOC";
}

std::optional<std::string> encode_request(const UtilityRequest& r) {
  if (!sound_tail(r.utility, r.tail)) return std::nullopt;
  std::string out(kRequestMagic);
  out.push_back(char(r.utility));
  // sound_tail has already capped the tail at 255 bytes, so one length byte holds its size.
  out.push_back(char(r.tail.size()));
  out += r.tail;
  return out;
}

std::optional<UtilityRequest> parse_request(std::string_view bytes) {
  if (bytes.size() < 6 || bytes.substr(0, 4) != kRequestMagic) return std::nullopt;
  const uint8_t letter = uint8_t(bytes[4]);
  if (letter != uint8_t(Utility::capture) && letter != uint8_t(Utility::tints) &&
      letter != uint8_t(Utility::document))
    return std::nullopt;
  const size_t len = uint8_t(bytes[5]);
  // Any missing or extra bytes reject the message: a 2-byte tail needs exactly 8 bytes.
  if (bytes.size() != 6 + len) return std::nullopt;
  const std::string_view tail = bytes.substr(6);
  if (!sound_tail(Utility(letter), tail)) return std::nullopt;
  return UtilityRequest{Utility(letter), std::string(tail)};
}

std::string encode_reply(const UtilityReply& r) {
  // Output longer than 8192 bytes is cut; a length of 8192 is sent as the bytes 00h, 20h.
  const size_t len = r.output.size() < kMaxReplyOutput ? r.output.size() : kMaxReplyOutput;
  std::string out(kReplyMagic);
  out.push_back(char(r.exit_code));
  out.push_back(char(len & 0xFF));
  out.push_back(char(len >> 8));
  out.append(r.output, 0, len);
  return out;
}

std::optional<UtilityReply> parse_reply(std::string_view bytes) {
  if (bytes.size() < 7 || bytes.substr(0, 4) != kReplyMagic) return std::nullopt;
  const size_t len = size_t(uint8_t(bytes[5])) | size_t(uint8_t(bytes[6])) << 8;
  // A length above kMaxReplyOutput is refused even when that many bytes follow.
  if (len > kMaxReplyOutput || bytes.size() != 7 + len) return std::nullopt;
  return UtilityReply{uint8_t(bytes[4]), std::string(bytes.substr(7))};
}

}  // namespace host
