// Cell formats, fonts and the per-cell format setters.
#include <cmath>
#include <cstring>

#include "TK/tk_except.h"
#include "TK/tk_log.h"
#include "XLS/xls_assert.h"
#include "XLS/xls_globals.h"
#include "XLS/xls_unit.h"
#include "XLS/xls_workbook.h"

namespace xls_core {

namespace {

// Each table maps an option index, checked against its length through count_of, to the byte stored
// in the format; callers pass the position, not the value.
const std::uint8_t halign_values[] = {0, 1, 2, 3, 4, 5, 6};
const std::uint8_t valign_values[] = {0, 1, 2, 3};
const std::uint8_t indent_values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 64, 128};
const std::uint8_t rotation_values[] = {0, 255, 90, 180};
const std::uint8_t fill_values[] = {0, 1, 3, 2, 4, 17, 18, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::uint8_t colour_values[] = {
    0,  8,  60, 59, 58, 56, 18, 62, 63, 16, 53, 19, 17, 21, 12, 54, 23, 10, 52, 50,
    57, 49, 48, 20, 55, 14, 51, 13, 11, 15, 40, 61, 22, 45, 47, 43, 42, 41, 44, 46,
    9,  24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 64, 65};

constexpr int num_borders = 5;
constexpr int num_border_styles = 8;
// sizeof of a byte array is its element count, so this is the number of entries in colour_values.
constexpr int num_colours = sizeof colour_values;

// Defaults of the attribute record that the group bits compare with.
constexpr std::uint8_t def_valign = 2, def_pattern = 64, def_pattern_bg = 65;

// A cell XF marks a group that differs from the default; a style XF clears it.
void mark_group(xf_value_t& v, bool differs, std::uint8_t bit)
{
    // Setting an attribute back to its default leaves the bit as it was; only a differing value
    // changes it.
    if (!differs)
        return;
    // For a style XF the bit is cleared instead of set.
    if (v.flags & xf_cell)
        v.used = static_cast<std::uint8_t>(v.used | bit);
    else
        v.used = static_cast<std::uint8_t>(v.used & ~bit);
}

// True when the option passed its checks.
bool check(bool ok, const char* expr, int line)
{
    // A failed check is reported through xls_assert_dispatch and returned, so the setter returns
    // without changing anything.
    if (!ok)
        xls_assert_dispatch(expr, xls_src_extformat, line, "???");
    return ok;
}

// 0 <= o < count, checked (and reported) on two consecutive lines.
bool check_index(int o, int count, const char* low_expr, const char* high_expr, int line)
{
    // Short-circuit: a negative value reports only the low bound, and the high bound is reported
    // one line further on.
    return check(o >= 0, low_expr, line) && check(o < count, high_expr, line + 1);
}

template <std::size_t N>
constexpr int count_of(const std::uint8_t (&)[N])
{
    // The length is known at compile time, so the limits follow the tables when entries change.
    return static_cast<int>(N);
}

}  // namespace

bool xf_value_t::operator==(const xf_value_t& o) const
{
    // Only the low five flag bits take part, so higher flag bits never make two values differ; the
    // group bits in used do.
    return font == o.font && format == o.format && halign == o.halign && valign == o.valign &&
           indent == o.indent && rotation == o.rotation && fill == o.fill && pattern_colour == o.pattern_colour &&
           pattern_bg == o.pattern_bg && (flags & 0x1F) == (o.flags & 0x1F) &&
           std::memcmp(border_style, o.border_style, sizeof border_style) == 0 &&
           std::memcmp(border_colour, o.border_colour, sizeof border_colour) == 0 && used == o.used;
}

const font_t* xf_t::GetFont() const
{
    tk_log::write(1, "xf_t::GetFont(font=%p)", static_cast<const void*>(value_.font));
    // May be null, since SetFont accepts a null font.
    return value_.font;
}

void xf_t::SetBorderStyle(xf_value_t& v, int side, int style)
{
    if (!check_index(side, num_borders, "side >= 0", "side < _NUM_BORDERS", 774) ||
        !check_index(style, num_border_styles, "style >= 0", "style < _NUM_BORDER_STYLES", 776))
        return;
    v.border_style[side] = static_cast<std::uint8_t>(style);
    mark_group(v, style != 0, 0x20);
    // A cell XF whose border on that side still has colour 0 gets colour value 64 along with the
    // style; a style XF keeps its colour.
    if ((v.flags & xf_cell) && v.border_colour[side] == 0)
        v.border_colour[side] = 64;
}

void xf_t::SetBorderColor(xf_value_t& v, int side, int color)
{
    if (!check_index(side, num_borders, "side >= 0", "side < _NUM_BORDERS", 791) ||
        !check_index(color, num_colours, "color >= 0", "color < _NUM_COLOR_NAMES", 793))
        return;
    v.border_colour[side] = colour_values[color];
    // The group is marked by the colour's index, not the stored value, so index 0 never marks it.
    mark_group(v, color != 0, 0x20);
}

void xf_t::SetHAlign(xf_value_t& v, int o)
{
    if (!check_index(o, count_of(halign_values), "ha_option >= 0", "ha_option < _NUM_HALIGN_OPTIONS", 943))
        return;
    v.halign = halign_values[o];
    mark_group(v, v.halign != 0, 0x10);
}

void xf_t::SetVAlign(xf_value_t& v, int o)
{
    if (!check_index(o, count_of(valign_values), "va_option >= 0", "va_option < _NUM_VALIGN_OPTIONS", 961))
        return;
    v.valign = valign_values[o];
    // Compared with def_valign, so option 2 leaves the group unmarked.
    mark_group(v, v.valign != def_valign, 0x10);
}

void xf_t::SetIndent(xf_value_t& v, int o)
{
    if (!check_index(o, count_of(indent_values), "indent_option >= 0", "indent_option < _NUM_INDENT_OPTIONS", 978))
        return;
    v.indent = indent_values[o];
    mark_group(v, v.indent != 0, 0x10);
}

void xf_t::SetRotation(xf_value_t& v, int o)
{
    if (!check_index(o, count_of(rotation_values), "ori_option >= 0", "ori_option < _NUM_TXTORI_OPTIONS", 996))
        return;
    v.rotation = rotation_values[o];
    mark_group(v, v.rotation != 0, 0x10);
}

void xf_t::SetFillForeColour(xf_value_t& v, int c)
{
    if (!check_index(c, num_colours, "color >= 0", "color < _NUM_COLOR_NAMES", 1014))
        return;
    v.pattern_colour = colour_values[c];
    // Compared on the stored value against 64, not on the index. SetFillBackColour does the same
    // against 65.
    mark_group(v, v.pattern_colour != def_pattern, 0x40);
}

void xf_t::SetFillBackColour(xf_value_t& v, int c)
{
    if (!check_index(c, num_colours, "color >= 0", "color < _NUM_COLOR_NAMES", 1039))
        return;
    v.pattern_bg = colour_values[c];
    mark_group(v, v.pattern_bg != def_pattern_bg, 0x40);
}

void xf_t::SetFillStyle(xf_value_t& v, int f)
{
    if (!check_index(f, count_of(fill_values), "fill >= 0", "fill < _NUM_FILL_OPTIONS", 1064))
        return;
    v.fill = fill_values[f];
    mark_group(v, v.fill != 0, 0x40);
}

void xf_t::SetWrap(xf_value_t& v, bool wrap)
{
    // Only the xf_wrap bit changes, and turning wrap off does not mark the group.
    v.flags = static_cast<std::uint8_t>(wrap ? (v.flags | xf_wrap) : (v.flags & ~xf_wrap));
    mark_group(v, wrap, 0x10);
}

void xf_t::SetFont(xf_value_t& v, const font_t* font)
{
    v.font = font;
    // A null font is stored and leaves the font bit as it was.
    mark_group(v, font != nullptr, 0x08);
}

void xf_t::SetFormat(xf_value_t& v, int o)
{
    std::uint16_t f = 0;
    // Options 0 to 22 are stored as they are, and 23 to 35 are shifted by 14 (23 gives 37, 35
    // gives 49). Any other option becomes 0 with no report.
    if (o >= 0 && o <= 22)
        f = static_cast<std::uint16_t>(o);
    else if (o >= 23 && o <= 35)
        f = static_cast<std::uint16_t>(o + 14);
    v.format = f;
    mark_group(v, f != 0, 0x04);
}

// ---- cells ----

cell_t::cell_t(CGlobalRecords& globals, std::uint32_t row, std::uint32_t col, xf_t* xf)
    : globals_(globals), xf_(xf ? xf : globals.DefaultCellXF()), row_(row), col_(col)
{
}

namespace {
// A cell's own copy of its format: a user cell XF that keeps the font.
xf_value_t copy_for_cell(const xf_t& xf)
{
    xf_value_t v = xf.Value();
    // The copy is always a user cell XF, so mark_group sets group bits on it. The font bit is set
    // whenever a font is present, even if the source XF had it cleared.
    v.flags = static_cast<std::uint8_t>(v.flags | xf_cell | xf_user);
    if (v.font)
        v.used = static_cast<std::uint8_t>(v.used | 0x08);
    return v;
}

// The cell's font (the default font without one) with another name and height.
const font_t* font_variant(CGlobalRecords& globals, const xf_t& xf, const std::string* name, int height)
{
    // A null name keeps the base font's name and a negative height keeps its height. Every other
    // attribute is copied, so FindFont is asked for a font differing only in those two.
    const font_t* base = xf.Value().font ? xf.Value().font : globals.GetDefaultFont();
    return globals.FindFont(name ? *name : base->GetName(),
                            height >= 0 ? static_cast<std::uint16_t>(height) : base->GetHeight(),
                            base->GetBoldness(), base->GetScript(), base->GetAttributes(), base->GetColour(),
                            base->GetUnderline(), base->GetFamily(), base->GetCharset());
}
}  // namespace

namespace {
// The codes of the edits a cell's format goes through (the argument in the low 24 bits).
enum change_op : std::uint32_t {
    // Values 1 to 6 fill the high byte of a code, so no edit has 0 there.
    change_border = 1, change_halign, change_valign, change_wrap, change_font_height, change_font_name
};

// The code of an edit whose argument is in range; an edit out of range is
// made (and reported) every time.
std::uint32_t change_code(change_op op, int arg, int count)
{
    // Example: change_halign (2) with option 3 gives (2 << 24) | 3.
    return arg >= 0 && arg < count ? (std::uint32_t{op} << 24) | static_cast<std::uint32_t>(arg)
                                   : CGlobalRecords::no_change_code;
}
}  // namespace

template <class Edit>
xf_t* cell_t::change_xf(std::uint32_t change, Edit edit)
{
    // Kept before xf_ changes, because the cache is keyed on the XF the cell had.
    const xf_t* from = xf_;
    // A known result for this XF and edit is reused without running the edit.
    if (xf_t* known = globals_.ChangedXF(from, change))
        return xf_ = known;
    xf_value_t v = copy_for_cell(*xf_);
    edit(v);
    // findXF gives the XF equal to the edited value, so cells with the same format share one.
    xf_ = globals_.findXF(v);
    globals_.NoteChangedXF(from, change, xf_);
    return xf_;
}

xf_t* cell_t::set_border(int side, int style)
{
    const bool valid = side >= 0 && side < num_borders && style >= 0 && style < num_border_styles;
    // Side and style fold into one argument below 5 * 8 = 40; for example, side 2 with style 3
    // gives 19. Invalid input goes straight to no_change_code, and SetBorderStyle reports it.
    const std::uint32_t change = valid ? change_code(change_border, side * num_border_styles + style,
                                                     num_borders * num_border_styles)
                                       : CGlobalRecords::no_change_code;
    return change_xf(change, [&](xf_value_t& v) { xf_t::SetBorderStyle(v, side, style); });
}

xf_t* cell_t::set_halign(int option)
{
    return change_xf(change_code(change_halign, option, count_of(halign_values)),
                     [&](xf_value_t& v) { xf_t::SetHAlign(v, option); });
}

xf_t* cell_t::set_valign(int option)
{
    return change_xf(change_code(change_valign, option, count_of(valign_values)),
                     [&](xf_value_t& v) { xf_t::SetVAlign(v, option); });
}

xf_t* cell_t::set_wrap(bool wrap)
{
    // Wrap is argument 1 or 0 out of a count of 2, so both states have a code.
    return change_xf(change_code(change_wrap, wrap ? 1 : 0, 2), [&](xf_value_t& v) { xf_t::SetWrap(v, wrap); });
}

xf_t* cell_t::set_font_height(int height)
{
    // Clamped first, so every height has a code in 0 to max_font_height.
    if (height < min_font_height)
        height = min_font_height;
    if (height > max_font_height)
        height = max_font_height;
    return change_xf(change_code(change_font_height, height, max_font_height + 1), [&](xf_value_t& v) {
        // The edit runs inside change_xf before xf_ is reassigned, so *xf_ is still the cell's old
        // format here.
        xf_t::SetFont(v, font_variant(globals_, *xf_, nullptr, height));
    });
}

xf_t* cell_t::set_font_name(const std::string& name)
{
    // no_change_code from FontNameCode passes through unchanged. Other codes must fit in 24 bits;
    // larger ones also become no_change_code.
    const std::uint32_t n = globals_.FontNameCode(name);
    const std::uint32_t change = n == CGlobalRecords::no_change_code
                                     ? n
                                     : change_code(change_font_name, static_cast<int>(n), 1 << 24);
    return change_xf(change, [&](xf_value_t& v) { xf_t::SetFont(v, font_variant(globals_, *xf_, &name, -1)); });
}

label_t::label_t(CGlobalRecords& globals, std::uint32_t row, std::uint32_t col, const std::u16string& text,
                 xf_t* xf)
    : cell_t(globals, row, col, xf), text_(text), long_(text.size() >= 256)
{
    // Checked after long_ is set but before registration, so a refused text never reaches
    // AddLongLabel. The destructor does not run for a throwing constructor either.
    if (text_.size() > max_cell_chars)
        throw tk_exception("A cell text has " + std::to_string(text_.size()) +
                               " characters; a worksheet cell holds at most 32767.",
                           tk_level_error);
    // A text of 256 characters or more is registered and gets a serial, which the destructor hands
    // back with the pointer.
    if (long_)
        serial_ = globals.AddLongLabel(this);
}

label_t::~label_t()
{
    if (long_)
        globals_.RemoveLongLabel(serial_, this);
}

std::size_t label_t::RecordSize() const
{
    // A long label's record has a fixed size of 14.
    if (long_)
        return 14;
    // Otherwise the size is 13 plus one byte per character when the text is compressible and two
    // when not, so abc gives 16 or 19.
    return 13 + (CUnit::IsCompressible(text_) ? text_.size() : 2 * text_.size());
}

number_t::number_t(CGlobalRecords& globals, std::uint32_t row, std::uint32_t col, double value, xf_t* xf)
    : cell_t(globals, row, col, xf), value_(value)
{
}

}  // namespace xls_core
