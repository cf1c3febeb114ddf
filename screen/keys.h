#pragma once
// The keys a program reads back from the console's read_key: a character
// code, or minus the scan code of an extended key. One table for every
// program that reads keys.
namespace screen::key {

inline constexpr int kCtrlC = 3, kCtrlE = 5, kBackspace = 8, kTab = 9, kCtrlK = 11, kEnter = 13, kCtrlR = 18,
                     kEsc = 27, kSpace = 32, kDelete = 127;
inline constexpr int kShiftTab = -15;
inline constexpr int kF1 = -59, kF2 = -60, kF3 = -61, kF4 = -62, kF5 = -63, kF6 = -64, kF7 = -65, kF8 = -66,
                     kF9 = -67, kF10 = -68;
inline constexpr int kHome = -71, kUp = -72, kPgUp = -73, kLeft = -75, kRight = -77, kEnd = -79, kDown = -80,
                     kPgDn = -81, kIns = -82, kDel = -83;
inline constexpr int kCtrlLeft = -115, kCtrlRight = -116;

}  // namespace screen::key
