// Worksheet model and the records of one sheet.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "TK/tk_except.h"
#include "TK/tk_log.h"
#include "XLS/xls_globals.h"
#include "XLS/xls_spill.h"
#include "XLS/xls_unit.h"
#include "XLS/xls_workbook.h"

namespace xls_core {

namespace {

// Written into DEFAULTROWHEIGHT in twips, as 15 * 20 = 300.
constexpr std::uint16_t default_row_height = 15;   // points
constexpr std::uint16_t default_col_width = 10;    // characters
// Used in the ROW record of a row that has no rowheight() entry. Any other height sets the extra
// 0x40 option bit below.
constexpr std::uint16_t plain_row_height = 264;    // twips, a ROW without height entry
// 2 + 8 * 1027 = 8218 body bytes, which stays within the 8224-byte body limit of a BIFF8 record.
constexpr std::size_t merges_per_record = 1027;
// Each block of ROW records ends with one DBCELL, and the INDEX lists the position of each DBCELL.
constexpr std::uint32_t rows_per_block = 16;

// Orders keys by row, then column, because check_cell keeps every column below 256. The largest
// key is 65535 * 256 + 255, which fits easily in 32 bits.
std::uint32_t cell_key(std::uint32_t row, std::uint32_t col)
{
    return row * max_cols + col;
}

// The sheet-local numbers of the formats and long labels that a sheet's
// records name (sheet_records_t).
constexpr std::uint16_t overflow_id = 0xFFFF;

// Numbers formats in the order they are first seen and gives each long label a slot. MakeRecords
// writes these numbers into records, and ResolveRecords later maps them back through the same
// sheet_records_t.
class local_ids {
public:
    explicit local_ids(sheet_records_t& form) : form_(form) {}
    // The format's number in the table, made when new; past 0xFFFE formats
    // (a sheet of absurdly many) the number is 0xFFFF.
    std::uint16_t add(const xf_t* x)
    {
        // Keyed by pointer: a format already numbered keeps its number, so form_.xfs gets one
        // entry per distinct pointer.
        auto it = xfs_.find(x);
        if (it != xfs_.end())
            return it->second;
        // Once 65535 formats are listed, the size reaches 0xFFFF. That format and every later one
        // then share the number 0xFFFF, while form_.xfs still lists them all.
        auto id = static_cast<std::uint16_t>(std::min<std::size_t>(form_.xfs.size(), overflow_id));
        form_.xfs.push_back(x);
        xfs_.emplace(x, id);
        return id;
    }
    // The number a record names; one of 0xFFFF has its format in `overflow`,
    // in the order of the records.
    std::uint16_t xf(const xf_t* x)
    {
        // Each record that names an overflowed format appends that format again. ResolveRecords
        // then takes them back one per 0xFFFF field, in stream order.
        std::uint16_t id = add(x);
        if (id == overflow_id)
            form_.overflow.push_back(x);
        return id;
    }
    // The LABELSST record holds this slot, not the serial. ResolveRecords turns the slot into the
    // SST index through the serial.
    std::uint32_t label(const label_t& l)
    {
        form_.serials.push_back(l.Serial());
        return static_cast<std::uint32_t>(form_.serials.size() - 1);
    }

private:
    sheet_records_t& form_;
    std::unordered_map<const xf_t*, std::uint16_t> xfs_;
};

// Returns the stream position of the record.
std::size_t add_cell_record(CDataStorage& out, const cell_t& cell, local_ids& ids)
{
    // Any cell that is not a label_t is written as a number_t.
    const auto* label = dynamic_cast<const label_t*>(&cell);
    CRecord r(!label ? rec_number : label->IsLong() ? rec_labelsst : rec_label);
    // RecordSize includes the 4-byte header, so only the body size is reserved.
    r.Reserve(cell.RecordSize() - 4);
    r.AppendWord(static_cast<std::uint16_t>(cell.GetRow()));
    r.AppendWord(static_cast<std::uint16_t>(cell.GetCol()));
    // This is a sheet-local number. ResolveRecords overwrites it at body offset 4.
    r.AppendWord(ids.xf(cell.GetXF()));
    if (!label)
        r.AppendDouble(static_cast<const number_t&>(cell).GetValue());
    else if (label->IsLong())
        r.AppendDword(ids.label(*label));
    else
        r.AddUnicodeString(label->GetText(), CUnit::count16);
    return out.Add(r);
}

// Little-endian helpers that ResolveRecords uses to patch record bytes in place.
std::uint16_t word_at(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t dword_at(const std::uint8_t* p)
{
    return word_at(p) | (static_cast<std::uint32_t>(word_at(p + 2)) << 16);
}

void set_word(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void set_dword(std::uint8_t* p, std::uint32_t v)
{
    set_word(p, static_cast<std::uint16_t>(v));
    set_word(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// The records after the row blocks: MERGEDCELLS (as many as the ranges
// need), WINDOW2 (the first sheet is the selected one) and EOF.
void add_closing_records(CDataStorage& tail, const std::vector<range_t>& merges, bool first_sheet)
{
    // For example, 2500 ranges give records of 1027, 1027 and 446 ranges. No ranges give no
    // MERGEDCELLS record.
    for (std::size_t i = 0; i < merges.size(); i += merges_per_record) {
        std::size_t n = std::min(merges_per_record, merges.size() - i);
        CRecord r(rec_mergedcells);
        r.Reserve(2 + 8 * n);
        r.AppendWord(static_cast<std::uint16_t>(n));
        for (std::size_t k = i; k < i + n; ++k) {
            // The order here is first row, last row, first column, last column, which differs from
            // the argument order of merge().
            r.AppendWord(static_cast<std::uint16_t>(merges[k].first_row));
            r.AppendWord(static_cast<std::uint16_t>(merges[k].last_row));
            r.AppendWord(static_cast<std::uint16_t>(merges[k].first_col));
            r.AppendWord(static_cast<std::uint16_t>(merges[k].last_col));
        }
        tail.Add(r);
    }
    {
        CRecord r(rec_window2);
        // For the first sheet, bits 0x0600 are added to the option word.
        r.AppendWord(first_sheet ? 0x06BE : 0x00BE);
        r.AppendWord(0);
        r.AppendWord(0);
        r.AppendWord(64);
        r.AppendWord(0);
        r.AppendWord(0);
        r.AppendWord(0);
        r.AppendDword(0);
        tail.Add(r);
    }
    {
        CRecord r(rec_eof);
        tail.Add(r);
    }
}

}  // namespace

worksheet::worksheet(CGlobalRecords& globals, std::uint16_t index) : globals_(globals), index_(index) {}

void worksheet::check_cell(std::uint32_t row, std::uint32_t col, const char* what) const
{
    // Row and column are unsigned, so one upper check catches every bad value. The messages name
    // the last valid index.
    if (row >= max_rows)
        throw tk_exception(std::string(what) + ": row " + std::to_string(row) +
                               " is beyond the last row of a worksheet (65535).",
                           tk_level_error);
    if (col >= max_cols)
        throw tk_exception(std::string(what) + ": column " + std::to_string(col) +
                               " is beyond the last column of a worksheet (255).",
                           tk_level_error);
}

cell_t* worksheet::label(std::uint32_t row, std::uint32_t col, const std::string& text, xf_t* xf)
{
    // Every label ends in the UTF-16 overload, so all of them pass the same check_cell.
    return label(row, col, widen_latin1(text), xf);
}

cell_t* worksheet::label(std::uint32_t row, std::uint32_t col, const std::wstring& text, xf_t* xf)
{
    std::u16string t;
    t.reserve(text.size());
    // Where wchar_t is 16 bits, every unit is below 0x10000 and is copied as it is, surrogates
    // included. With a 32-bit wchar_t, each code point is converted.
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c < 0x10000) {
            t.push_back(static_cast<char16_t>(c));   // UTF-16 units pass as they are
        } else if (c <= 0x10FFFF) {
            c -= 0x10000;
            t.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            t.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            t.push_back(u'\uFFFD');
        }
    }
    return label(row, col, t, xf);
}

cell_t* worksheet::label(std::uint32_t row, std::uint32_t col, const std::u16string& text, xf_t* xf)
{
    check_cell(row, col, "Text cell");
    // The sheet owns the cell. The returned pointer is valid until a later cell at the same
    // position replaces it, or until the sheet is destroyed.
    return PlaceCell(std::unique_ptr<cell_t>(new label_t(globals_, row, col, text, xf)));
}

cell_t* worksheet::number(std::uint32_t row, std::uint32_t col, double value, xf_t* xf)
{
    // A NUMBER record holding an infinity or a NaN reads back as garbage or
    // an error value; keep such values readable as text.
    if (!std::isfinite(value))
        return label(row, col, std::string(std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf"), xf);
    // Only finite values reach this line. The text path above runs its own check inside label().
    check_cell(row, col, "Number cell");
    return PlaceCell(std::unique_ptr<cell_t>(new number_t(globals_, row, col, value, xf)));
}

cell_t* worksheet::PlaceCell(std::unique_ptr<cell_t> cell)
{
    std::uint32_t row = cell->GetRow(), col = cell->GetCol();
    // Bounds only grow. Their starting values make the first cell set all four, and MakeRecords
    // ignores the bounds while cells_ is empty.
    if (row < first_row_)
        first_row_ = row;
    if (row > last_row_)
        last_row_ = row;
    if (col < first_col_)
        first_col_ = col;
    if (col > last_col_)
        last_col_ = col;
    cell_t* raw = cell.get();
    // Cells mostly arrive in order, so the end is the usual place.
    std::uint32_t key = cell_key(row, col);
    // lower_bound both detects an existing cell at this key and serves as the insertion hint, so
    // an in-order append costs amortized constant time.
    auto it = cells_.lower_bound(key);
    if (it != cells_.end() && it->first == key)
        it->second = std::move(cell);   // the later cell replaces the earlier one
    else
        cells_.emplace_hint(it, key, std::move(cell));
    return raw;
}

const cell_t* worksheet::GetCell(std::uint32_t row, std::uint32_t col) const
{
    auto it = cells_.find(cell_key(row, col));
    // A position without a cell gives nullptr.
    return it == cells_.end() ? nullptr : it->second.get();
}

bool worksheet::merge(std::uint32_t first_row, std::uint32_t first_col, std::uint32_t last_row,
                      std::uint32_t last_col)
{
    check_cell(first_row, first_col, "Merged range");
    check_cell(last_row, last_col, "Merged range");
    // Both corners passed the limit checks first, so a reversed range inside the limits gives
    // false and a log entry, not an exception.
    if (first_row > last_row || first_col > last_col) {
        tk_log::write(1, "worksheet::merge(%u,%u,%u,%u) refused: reversed range", first_row, first_col, last_row,
                      last_col);
        return false;
    }
    // Readers reject overlapping merged ranges, so a range that touches an
    // earlier one is left out.
    for (std::uint32_t r = first_row; r <= last_row; ++r) {
        auto row = merged_rows_.find(r);
        if (row == merged_rows_.end())
            continue;
        // prev(next) is the row's span with the greatest first column not past last_col. Spans in
        // a row never overlap, so only that span can reach first_col. For example, with span 2..4,
        // a new 5..7 passes (4 < 5), while a new 3..6 is refused (4 >= 3).
        auto next = row->second.upper_bound(last_col);
        if (next != row->second.begin() && std::prev(next)->second >= first_col) {
            tk_log::write(1, "worksheet::merge(%u,%u,%u,%u) refused: overlaps an earlier range", first_row,
                          first_col, last_row, last_col);
            return false;
        }
    }
    // Spans are inserted only after every row has passed, so a refused range leaves merged_rows_
    // unchanged.
    for (std::uint32_t r = first_row; r <= last_row; ++r)
        merged_rows_[r].emplace(first_col, last_col);
    // merges_ keeps insertion order. Its indices are the ones shrink_merge and Merges() use.
    merges_.push_back(range_t{first_row, last_row, first_col, last_col});
    return true;
}

void worksheet::shrink_merge(std::size_t i, std::uint32_t last_row, std::uint32_t last_col)
{
    if (i >= merges_.size())
        return;
    range_t& m = merges_[i];
    // An index out of range, or a new corner outside the range, leaves everything unchanged.
    if (last_row < m.first_row || last_row > m.last_row || last_col < m.first_col || last_col > m.last_col)
        return;
    const bool one_cell = last_row == m.first_row && last_col == m.first_col;
    for (std::uint32_t r = m.first_row; r <= m.last_row; ++r) {
        auto row = merged_rows_.find(r);
        if (row == merged_rows_.end())
            continue;
        // Spans are keyed by first column, which the range keeps, so this erases exactly this
        // range's span in the row.
        row->second.erase(m.first_col);
        // Rows past the new last row lose their span, and the rows kept get the narrower span.
        if (r <= last_row && !one_cell)
            row->second.emplace(m.first_col, last_col);
        if (row->second.empty())
            merged_rows_.erase(row);
    }
    if (one_cell) {
        // Erasing shifts the later ranges down, so their indices drop by one.
        merges_.erase(merges_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    m.last_row = last_row;
    m.last_col = last_col;
}

void worksheet::colwidth(std::uint32_t col, std::uint32_t width, xf_t* xf)
{
    // Only the column is checked here; row 0 always passes.
    check_cell(0, col, "Column width");
    if (width > max_colwidth)
        width = max_colwidth;
    colinfos_.insert_or_assign(col, colinfo_t{xf, col, col, static_cast<std::uint16_t>(width), 0});
}

void worksheet::rowheight(std::uint32_t row, std::uint32_t height, xf_t* xf)
{
    check_cell(row, 0, "Row height");
    // Heights outside the range are clamped, not refused: 1 becomes 2, and 9000 becomes 8192.
    if (height < min_rowheight)
        height = min_rowheight;
    if (height > max_rowheight)
        height = max_rowheight;
    rowheights_.insert_or_assign(row, rowheight_t{xf, row, static_cast<std::uint16_t>(height)});
}

// Appends with repeats. Null formats of columns and rows are skipped. local_ids::add later drops
// the repeats.
void worksheet::UsedFormats(std::vector<const xf_t*>& out) const
{
    for (auto& c : cells_)
        out.push_back(c.second->GetXF());
    for (auto& c : colinfos_)
        if (c.second.xf)
            out.push_back(c.second.xf);
    for (auto& r : rowheights_)
        if (r.second.xf)
            out.push_back(r.second.xf);
}

sheet_records_t worksheet::MakeRecords() const
{
    sheet_records_t form;
    local_ids ids(form);
    // Every format the sheet holds counts as used, also one no record names
    // (a row height below the last cell's row); the default stands for none.
    std::vector<const xf_t*> used;
    // Adding every format before any record is written gives the low numbers in UsedFormats order:
    // cells first, then columns, then rows.
    UsedFormats(used);
    for (const xf_t* x : used)
        ids.add(x);
    // Used in COLINFO and ROW records whose entry has no format.
    const xf_t* none = globals_.DefaultCellXF();

    CDataStorage out;
    // 0x0010 is the BIFF8 BOF type of a worksheet substream.
    out.Add(MakeBof(0x0010));
    // Everything after the INDEX goes to a second stream first, so that the
    // INDEX can name where its DBCELL records and DEFCOLWIDTH land.
    CDataStorage tail;
    {
        CRecord r(rec_defaultrowheight);
        r.AppendWord(default_row_height != 15 ? 1 : 0);
        r.AppendWord(default_row_height * 20);
        tail.Add(r);
    }
    for (auto& e : colinfos_) {
        const colinfo_t& c = e.second;
        CRecord r(rec_colinfo);
        r.AppendWord(static_cast<std::uint16_t>(c.first_col));
        r.AppendWord(static_cast<std::uint16_t>(c.last_col));
        r.AppendWord(c.width);
        r.AppendWord(ids.xf(c.xf ? c.xf : none));
        r.AppendWord(c.options);
        r.AppendWord(0);
        tail.Add(r);
    }
    // An offset within tail. The INDEX later adds tail's start to it.
    std::size_t defcolwidth_at;
    {
        CRecord r(rec_defcolwidth);
        r.AppendWord(default_col_width);
        defcolwidth_at = tail.Add(r);
    }
    {
        // An empty sheet has zero bounds.
        bool empty = cells_.empty();
        CRecord r(rec_dimension);
        // The row and column ends are one past the last used. For example, cells in rows 3..9 and
        // columns 1..4 give 3, 10, 1 and 5.
        r.AppendDword(empty ? 0 : first_row_);
        r.AppendDword(empty ? 0 : last_row_ + 1);
        r.AppendWord(static_cast<std::uint16_t>(empty ? 0 : first_col_));
        r.AppendWord(static_cast<std::uint16_t>(empty ? 0 : last_col_ + 1));
        r.AppendWord(0);
        tail.Add(r);
    }

    // Row blocks: up to 16 ROW records, their cells, one DBCELL.
    std::vector<std::size_t> dbcells;
    // Walks cells and row heights together in row order. Each ROW record is for the smaller of the
    // next cell's row and the next height entry's row.
    auto cit = cells_.begin();
    auto hit = rowheights_.begin();
    while (cit != cells_.end()) {
        // The DBCELL offsets count from this position, which is where the block's first ROW record
        // lands.
        std::size_t block_start = tail.Size();
        auto block_first = cit;
        std::uint32_t rows = 0;
        while (rows < rows_per_block && cit != cells_.end()) {
            std::uint32_t r = cit->second->GetRow();
            // A height entry for a row before the next cell's row gets a ROW record of its own,
            // with no cells. Such a row counts toward the 16 rows of the block.
            if (hit != rowheights_.end() && hit->first < r)
                r = hit->first;
            // When the row has no cells, these values write both column fields as 1.
            std::uint32_t first_col = 1, last_col = 0;
            if (cit->second->GetRow() == r) {
                first_col = cit->second->GetCol();
                // A row's cells are adjacent in cells_ because of the key order, so this consumes
                // all of row r.
                while (cit != cells_.end() && cit->second->GetRow() == r) {
                    last_col = cit->second->GetCol();
                    ++cit;
                }
            }
            std::uint16_t height = plain_row_height;
            const xf_t* xf = nullptr;
            // The entry is consumed here, so each height entry yields at most one ROW record.
            if (hit != rowheights_.end() && hit->first == r) {
                height = hit->second.height;
                xf = hit->second.xf;
                ++hit;
            }
            CRecord rec(rec_row);
            rec.Reserve(16);
            rec.AppendWord(static_cast<std::uint16_t>(r));
            rec.AppendWord(static_cast<std::uint16_t>(first_col));
            rec.AppendWord(static_cast<std::uint16_t>(last_col + 1));
            rec.AppendWord(height);
            rec.AppendWord(0);
            rec.AppendWord(0);
            rec.AppendWord(height != plain_row_height ? 0x00C0 : 0x0080);
            rec.AppendWord(ids.xf(xf ? xf : none));
            tail.Add(rec);
            ++rows;
        }
        // Its first dword is patched below, once the DBCELL's own position is known.
        CRecord db(rec_dbcell);
        db.AppendDword(0);
        bool first = true;
        // All ROW records of the block come first, then the cells from block_first up to where the
        // row loop stopped.
        for (auto c = block_first; c != cit; ++c) {
            std::size_t pos = add_cell_record(tail, *c->second, ids);
            // The first entry is the first cell's distance from the block's first ROW record.
            // Later entries come from the cells' RecordSize.
            std::size_t entry = first ? pos - block_start : c->second->RecordSize();
            db.AppendWord(static_cast<std::uint16_t>(entry));
            first = false;
        }
        std::size_t db_at = tail.Size();
        // For example, two 20-byte ROW records and two 18-byte NUMBER records put the DBCELL at
        // 76.
        db.SetDwordAt(static_cast<std::uint32_t>(db_at - block_start), 0);
        tail.Add(db);
        dbcells.push_back(db_at);
    }

    add_closing_records(tail, merges_, index_ == 0);

    CRecord index(rec_index);
    // The body holds a reserved dword, the first row, the last row + 1, the DEFCOLWIDTH position,
    // and then one dword per DBCELL. For example, 3 blocks give 16 + 12 = 28 bytes.
    std::size_t body = 16 + 4 * dbcells.size();
    index.Reserve(body);
    // The tail begins right after the encoded INDEX. Each position in the INDEX is tail_at plus an
    // offset within tail, so it counts from the BOF.
    std::size_t tail_at = out.Size() + CDataStorage::EncodedSize(body);
    bool empty = cells_.empty();
    index.AppendDword(0);
    // cells_ is ordered by row first, so its first and last entries hold the first and last rows
    // with cells.
    index.AppendDword(empty ? 0 : cells_.begin()->second->GetRow());
    index.AppendDword(empty ? 0 : cells_.rbegin()->second->GetRow() + 1);
    index.AppendDword(static_cast<std::uint32_t>(tail_at + defcolwidth_at));
    for (std::size_t d : dbcells)
        index.AppendDword(static_cast<std::uint32_t>(tail_at + d));
    out.Add(index);
    out.AddRaw(tail.Bytes());
    form.bytes = std::move(out.Bytes());
    form.size = form.bytes.size();
    return form;
}

void worksheet::ResolveRecords(std::uint8_t* bytes, const sheet_records_t& form, std::uint32_t start,
                               const CGlobalRecords& globals)
{
    std::size_t overflow = 0;
    // overflow counts the 0xFFFF fields met so far, which matches the order in which local_ids::xf
    // appended the formats.
    auto xf_at = [&](std::uint8_t* p) {
        std::uint16_t id = word_at(p);
        // A number outside form.xfs, or a 0xFFFF with no overflow entry left, falls back to the
        // default cell format.
        const xf_t* x = id != overflow_id && id < form.xfs.size() ? form.xfs[id]
                        : overflow < form.overflow.size()       ? form.overflow[overflow++]
                                                                : globals.DefaultCellXF();
        set_word(p, x->GetIndex());
    };
    bool in_index = false;
    for (std::size_t pos = 0; pos + 4 <= form.size;) {
        std::uint16_t type = word_at(bytes + pos);
        std::size_t len = word_at(bytes + pos + 2);
        std::uint8_t* body = bytes + pos + 4;
        // A record whose length runs past size stops the walk and leaves the remaining bytes
        // unpatched.
        if (pos + 4 + len > form.size)
            break;
        // A CONTINUE belongs to the INDEX only while it directly follows the INDEX or such a
        // CONTINUE.
        in_index = type == rec_index || (type == rec_continue && in_index);
        switch (type) {
        case rec_row:
            // The body offsets match what MakeRecords wrote: 14 in ROW, 6 in COLINFO, and 4 in the
            // cell records.
            xf_at(body + 14);
            break;
        case rec_colinfo:
            xf_at(body + 6);
            break;
        case rec_number:
        case rec_label:
            xf_at(body + 4);
            break;
        case rec_labelsst: {
            xf_at(body + 4);
            // This holds the slot from local_ids::label. A slot outside serials becomes SST index
            // 0.
            std::uint32_t id = dword_at(body + 6);
            set_dword(body + 6, id < form.serials.size() ? globals.LongLabelIndex(form.serials[id]) : 0);
            break;
        }
        default:
            break;
        }
        // The INDEX names the DEFCOLWIDTH and DBCELL positions (its CONTINUE
        // records go on with DBCELL positions).
        if (in_index)
            for (std::size_t k = type == rec_index ? 12 : 0; k + 4 <= len; k += 4)
                set_dword(body + k, dword_at(body + k) + start);
        pos += 4 + len;
    }
}

bool worksheet::Spill(CSpillFile& file, sheet_records_t& form)
{
    form = MakeRecords();
    // Append reports where the records landed through form.offset, and ResolveRecords later needs
    // that offset.
    if (!file.Append(form.bytes.data(), form.size, form.offset))
        return false;
    // Swapping with an empty vector frees the memory, which clear() would keep.
    std::vector<std::uint8_t>().swap(form.bytes);
    // Long texts stay with the globals for the SST.
    for (auto& c : cells_)
        if (auto* l = dynamic_cast<const label_t*>(c.second.get()); l && l->IsLong())
            globals_.KeepLongLabelText(l);
    return true;
}

}  // namespace xls_core
