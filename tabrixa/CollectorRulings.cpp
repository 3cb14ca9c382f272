/*
 * Answers the layout's ruling questions from the process's line collector, which is looked up
 * afresh at each call, so without a collector the answers are false, 0 or empty. Collected lines
 * are in pixels. Each one becomes a vertical or horizontal ruling in points according to its
 * shape. The ruling lists join table lines and loose lines, sorted by position. tables() copies
 * each collected region and attaches its verticals by table id, plus any loose verticals lying
 * inside it.
 */
#include "tabrixa/CollectorRulings.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "PDFR/pdf_ulin.h"

namespace tbx {

// Cell codes from the collector are passed on unchanged, so the layout's base for cell codes must
// equal the collector's limit on table cells; the build fails if the two differ.
static_assert(cellCodeBase == pdf_uline_processor::max_table_cells, "cell codes as the collector gives them");

namespace {

// The vertical ruling a collected line (in pixels) makes when it is taller than wide.
std::optional<TableRuling> verticalRuling(const pdf_uline_processor::line_item& l) {
    constexpr double px = pdf_uline_processor::px_per_pt;
    // The test is strict: a line exactly as wide as it is tall gives neither kind of ruling. A
    // line with a non-number extent also fails the comparison and gives none.
    if (!(l.yMax - l.yMin > l.xMax - l.xMin)) return std::nullopt;
    return TableRuling{(l.xMin + l.xMax) / 2 / px, l.yMin / px, l.yMax / px};
}

// The horizontal ruling a collected line (in pixels) makes when it is wider than tall.
std::optional<TablePartialRule> horizontalRuling(const pdf_uline_processor::line_item& l) {
    constexpr double px = pdf_uline_processor::px_per_pt;
    if (!(l.xMax - l.xMin > l.yMax - l.yMin)) return std::nullopt;
    return TablePartialRule{(l.yMin + l.yMax) / 2 / px, l.xMin / px, l.xMax / px};
}

// The rulings `make` finds among the collector's lines (of its tables and
// loose ones), in the order `less` gives.
template <typename Make, typename Less>
auto everyRuling(Make make, Less less) {
    // The element type is the one held by the optional that make returns, so one template serves
    // both kinds of ruling.
    std::vector<typename decltype(make(std::declval<const pdf_uline_processor::line_item&>()))::value_type> out;
    const pdf_uline_processor* ul = pdf_uline_processor::find();
    if (!ul) return out;
    auto add = [&](const pdf_uline_processor::line_item& l) {
        if (const auto r = make(l)) out.push_back(*r);
    };
    // Table lines are added before loose ones, but std::sort is not stable, so rulings at equal
    // positions may end in any order.
    for (const auto& l : ul->get_table_lines()) add(l);
    for (const auto& l : ul->get_lines()) add(l);
    std::sort(out.begin(), out.end(), less);
    return out;
}

class CollectorRulings : public PageRulings {
public:
    bool tablesMode() const override {
        const pdf_uline_processor* ul = pdf_uline_processor::find();
        return ul && ul->tables_mode();
    }
    bool underlines(double x1, double x2, double y, int r, int g, int b) override {
        pdf_uline_processor* ul = pdf_uline_processor::find();
        return ul && ul->process_as_underline(x1, x2, y, r, g, b);
    }
    int cellHolding(double x1, double x2, double y1, double y2) const override {
        const pdf_uline_processor* ul = pdf_uline_processor::find();
        return ul ? ul->process_is_inCell(x1, x2, y1, y2) : 0;
    }
    int cellHoldingMost(double x1, double x2, double y1, double y2) const override {
        const pdf_uline_processor* ul = pdf_uline_processor::find();
        return ul ? ul->process_cell_holding_most(x1, x2, y1, y2) : 0;
    }
    std::vector<TableRuling> verticalRulings() const override {
        return everyRuling(verticalRuling, [](const TableRuling& a, const TableRuling& b) { return a.x < b.x; });
    }
    std::vector<TablePartialRule> horizontalRulings() const override {
        return everyRuling(horizontalRuling, [](const TablePartialRule& a, const TablePartialRule& b) { return a.y < b.y; });
    }
    PageTables tables() const override {
        PageTables out;
        const pdf_uline_processor* p = pdf_uline_processor::find();
        if (!p) return out;
        // The vertical rulings of every table, in one pass over the lines.
        std::map<int, std::vector<TableRuling>> verticals;
        // A line's tag divided by 1000 is its table id: tag 3005 goes to table 3, while a tag
        // under 1000 gives 0 and the line is skipped as belonging to no table.
        for (const auto& l : p->get_table_lines())
            if (l.tag / 1000 != 0)
                if (const auto r = verticalRuling(l)) verticals[l.tag / 1000].push_back(*r);
        std::vector<TableRuling> loose;
        for (const auto& l : p->get_lines())
            if (const auto r = verticalRuling(l)) loose.push_back(*r);
        for (const auto& reg : p->get_regions()) {
            TableRecord r;
            r.id = reg.id;
            r.xMin = reg.xMin;
            r.xMax = reg.xMax;
            r.yMin = reg.yMin;
            r.yMax = reg.yMax;
            r.thickness = reg.thickness;
            r.vertCount = reg.vert_count;
            r.cells.reserve(reg.cells.size());
            for (const auto& c : reg.cells) r.cells.push_back({c.xMin, c.xMax, c.yMin, c.yMax});
            for (const auto& c : reg.partial_rules) r.partialRules.push_back({(c.yMin + c.yMax) / 2, c.xMin, c.xMax});
            // A region with id 0 gets neither table verticals nor inner rulings.
            if (const auto it = verticals.find(reg.id); reg.id != 0 && it != verticals.end()) r.verticals = it->second;
            if (reg.id != 0)
                for (const TableRuling& v : loose)
                    if (v.x > r.xMin && v.x < r.xMax && v.yMin >= r.yMin && v.yMax <= r.yMax) r.innerRulings.push_back(v);
            out.add(std::move(r));
        }
        return out;
    }
};

}  // namespace

// The object holds no state: every answer reflects the collector at the time it is asked.
std::unique_ptr<PageRulings> collectorRulings() { return std::make_unique<CollectorRulings>(); }

}  // namespace tbx
