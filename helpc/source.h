#pragma once
// The readable help source, read into the model (format.h writes it).
//
//   # a comment
//   title "Quillmere help"            text for the header's free bytes
//   window left=3 top=3 width=74 height=18 frame=-2    (before the first
//   colours frame=1F text=1F link=1E selected=70        topic: defaults
//   options initial=0 layer=0 continued=0 history=1     for all topics)
//   topic 1 some-label                 topics numbered 1, 2, 3 ... in order
//   window ... / colours ... / options ...      this topic's own settings
//   link line=2 column=5 extent=3 key=A target=next   a link by position
//   text                               the lines, up to a line "end"
//   Plain text {#1E}coloured{#text} and {link A 3|a link to topic 3}.
//   end
//
// In text lines: {#XX} a colour escape (hex attribute, or #text / #link for
// the topic's colours); {link K TARGET|words} a link with selection
// character K shown in the link colour; {mark K TARGET|words} the same link
// without the colour change; {} nothing (so a line "end{}" is the word
// end); {{ and }} are braces. TARGET: a topic number or label, next, back
// or none. Characters are UTF-8 and must exist in code page 437.
#include <string>
#include <string_view>
#include <vector>

#include "helpc/model.h"

namespace helpc {

// Reads and checks the source. On failure returns false with error as
// "FILE:LINE: reason". Warnings (lines cut at the window edge) are added to
// warnings in the same form.
bool parse_source(std::string_view text, const std::string& file_name, HelpSource& out, std::string& error,
                  std::vector<std::string>* warnings = nullptr);

}  // namespace helpc
