// The utility socket's messages: any bytes as a request and as a reply.
// Whatever is accepted must be what its encoder writes, byte for byte, and
// must stay inside the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/pty/utility_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto r = host::parse_request(bytes)) {
    const size_t most = r->utility == host::Utility::document ? host::kMaxDocumentPath : host::kMaxRequestTail;
    if (r->tail.size() > most) std::abort();
    auto again = host::encode_request(*r);
    if (!again || *again != bytes) std::abort();
  }
  if (auto r = host::parse_reply(bytes)) {
    if (r->output.size() > host::kMaxReplyOutput) std::abort();
    if (host::encode_reply(*r) != bytes) std::abort();
  }
  return 0;
}
