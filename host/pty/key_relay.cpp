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
  // The PC hands the BIOS a typed key only when its buffer is empty, so the
  // key read is the latest press the PC took with this word; earlier ones,
  // the same word or not, were taken by someone else (a hot key, a pop-up).
  const size_t taken = delivered(undelivered);
  size_t last = queue_.size();
  for (size_t i = 0, keys_seen = 0; i < queue_.size() && keys_seen < taken; ++i) {
    if (queue_[i].kind != TypedKey::kKey) continue;
    ++keys_seen;
    if (uint16_t(queue_[i].key.scan << 8 | queue_[i].key.ch) == word) last = i;
  }
  if (last == queue_.size()) return false;  // typed by a resident program
  for (size_t i = 0; i < last; ++i) {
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
