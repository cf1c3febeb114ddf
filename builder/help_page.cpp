/*
 * Supplies the viewer's key help lines, which generation stores as page 0. Each entry is stored
 * like any other page line: cut to 136 bytes, trailing spaces dropped and compressed.
 */
#include "builder/help_page.h"

namespace builder {

const std::array<std::string_view, kHelpPageLines>& help_page_lines() {
  // A function-local static array lets the returned reference stay valid for the whole program.
  // The empty entry at index 14 stores as length word 0; it is not trailing, so finishing the page
  // keeps it.
  static constexpr std::array<std::string_view, kHelpPageLines> kLines = {
      "        <Up> - Up one line              <F1> - This screen",
      "      <Down> - Down one line            <F2> - Print (if enabled)",
      "      <PgUp> - Up one page              <F3> - Search",
      "      <PgDn> - Down one page            <F4> - Jump to Page #",
      "      <Home> - Start of document        <F5> - Set a bookmark",
      "       <End> - End of Document          <F6> - Use a bookmark",
      "                                        <F9> - Toggle 25, 43/50 lines",
      "     <Right> - Scroll right              <F> - Foreground color",
      "      <Left> - Scroll left               <B> - Background color",
      "       <Tab> - Scroll right 5 places     <+> - Auto scroll forward",
      " <Shift+Tab> - Scroll left 5 places      <-> - Auto scroll backwards",
      " <Ctrl+Left> - Max left                <1-9> - Set Auto scroll speed",
      "<Ctrl+Right> - Max right         <Backspace> - Return from previous jump",
      "       <Esc> - Exit                            (Page#, Search, Bookmark)",
      "",
      "                       Press a key to continue....",
  };
  return kLines;
}

}  // namespace builder
