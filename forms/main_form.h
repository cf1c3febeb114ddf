#pragma once
// The builder's main form: the input and document program names, page
// settings, title lines, colours and switches, edited in place; F10 makes
// the document program, Esc quits, F1 shows help, "View Manual" runs the
// manual.
#include "builder/settings.h"
#include "forms/context.h"

namespace forms {

enum class FormChoice { quit, make };

// Edits the record and the two names of the settings image in place. On
// "make" every value shown has been stored; on "quit" what was stored by
// leaving a field or choosing a colour stays stored.
FormChoice main_form(Context& c, builder::Settings& settings);

// The form's ranges for the two numbers.
inline constexpr int kMinMaxLines = 23, kMaxMaxLines = 80;
inline constexpr int kMinLeftMargin = 0, kMaxLeftMargin = 20;

}  // namespace forms
