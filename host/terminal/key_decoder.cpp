#include "host/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "pc/cp437.h"

namespace host {
namespace {

using pc::KeyPress;

constexpr uint8_t kEsc = 0x1B;

// Modifier bits as terminals encode them: parameter value - 1.
enum Mod : uint8_t { kModShift = 1, kModAlt = 2, kModCtrl = 4, kModMeta = 8 };

// ---- Plain bytes -------------------------------------------------------


// The key press of each 7-bit byte typed on its own.
std::array<KeyPress, 128> make_ascii() {
  std::array<KeyPress, 128> t{};
  for (const pc::KeyCap& k : pc::kKeyCaps) {
    t[static_cast<uint8_t>(k.plain)] = {k.scan, static_cast<uint8_t>(k.plain), 0};
    if (k.shifted != k.plain)
      t[static_cast<uint8_t>(k.shifted)] = {
          k.scan, static_cast<uint8_t>(k.shifted), pc::kLeftShift};
  }
  // Control bytes are Ctrl with the key of the same low five bits.
  for (uint8_t b = 0x01; b <= 0x1A; ++b)
    t[b] = {t['a' + b - 1].scan, b, pc::kCtrl};
  t[0x00] = {0x03, 0x00, pc::kCtrl};  // Ctrl+2 (Ctrl+@, Ctrl+Space)
  t[0x1C] = {0x2B, 0x1C, pc::kCtrl};  // Ctrl+backslash
  t[0x1D] = {0x1B, 0x1D, pc::kCtrl};  // Ctrl+]
  t[0x1E] = {0x07, 0x1E, pc::kCtrl};  // Ctrl+6
  t[0x1F] = {0x0C, 0x1F, pc::kCtrl};  // Ctrl+-
  // Keys whose byte a terminal shares with a Ctrl+letter are those keys.
  t[0x08] = {0x0E, 0x08, 0};  // Backspace
  t[0x7F] = {0x0E, 0x08, 0};  // Backspace as most terminals send it
  t[0x09] = {0x0F, 0x09, 0};  // Tab
  t[0x0D] = {0x1C, 0x0D, 0};  // Enter
  t[kEsc] = {0x01, kEsc, 0};
  return t;
}
const std::array<KeyPress, 128> kAscii = make_ascii();

// The same key with Alt held: no character, and the codes the BIOS gives
// for Alt with the top-row digits, minus, equals and Tab.
KeyPress with_alt(KeyPress k) {
  if (k.scan >= 0x02 && k.scan <= 0x0D) k.scan += 0x76;  // 78h-83h
  if (k.scan == 0x0F) k.scan = 0xA5;
  k.ch = k.scan == 0x39 ? ' ' : 0;  // Alt+Space keeps its blank
  k.shift |= pc::kAlt;
  return k;
}

// A character with modifiers, as the CSI u and modifyOtherKeys forms send.
KeyPress from_code(uint32_t code, uint8_t mods) {
  if (code >= 0x80) return {0, pc::unicode_to_cp437(code), 0};
  uint8_t b = static_cast<uint8_t>(code);
  const bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
  if ((mods & kModShift) && letter) b &= ~0x20;
  KeyPress k = kAscii[b];
  if ((mods & kModCtrl) && letter) k = {k.scan, static_cast<uint8_t>(b & 0x1F), k.shift};
  if (mods & kModShift) k.shift |= pc::kLeftShift;
  if (mods & kModCtrl) k.shift |= pc::kCtrl;
  if (mods & (kModAlt | kModMeta)) k = with_alt(k);
  return k;
}

// ---- Named keys --------------------------------------------------------

enum Named : uint8_t {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kTab, kEnter, kNamedCount
};

// Scan code and character of each named key: plain, with Shift, with Ctrl
// and with Alt, as the BIOS reports them.
struct NamedCodes {
  uint8_t scan[4];
  uint8_t ch[4];
};
// clang-format off
constexpr NamedCodes kNamed[kNamedCount] = {
  {{0x48, 0x48, 0x8D, 0x98}, {}},  // Up
  {{0x50, 0x50, 0x91, 0xA0}, {}},  // Down
  {{0x4B, 0x4B, 0x73, 0x9B}, {}},  // Left
  {{0x4D, 0x4D, 0x74, 0x9D}, {}},  // Right
  {{0x47, 0x47, 0x77, 0x97}, {}},  // Home
  {{0x4F, 0x4F, 0x75, 0x9F}, {}},  // End
  {{0x49, 0x49, 0x84, 0x99}, {}},  // PgUp
  {{0x51, 0x51, 0x76, 0xA1}, {}},  // PgDn
  {{0x52, 0x52, 0x92, 0xA2}, {}},  // Ins
  {{0x53, 0x53, 0x93, 0xA3}, {}},  // Del
  {{0x3B, 0x54, 0x5E, 0x68}, {}}, {{0x3C, 0x55, 0x5F, 0x69}, {}},  // F1 F2
  {{0x3D, 0x56, 0x60, 0x6A}, {}}, {{0x3E, 0x57, 0x61, 0x6B}, {}},  // F3 F4
  {{0x3F, 0x58, 0x62, 0x6C}, {}}, {{0x40, 0x59, 0x63, 0x6D}, {}},  // F5 F6
  {{0x41, 0x5A, 0x64, 0x6E}, {}}, {{0x42, 0x5B, 0x65, 0x6F}, {}},  // F7 F8
  {{0x43, 0x5C, 0x66, 0x70}, {}}, {{0x44, 0x5D, 0x67, 0x71}, {}},  // F9 F10
  {{0x85, 0x87, 0x89, 0x8B}, {}}, {{0x86, 0x88, 0x8A, 0x8C}, {}},  // F11 F12
  {{0x0F, 0x0F, 0x94, 0xA5}, {0x09, 0x00, 0x00, 0x00}},  // Tab
  {{0x1C, 0x1C, 0x1C, 0x1C}, {0x0D, 0x0D, 0x0A, 0x00}},  // keypad Enter
};

// Terminal sequences without their Esc and without a modifier parameter,
// with the modifiers the sequence itself implies.
struct Sequence {
  std::string_view bytes;
  Named key;
  uint8_t mods = 0;
};
constexpr Sequence kSequences[] = {
  // xterm and tmux cursor keys, normal and application mode
  {"[A", kUp}, {"[B", kDown}, {"[C", kRight}, {"[D", kLeft},
  {"[H", kHome}, {"[F", kEnd},
  {"OA", kUp}, {"OB", kDown}, {"OC", kRight}, {"OD", kLeft},
  {"OH", kHome}, {"OF", kEnd},
  // editing keypad, VT220 style; 1/4 as screen and tmux, 7/8 as rxvt
  {"[1~", kHome}, {"[2~", kIns}, {"[3~", kDel}, {"[4~", kEnd},
  {"[5~", kPgUp}, {"[6~", kPgDn}, {"[7~", kHome}, {"[8~", kEnd},
  // function keys: SS3 and CSI forms of F1-F4, VT220 numbers for all
  {"OP", kF1}, {"OQ", kF2}, {"OR", kF3}, {"OS", kF4},
  {"[P", kF1}, {"[Q", kF2}, {"[R", kF3}, {"[S", kF4},
  {"[11~", kF1}, {"[12~", kF2}, {"[13~", kF3}, {"[14~", kF4},
  {"[15~", kF5}, {"[17~", kF6}, {"[18~", kF7}, {"[19~", kF8},
  {"[20~", kF9}, {"[21~", kF10}, {"[23~", kF11}, {"[24~", kF12},
  // Linux console F1-F5
  {"[[A", kF1}, {"[[B", kF2}, {"[[C", kF3}, {"[[D", kF4}, {"[[E", kF5},
  // Shift+Tab; keypad Enter in application keypad mode
  {"[Z", kTab, kModShift}, {"OM", kEnter},
  // rxvt: Shift+arrows in CSI with lower-case finals, Ctrl+arrows in SS3
  {"[a", kUp, kModShift}, {"[b", kDown, kModShift},
  {"[c", kRight, kModShift}, {"[d", kLeft, kModShift},
  {"Oa", kUp, kModCtrl}, {"Ob", kDown, kModCtrl},
  {"Oc", kRight, kModCtrl}, {"Od", kLeft, kModCtrl},
};
// clang-format on

KeyPress named_key(Named key, uint8_t mods) {
  const NamedCodes& c = kNamed[key];
  const int column = (mods & (kModAlt | kModMeta)) ? 3
                     : (mods & kModCtrl)          ? 2
                     : (mods & kModShift)         ? 1
                                                  : 0;
  uint8_t shift = 0;
  if (mods & kModShift) shift |= pc::kLeftShift;  // left or right is unknown
  if (mods & kModCtrl) shift |= pc::kCtrl;
  if (mods & (kModAlt | kModMeta)) shift |= pc::kAlt;
  return {c.scan[column], c.ch[column], shift};
}

// Parameters of a sequence: numbers separated by ';', each capped so that
// no input overflows. Anything else (private markers, sub-parameters) makes
// the sequence one we do not know.
bool parse_params(std::string_view s, int* params, int& count) {
  count = 0;
  if (s.empty()) return true;
  params[count++] = 0;
  for (char c : s) {
    if (c == ';') {
      if (count == 4) return false;
      params[count++] = 0;
    } else if (c >= '0' && c <= '9') {
      params[count - 1] = std::min(params[count - 1] * 10 + (c - '0'), 100000);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<KeyPress> named_key_press(std::string_view name, uint8_t shift) {
  static constexpr std::pair<std::string_view, Named> kNames[] = {
      {"Up", kUp},   {"Down", kDown}, {"Left", kLeft}, {"Right", kRight}, {"Home", kHome},
      {"End", kEnd}, {"PgUp", kPgUp}, {"PgDn", kPgDn}, {"Ins", kIns},     {"Del", kDel},
      {"F1", kF1},   {"F2", kF2},     {"F3", kF3},     {"F4", kF4},       {"F5", kF5},
      {"F6", kF6},   {"F7", kF7},     {"F8", kF8},     {"F9", kF9},       {"F10", kF10},
      {"F11", kF11}, {"F12", kF12},   {"Tab", kTab},   {"Enter", kEnter}};
  uint8_t mods = 0;
  if (shift & (pc::kLeftShift | pc::kRightShift)) mods |= kModShift;
  if (shift & pc::kCtrl) mods |= kModCtrl;
  if (shift & pc::kAlt) mods |= kModAlt;
  for (const auto& [n, key] : kNames) {
    if (n == name) {
      KeyPress k = named_key(key, mods);
      k.shift = shift;
      return k;
    }
  }
  KeyPress k;
  if (name == "Esc") k = kAscii[kEsc];
  else if (name == "Backspace") k = kAscii[0x08];
  else if (name == "Space") k = kAscii[' '];
  else return std::nullopt;
  if (shift & pc::kAlt) k = with_alt(k);
  else if ((shift & pc::kCtrl) && name == "Backspace") k.ch = 0x7F;
  k.shift = shift;
  return k;
}

KeyPress char_key_press(uint8_t ch, uint8_t shift) {
  if (ch >= 0x80) return {0, ch, shift};
  KeyPress k = kAscii[ch];
  const bool letter = (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z';
  if ((shift & pc::kCtrl) && letter) k.ch = uint8_t(ch & 0x1F);
  if (shift & pc::kAlt) k = with_alt(k);
  k.shift = uint8_t(k.shift | shift);
  return k;
}

namespace {
constexpr std::string_view kPasteOpen = "\x1b[200~";
constexpr std::string_view kPasteClose = "\x1b[201~";
constexpr size_t kPastePiece = 4096;
}  // namespace

void KeyDecoder::feed(const uint8_t* bytes, size_t n, std::vector<KeyPress>& out,
                      std::vector<TypedKey>* typed) {
  typed_ = typed;
  for (size_t i = 0; i < n; ++i) {
    if (state_ == State::kPaste) {
      paste_byte(bytes[i]);
      continue;
    }
    held_.push_back(static_cast<char>(bytes[i]));
    step(bytes[i], out);
    // An over-long sequence is read to its end and dropped.
    if (state_ == State::kSkip) held_.clear();
  }
  if (state_ == State::kPaste && typed_ != nullptr) {
    // The paste so far goes on now; only what may be the start of its
    // end waits for the next bytes.
    size_t keep = std::min(held_.size(), kPasteClose.size() - 1);
    while (keep > 0 && std::string_view(held_).substr(held_.size() - keep) != kPasteClose.substr(0, keep)) --keep;
    pass_on(held_.size() - keep);
  }
  typed_ = nullptr;
}

void KeyDecoder::paste_byte(uint8_t b) {
  held_.push_back(static_cast<char>(b));
  if (std::string_view(held_).ends_with(kPasteClose)) {
    pass_on(held_.size() - kPasteClose.size());
    if (typed_ != nullptr) typed_->push_back({TypedKey::kPasteEnd, {}, std::string(kPasteClose)});
    held_.clear();
    state_ = State::kGround;
  } else if (held_.size() >= kPastePiece) {
    pass_on(held_.size() - (kPasteClose.size() - 1));
  }
}

void KeyDecoder::emit(KeyPress k, std::vector<KeyPress>& out, size_t used) {
  out.push_back(k);
  used = std::min(used, held_.size());
  if (typed_ != nullptr) typed_->push_back({TypedKey::kKey, k, held_.substr(0, used)});
  held_.erase(0, used);
}

void KeyDecoder::emit_encoded(KeyPress k, std::vector<KeyPress>& out) {
  out.push_back(k);
  if (typed_ != nullptr) typed_->push_back({TypedKey::kKey, k, ""});
  held_.clear();
}

void KeyDecoder::pass_on(size_t used) {
  used = std::min(used, held_.size());
  if (typed_ != nullptr && used > 0) typed_->push_back({TypedKey::kBytes, {}, held_.substr(0, used)});
  held_.erase(0, used);
}

void KeyDecoder::timeout(std::vector<KeyPress>& out, std::vector<TypedKey>* typed) {
  if (state_ == State::kPaste) return;
  typed_ = typed;
  switch (state_) {
    case State::kEscape:
      emit(kAscii[kEsc], out);
      break;
    case State::kCsi:
    case State::kSs3:
      abandon(out);
      break;
    default:
      break;
  }
  state_ = State::kGround;
  utf8_left_ = 0;
  pass_on();  // an unfinished character or mouse report
  typed_ = nullptr;
}

void KeyDecoder::step(uint8_t b, std::vector<KeyPress>& out) {
  switch (state_) {
    case State::kGround:
      if (utf8_left_ > 0 || b >= 0x80) {
        utf8(b, out);
      } else if (b == kEsc) {
        state_ = State::kEscape;
      } else {
        emit(kAscii[b], out);
      }
      break;
    case State::kEscape:
      if (b == '[' || b == 'O') {
        state_ = b == '[' ? State::kCsi : State::kSs3;
        seq_len_ = 0;
      } else if (b == kEsc) {
        emit(kAscii[kEsc], out, 1);  // Esc pressed twice; stay after Esc
      } else if (b >= 0x80) {
        emit(kAscii[kEsc], out, 1);
        state_ = State::kGround;
        utf8(b, out);
      } else {
        // Alt with the key; typed as Esc and its character.
        emit(with_alt(kAscii[b]), out);
        state_ = State::kGround;
      }
      break;
    case State::kCsi:
    case State::kSs3:
      sequence_byte(b, out);
      break;
    case State::kSkip:
      if (b == kEsc) {
        state_ = State::kEscape;
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kGround;
        held_.clear();
      }
      break;
    case State::kMouse:
      if (--mouse_left_ == 0) {
        state_ = State::kGround;
        pass_on();
      }
      break;
    case State::kPaste:
      break;
  }
}

void KeyDecoder::utf8(uint8_t b, std::vector<KeyPress>& out) {
  if (utf8_left_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf8_code_ = (utf8_code_ << 6) | (b & 0x3F);
      if (--utf8_left_ > 0) return;
      const char32_t c = utf8_code_;
      const bool valid = c >= utf8_min_ && c <= 0x10FFFF &&
                         !(c >= 0xD800 && c <= 0xDFFF);
      // C1 controls are not typed characters.
      if (valid && c >= 0xA0) emit(KeyPress{0, pc::unicode_to_cp437(c), 0}, out);
      else pass_on();
      return;
    }
    utf8_left_ = 0;  // cut short: no key, and this byte read afresh
    pass_on(held_.size() - 1);
    step(b, out);
    return;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_code_ = b & 0x1F, utf8_left_ = 1, utf8_min_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_code_ = b & 0x0F, utf8_left_ = 2, utf8_min_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_code_ = b & 0x07, utf8_left_ = 3, utf8_min_ = 0x10000;
  }
  // Any other byte of 80h or above cannot start a character: no key.
  else pass_on();
}

void KeyDecoder::sequence_byte(uint8_t b, std::vector<KeyPress>& out) {
  // '$' ends rxvt's Shift sequences although it is an intermediate byte.
  if ((b >= 0x40 && b <= 0x7E) || b == '$') {
    finish(b, out);
  } else if (b >= 0x20 && b <= 0x3F) {
    if (seq_len_ == kMaxSequence) {
      state_ = State::kSkip;
      held_.clear();
    } else {
      seq_[seq_len_++] = b;
    }
  } else {
    // A control or non-ASCII byte cannot be part of a sequence: what came
    // before was typed on its own, as after a timeout.
    held_.pop_back();
    abandon(out);
    held_.push_back(static_cast<char>(b));
    step(b, out);
  }
}

void KeyDecoder::finish(uint8_t final_byte, std::vector<KeyPress>& out) {
  const bool csi = state_ == State::kCsi;
  state_ = State::kGround;
  std::string_view params(reinterpret_cast<const char*>(seq_), seq_len_);

  if (csi && params.empty()) {
    if (final_byte == '[') {  // Linux console F1-F5: one more byte follows
      state_ = State::kCsi;
      seq_[seq_len_++] = final_byte;
      return;
    }
    if (final_byte == 'M') {  // an X10 mouse report
      state_ = State::kMouse;
      mouse_left_ = 3;
      return;
    }
  }
  // Linux console function keys: "[[" plus one letter.
  if (csi && params == "[") {
    const char text[] = {'[', '[', static_cast<char>(final_byte)};
    for (const Sequence& s : kSequences) {
      if (s.bytes == std::string_view(text, 3)) {
        emit_encoded(named_key(s.key, s.mods), out);
        return;
      }
    }
    pass_on();
    return;
  }

  int p[4] = {};
  int count = 0;
  // An SGR mouse report, ESC [ < button ; column ; row M (press) or m
  // (release): a notch of the wheel is three presses of Up or Down, as a
  // reader scrolls; anything else the mouse does goes on as it came.
  if (csi && !params.empty() && params[0] == '<') {
    if (final_byte == 'M' && parse_params(params.substr(1), p, count) && count == 3) {
      const int button = p[0] & ~0x1C;  // without Shift, Alt and Ctrl
      if (button == 64 || button == 65) {
        for (int i = 0; i < kWheelPresses; ++i) out.push_back(*named_key_press(button == 64 ? "Up" : "Down", 0));
        held_.clear();
        return;
      }
    }
    pass_on();
    return;
  }
  if (!parse_params(params, p, count)) {
    pass_on();
    return;
  }
  if (csi && final_byte == '~' && count == 1 && p[0] == 200 && typed_ != nullptr) {
    // A paste: its bytes go on as they are, none of them a key.
    typed_->push_back({TypedKey::kPasteStart, {}, std::string(kPasteOpen)});
    held_.clear();
    state_ = State::kPaste;
    return;
  }

  uint8_t mods = 0;
  uint8_t final_key = final_byte;
  // rxvt marks modifiers in the final byte of its numbered sequences.
  if (final_byte == '$') mods = kModShift, final_key = '~';
  if (final_byte == '^') mods = kModCtrl, final_key = '~';
  if (final_byte == '@') mods = kModCtrl | kModShift, final_key = '~';

  if (csi && final_key == 'u' && count >= 1) {  // CSI code ; mods u
    if (count >= 2 && p[1] >= 1) mods |= (p[1] - 1) & 0x0F;
    emit_encoded(from_code(p[0], mods), out);
    return;
  }
  if (csi && final_key == '~' && count == 3 && p[0] == 27) {  // modifyOtherKeys
    if (p[1] >= 1) mods |= (p[1] - 1) & 0x0F;
    emit_encoded(from_code(p[2], mods), out);
    return;
  }

  // Normalise to the table's form: the key number only where the final
  // byte needs one, the modifier taken out.
  int number = 0;
  int modifier = 0;
  if (final_key == '~') {
    if (count < 1 || count > 2) {
      pass_on();
      return;
    }
    number = p[0];
    if (count == 2) modifier = p[1];
  } else if (csi) {
    if (count > 2 || (count >= 1 && p[0] > 1)) {  // "1;5A", not "2A"
      pass_on();
      return;
    }
    if (count == 2) modifier = p[1];
  } else {  // SS3: "O2P" and "O1;2P" both carry the modifier last
    if (count > 2) {
      pass_on();
      return;
    }
    if (count >= 1) modifier = p[count - 1];
  }
  if (modifier > 0) mods |= (modifier - 1) & 0x0F;

  char text[8];
  size_t len = 0;
  text[len++] = csi ? '[' : 'O';
  if (final_key == '~') {
    if (number < 1 || number > 99) {
      pass_on();
      return;
    }
    if (number >= 10) text[len++] = static_cast<char>('0' + number / 10);
    text[len++] = static_cast<char>('0' + number % 10);
  }
  text[len++] = static_cast<char>(final_key);
  for (const Sequence& s : kSequences) {
    if (s.bytes == std::string_view(text, len)) {
      emit_encoded(named_key(s.key, s.mods | mods), out);
      return;
    }
  }
  // Not a key we know (focus reports, keypad Begin, answers to queries):
  // no key press.
  pass_on();
}

void KeyDecoder::abandon(std::vector<KeyPress>& out) {
  // Esc and the first byte: Alt with that key; the rest as typed.
  emit(with_alt(kAscii[state_ == State::kCsi ? '[' : 'O']), out, 2);
  state_ = State::kGround;
  const size_t len = seq_len_;
  seq_len_ = 0;
  for (size_t i = 0; i < len; ++i) emit(kAscii[seq_[i] & 0x7F], out, 1);
}

}  // namespace host
