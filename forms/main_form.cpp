/*
 * Runs the builder's main form over a Settings record. The 18 items are laid out from item_layout
 * inside a window holding two framed boxes. A loop edits the focused item and passes the key that
 * ended the edit to form_key_step until the form is left. The action then decides what follows.
 * Make validates the input file, the EXE name and both numbers, then copies the check boxes into
 * the settings. Help and the manual run and return to the form, while quit or Esc closes it. Text
 * and number fields write the settings as soon as each edit ends.
 */
#include "forms/main_form.h"

#include <string>

#include "forms/colour_picker.h"
#include "forms/field_editor.h"
#include "forms/form.h"
#include "forms/manual.h"
#include "forms/message_box.h"
#include "forms/window.h"
#include "builder/settings.h"
#include "pc/dos_api.h"

namespace forms {

namespace {

namespace lay = builder::layout;

// Items in form order.
enum Item : int {
  kInputName = 1, kMaxLines, kLeftMargin, kFormFeeds, kExeName, kDocumentName, kCompanyName,
  kTextColour, kMonoColour, kMenuColour, kPageBreaks, kSkipMenu, kPrinting, kTsr,
  kMakeButton, kQuitButton, kHelpButton, kManualButton, kItemCount = kManualButton
};

constexpr int kButtonHelpTopic = 15;
constexpr int kFormColour = 0x70;

struct ItemLayout {
  std::string label;
  int kind;
  int row, column;
  int left = 0, right = 0;  // text fields: inside the brackets, closing bracket
};

std::string field_label(const char* text, int blanks) {
  return std::string(text) + "[" + std::string(size_t(blanks), ' ') + "]";
}

ItemLayout item_layout(int item) {
  switch (item) {
    // Traced: the shown label is 19 cells from column 11, so '[' falls at 30. The 35 blanks fill
    // 31 to 65, and ']' lands at 66, matching left and right.
    case kInputName: return {field_label("NName of Text File  ", 35), kTextField, 6, 11, 31, 66};
    case kMaxLines: return {field_label("PMaximum Lines Per Page  ", 2), kTextField, 8, 11, 36, 38};
    case kLeftMargin: return {field_label("MCurrent Left Margin  ", 2), kTextField, 9, 11, 33, 35};
    case kFormFeeds: return {"FNew Page at Form Feed", kCheckBox, 8, 44};
    case kExeName: return {field_label("EName of EXE File  ", 36), kTextField, 12, 11, 30, 66};
    case kDocumentName: return {field_label("DDocument Name  ", 39), kTextField, 13, 11, 27, 66};
    case kCompanyName: return {field_label("CCompany Name  ", 35), kTextField, 14, 11, 26, 61};
    case kTextColour: return {"xText Color (Color)", kCheckBox, 16, 11};
    case kMonoColour: return {"TText Color (Mono)", kCheckBox, 17, 11};
    case kMenuColour: return {"BBackground Color (Menu)", kCheckBox, 18, 11};
    case kPageBreaks: return {"gDisplay Page Breaks", kCheckBox, 19, 11};
    case kSkipMenu: return {"kSkip Menu on Start-Up", kCheckBox, 16, 42};
    case kPrinting: return {"aEnable Document Printing", kCheckBox, 17, 42};
    case kTsr: return {"REnable TSR Option", kCheckBox, 18, 42};
    // The leading blank gives this button no hot key and no highlighted character; F10 reaches it
    // as item kF10Item.
    case kMakeButton: return {" F10-Make EXE", kButton, 22, 8};
    case kQuitButton: return {"QESC-Quit", kButton, 22, 28};
    case kHelpButton: return {"HF1-Help", kButton, 22, 44};
    default: return {"VView Manual", kButton, 22, 59};
  }
}

// A marked box is -1, so the engine's ~ toggle gives 0 and back.
int flag(bool on) { return on ? -1 : 0; }

bool blank_name(const std::string& name) { return builder::without_trailing_blanks(name).empty(); }

class MainForm {
 public:
  MainForm(Context& c, builder::Settings& st) : c_(c), s_(c.screen), st_(st), items_(kItemCount + 1),
                                                labels_(kItemCount + 1) {}
  FormChoice run();

 private:
  void redraw();
  void paint_samples();
  void handle_focused_item();
  bool input_file_exists();
  // A number outside the form's range that the user never visited (from a
  // settings file): the range error, the nearest limit, the focus there.
  bool number_out_of_range(int item, int value, int minimum, int maximum);
  void error_box(const std::string& text) {
    s_.set_cursor(screen::CursorArgs{.row = kBoxRow});
    message_box(c_, "", text, "", true, kErrorColour);
  }

