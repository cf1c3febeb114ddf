#include "builder/settings_text.h"

#include <map>

namespace builder {

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool parse_flag(const std::string& v, bool& out) {
  if (v == "on" || v == "yes" || v == "-1") out = true;
  else if (v == "off" || v == "no" || v == "0") out = false;
  else return false;
  return true;
}

bool parse_int(const std::string& v, int16_t& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 0);
  if (*end != 0 || n < -32768 || n > 32767) return false;
  out = int16_t(n);
  return true;
}

using Text = void (Settings::*)(std::string_view);
using Word = void (Settings::*)(int16_t);
using Flag = void (Settings::*)(bool);

const std::map<std::string, Text> kTexts = {{"DocumentName", &Settings::set_document_name},
                                            {"CompanyName", &Settings::set_company_name},
                                            {"InputFileName", &Settings::set_input_file_name},
                                            {"ExeFileName", &Settings::set_exe_file_name}};
const std::map<std::string, Word> kWords = {{"MaxLines", &Settings::set_max_lines},
                                            {"LeftMargin", &Settings::set_left_margin},
                                            {"MonoTextColor", &Settings::set_mono_text_color},
                                            {"ColorTextColor", &Settings::set_color_text_color},
                                            {"MenuBackgroundColor", &Settings::set_menu_background_color}};
const std::map<std::string, Flag> kFlags = {{"FormFeedBreaks", &Settings::set_form_feed_breaks},
                                            {"SkipMenu", &Settings::set_skip_menu},
                                            {"PrintingEnabled", &Settings::set_printing_enabled},
                                            {"TsrEnabled", &Settings::set_tsr_enabled},
                                            {"ShowPageBreaks", &Settings::set_show_page_breaks}};

bool apply(Settings& s, const std::string& key, const std::string& value) {
  if (auto t = kTexts.find(key); t != kTexts.end()) {
    (s.*t->second)(value);
    return true;
  }
  if (auto w = kWords.find(key); w != kWords.end()) {
    int16_t n = 0;
    if (!parse_int(value, n)) return false;
    (s.*w->second)(n);
    return true;
  }
  if (auto f = kFlags.find(key); f != kFlags.end()) {
    bool on = false;
    if (!parse_flag(value, on)) return false;
    (s.*f->second)(on);
    return true;
  }
  return false;
}

}  // namespace

bool read_settings_text(std::istream& in, Settings& settings, std::string& error, int first_line,
                        bool stop_at_end, int* lines_read) {
  std::string line;
  int number = first_line - 1;
  int count = 0;
  bool ended = false;
  while (std::getline(in, line)) {
    ++number;
    ++count;
    std::string t = trim(line);
    if (stop_at_end && t == "end") {
      ended = true;
      break;
    }
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos || !apply(settings, trim(t.substr(0, eq)), trim(t.substr(eq + 1)))) {
      error = "line " + std::to_string(number) + ": cannot use \"" + t + "\"";
      if (lines_read) *lines_read = count;
      return false;
    }
  }
  if (lines_read) *lines_read = count;
  if (stop_at_end && !ended) {
    error = "no end line";
    return false;
  }
  return true;
}

}  // namespace builder
