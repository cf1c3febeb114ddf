#include "host/pty/key_relay.h"

namespace host {

void KeyRelay::typed(TypedKey t) {
  if (t.kind == TypedKey::kKey) ++keys_;
  queue_.push_back(std::move(t));
  // Keys nobody reads (a PC program that never asks) must not pile up.
  while (queue_.size() > kMostWaiting) {
    if (queue_.front().kind == TypedKey::kKey) --keys_;
    queue_.pop_front();
  }
}

void KeyRelay::append(const TypedKey& t, bool brackets, std::string& out) const {
  if ((t.kind == TypedKey::kPasteStart || t.kind == TypedKey::kPasteEnd) && !brackets) return;
  out += t.bytes;
}

bool KeyRelay::read_key(uint16_t word, size_t undelivered, bool brackets, std::string& out) {
  // Which of the presses the PC has taken this is; earlier ones were
  // taken by someone else.
  const size_t taken = delivered(undelivered);
  size_t match = queue_.size();
  size_t keys_seen = 0;
  for (size_t i = 0; i < queue_.size() && keys_seen < taken; ++i) {
    const TypedKey& t = queue_[i];
    if (t.kind != TypedKey::kKey) continue;
    if (uint16_t(t.key.scan << 8 | t.key.ch) == word) {
      match = i;
      break;
    }
    ++keys_seen;
  }
  if (match == queue_.size()) return false;  // typed by a resident program
  for (size_t i = 0; i < match; ++i) {
    if (queue_.front().kind == TypedKey::kKey) --keys_;
    else append(queue_.front(), brackets, out);
    queue_.pop_front();
  }
  const std::string bytes = std::move(queue_.front().bytes);
  queue_.pop_front();
  --keys_;
  out += bytes;
  return !bytes.empty();
}

void KeyRelay::forget_unread(size_t undelivered) {
  size_t forget = delivered(undelivered);
  std::deque<TypedKey> kept;
  for (TypedKey& t : queue_) {
    if (t.kind == TypedKey::kKey && forget > 0) {
      --forget;
      --keys_;
      continue;
    }
    kept.push_back(std::move(t));
  }
  queue_.swap(kept);
}

void KeyRelay::flush(bool brackets, std::string& out) {
  while (!queue_.empty() && queue_.front().kind != TypedKey::kKey) {
    append(queue_.front(), brackets, out);
    queue_.pop_front();
  }
}

}  // namespace host