  Context& c_;
  screen::Screen& s_;
  builder::Settings& st_;
  ItemTable items_;
  LabelTable labels_;
  FormState fs_;
};

void MainForm::paint_samples() {
  // Only the low byte of each setting is used as an attribute.
  s_.paint_rect(16, 22, 16, 34, st_.color_text_color() & 0xFF);
  s_.paint_rect(17, 22, 17, 33, st_.mono_text_color() & 0xFF);
  s_.paint_rect(18, 28, 18, 39, st_.menu_background_color() & 0xFF);
}

void MainForm::redraw() {
  // A form that was left (current negative) gets its focus item back, and the default returns to
  // the first button.
  if (fs_.current < 0) fs_.current = -fs_.current;
  fs_.action = 1;
  draw_form(s_, fs_, labels_, items_);
  auto put = [&](int item, const std::string& value) {
    s_.set_cursor(items_[item].top, items_[item].left);
    s_.print_at_cursor(value, screen::kKeepAttribute);
  };
  put(kInputName, st_.input_file_name());
  put(kExeName, st_.exe_file_name());
  put(kDocumentName, st_.document_name());
  put(kCompanyName, st_.company_name());
  // Cut to the field, so that a value from a settings file that the form
  // would never write leaves the brackets alone.
  put(kMaxLines, number_text(st_.max_lines()).substr(0, 2));
  put(kLeftMargin, number_text(st_.left_margin()).substr(0, 2));
  paint_samples();
}

void MainForm::handle_focused_item() {
  const int item = fs_.current;
  FormItem& it = items_[item];
  const int colour = fs_.normal_colour;
  // The editor's entry mode is kept in the item's value, and its ending key goes to
  // fs_.pending_key for form_key_step.
  auto edit_text = [&](std::string value, int width) {
    s_.set_cursor(it.top, it.left);
    edit_field(c_, value, width, false, it.value, fs_.pending_key, colour);
    return value;
  };
  // The colour is written back only when one was chosen. The check box is then cleared, so it
  // works as a button that opens the picker, and the refresh repaints the samples and the box.
  auto pick = [&](int offset) {
    c_.help_topic = kPickerHelpTopic;
    int colour_value = st_.word(offset);
    if (pick_colour(c_, colour_value) != 0) st_.set_word(offset, int16_t(colour_value));
    it.value = 0;
    fs_.refresh = 1;
  };
  switch (item) {
    case kInputName: st_.set_input_file_name(edit_text(st_.input_file_name(), 35)); break;
    case kExeName: st_.set_exe_file_name(edit_text(st_.exe_file_name(), 36)); break;
    case kDocumentName: st_.set_document_name(edit_text(st_.document_name(), 39)); break;
    case kCompanyName: st_.set_company_name(edit_text(st_.company_name(), 35)); break;
    case kMaxLines: {
      int v = st_.max_lines();
      edit_number(c_, it.top, it.left, v, 2, kMaxMaxLines, kMinMaxLines, colour, it.value, fs_);
      st_.set_max_lines(int16_t(v));
      break;
    }
    case kLeftMargin: {
      int v = st_.left_margin();
      edit_number(c_, it.top, it.left, v, 2, kMaxLeftMargin, kMinLeftMargin, colour, it.value, fs_);
      st_.set_left_margin(int16_t(v));
      break;
    }
    // The value is nonzero only right after Space or the box's hot key toggled it.
    case kTextColour:
      if (it.value != 0) pick(lay::kColorTextColor);
      break;
    case kMonoColour:
      if (it.value != 0) pick(lay::kMonoTextColor);
      break;
    case kMenuColour:
      if (it.value != 0) pick(lay::kMenuBackgroundColor);
      break;
    default:
      break;
  }
}

bool MainForm::input_file_exists() {
  std::string name(builder::without_trailing_blanks(st_.input_file_name()));
  // When the field still shows the shortened command-line name, the full path is the one searched
  // for.
  if (!c_.long_input_path.empty() && name == c_.long_input_shown) name = c_.long_input_path;
  // A pattern would pass the search and still name no file to read.
  if (name.empty() || name.find_first_of("*?") != std::string::npos) return false;
  // find_first returning 0 means a matching entry was found.
  return pc::dos::find_first(c_.machine, name, 0x27) == 0;
}

bool MainForm::number_out_of_range(int item, int value, int minimum, int maximum) {
  if (value >= minimum && value <= maximum) return false;
  s_.set_cursor(screen::CursorArgs{.row = kBoxRow});
  message_box(c_, "Error",
              "Entry is out of range|Valid range for this number is " + number_text(minimum) + " - " +
                  number_text(maximum) + "|",
              "", true, kErrorColour);
  // The setting takes the nearer limit and the focus moves to that item; continue then redraws the
  // form showing the limit.
  const int16_t limit = int16_t(value > maximum ? maximum : minimum);
  if (item == kMaxLines) st_.set_max_lines(limit);
  else st_.set_left_margin(limit);
  fs_.current = item;
  return true;
}

FormChoice MainForm::run() {
  for (int i = 1; i <= kItemCount; ++i) {
    const ItemLayout sp = item_layout(i);
    labels_[i] = sp.label;
    FormItem& it = items_[i];
    it.kind = sp.kind;
    it.row = sp.row;
    it.column = sp.column;
    if (sp.kind == kTextField) {
      it.top = sp.row;
      it.left = sp.left;
      it.right = sp.right;
    }
  }
  // Only the main window gets a handle to close; the two boxes are drawn inside it.
  WindowRecord window{2, 5, 73, 22, -1, kFormColour, kFormColour, 1, builder::kBanner};
  const int handle = c_.windows.open_window(window);
  WindowRecord input_box{4, 8, 65, 6, 1, kFormColour, kFormColour, 0, "Input File"};
  WindowRecord output_box{11, 8, 65, 9, 1, kFormColour, kFormColour, 0, "Output File"};
  c_.windows.draw_window(input_box);
  c_.windows.draw_window(output_box);
  items_[kFormFeeds].value = flag(st_.form_feed_breaks());
  items_[kPageBreaks].value = flag(st_.show_page_breaks());
  items_[kSkipMenu].value = flag(st_.skip_menu());
  items_[kPrinting].value = flag(st_.printing_enabled());
  items_[kTsr].value = flag(st_.tsr_enabled());
  fs_.current = 1;

  for (;;) {
    redraw();
    // This holds the item that was focused when the form was left, so help can return the focus
    // there.
    int remembered = fs_.current;
    while (fs_.current >= 0) {
      // Items up to kTsr use their own number as the help topic, and every button uses topic 15.
      c_.help_topic = fs_.current <= kTsr ? fs_.current : kButtonHelpTopic;
      handle_focused_item();
      // The picker may have changed a colour, so the samples are repainted before the next key.
      if (fs_.refresh != 0) paint_samples();
      remembered = fs_.current;
      form_key_step(s_, fs_, labels_, items_);
    }

    // The action is the button's ordinal in table order (1 make, 2 quit, 3 help, 4 manual), or -1
    // after Esc.
    switch (fs_.action) {
      case 1:
        if (!input_file_exists()) {
          error_box("|Cannot find the specified input file|");
          fs_.current = kInputName;
          // continue restarts the outer loop, which redraws the form with the focus on the field
          // in error.
          continue;
        }
        if (blank_name(st_.exe_file_name())) {
          error_box("|Please enter a valid name|for the EXE file|");
          fs_.current = kExeName;
          continue;
        }
        if (number_out_of_range(kMaxLines, st_.max_lines(), kMinMaxLines, kMaxMaxLines)) continue;
        if (number_out_of_range(kLeftMargin, st_.left_margin(), kMinLeftMargin, kMaxLeftMargin)) continue;
        // The check boxes reach the settings only here, so quitting leaves their settings
        // unchanged.
        st_.set_form_feed_breaks(items_[kFormFeeds].value != 0);
        st_.set_show_page_breaks(items_[kPageBreaks].value != 0);
        st_.set_skip_menu(items_[kSkipMenu].value != 0);
        st_.set_printing_enabled(items_[kPrinting].value != 0);
        st_.set_tsr_enabled(items_[kTsr].value != 0);
        c_.windows.close_window(handle);
        return FormChoice::make;
      // Action 3 comes from the help button or from F1 (item kF1Item).
      case 3:
        give_help(c_);
        fs_.current = remembered;
        fs_.refresh = 1;
        continue;
      case 4:
        run_manual(c_);
        // After the manual, the focus restarts at the first field.
        fs_.current = kInputName;
        fs_.refresh = 1;
        continue;
      default:  // the quit button, or Esc
        c_.windows.close_window(handle);
        return FormChoice::quit;
    }
  }
}

}  // namespace

FormChoice main_form(Context& c, builder::Settings& settings) {
  MainForm form(c, settings);
  return form.run();
}

}  // namespace forms
