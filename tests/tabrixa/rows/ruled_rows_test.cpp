// The row stage on a ruled table built in code: no collector, no page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabrixa/lines/TextLine.h"
#include "tabrixa/rows/GridPlan.h"
#include "tabrixa/tables/PageTables.h"
#include "tests/tabrixa/page_fixture.h"

using page_fixture::Blocks;
using page_fixture::inCell;
using page_fixture::u32;

namespace {

// One ruled row of two cells (x 100..200 and 200..300, y 100..160) and the
// lines of each cell as (text, base line), written into a plan in cell order.
struct RuledRowCase {
    std::vector<std::pair<std::string, double>> left, right;
};

tbx::GridPlan planOf(Blocks& f, const RuledRowCase& c, const tbx::TableRecord& table) {
    tbx::GridPlan plan;
    plan.slots = 2;
    auto* b = f.block();
    for (int cell = 0; cell < 2; ++cell)
        for (const auto& [text, base] : cell == 0 ? c.left : c.right) {
            tbx::PlacedLine p;
            p.line = f.line(b, 104 + 100 * cell, base, u32(text), inCell(cell));
            p.cell = cell;
            p.spanLo = p.spanHi = cell;
            plan.lines.push_back(p);
        }
    tbx::planRuledRows(plan, table);
    return plan;
}

std::string subsOf(const tbx::GridPlan& plan) {
    std::string s;
    for (const tbx::PlacedLine& p : plan.lines) {
        for (int i = 0; i < p.line->len; ++i) s += static_cast<char>(p.line->text[static_cast<size_t>(i)]);
        s += "@" + std::to_string(p.sub) + " ";
    }
    return s;
}

}  // namespace

TEST(RuledRows, HeaderAndRecordsOfOneRuledRowGetSheetRowsOfTheirOwn) {
    const tbx::PageTables tables = page_fixture::uniformTable(100, 300, 100, 160, 2, 1);
    const tbx::TableRecord& table = *tables.find(1);
    Blocks f;
    // Figures stacked in the right cell start the body: each base line a record.
    const tbx::GridPlan plan =
        planOf(f, {{{"Item", 115}, {"Apples", 130}, {"Pears", 145}}, {{"Price", 115}, {"1.20", 130}, {"3.40", 145}}},
               table);
    EXPECT_EQ(plan.subRowsOf(0), 3);
    EXPECT_EQ(subsOf(plan), "Item@0 Apples@1 Pears@2 Price@0 1.20@1 3.40@2 ");
}

TEST(RuledRows, AWrappedLabelStaysInItsRecord) {
    const tbx::PageTables tables = page_fixture::uniformTable(100, 300, 100, 175, 2, 1);
    const tbx::TableRecord& table = *tables.find(1);
    Blocks f;
    // "Fresh green" fills most of its cell: "apples" would not have fitted after it.
    const tbx::GridPlan plan = planOf(
        f, {{{"Item", 115}, {"Fresh green", 130}, {"apples", 145}, {"Pears", 160}}, {{"Price", 115}, {"1.20", 130}, {"3.40", 160}}},
        table);
    EXPECT_EQ(plan.subRowsOf(0), 3);
    EXPECT_EQ(subsOf(plan), "Item@0 Fresh green@1 apples@1 Pears@2 Price@0 1.20@1 3.40@2 ");
}

TEST(RuledRows, InATableOfTextAWrappedCellCarriesItsNeighboursLinesAlong) {
    const tbx::PageTables tables = page_fixture::uniformTable(100, 300, 100, 160, 2, 1);
    const tbx::TableRecord& table = *tables.find(1);
    Blocks f;
    // The term fills its cell and wraps; the definition's first line ended
    // early though its next word would have fitted: one record all the same.
    const tbx::GridPlan wrapped = planOf(
        f, {{{"Access to archived", 115}, {"payroll records", 130}}, {{"Granted by", 115}, {"audits and requests", 130}}},
        table);
    EXPECT_EQ(wrapped.subRowsOf(0), 1);
    EXPECT_EQ(subsOf(wrapped), "Access to archived@0 payroll records@0 Granted by@0 audits and requests@0 ");
    // Short terms beside short definitions: a record per base line.
    const tbx::GridPlan records =
        planOf(f, {{{"Apples", 115}, {"Pears", 130}}, {{"Fruit", 115}, {"Fruit too", 130}}}, table);
    EXPECT_EQ(subsOf(records), "Apples@0 Pears@1 Fruit@0 Fruit too@1 ");
    // Beside figures a wrapped label stays whole but carries no figure along.
    const tbx::GridPlan figures = planOf(
        f, {{{"Access to archived", 115}, {"payroll records", 130}}, {{"1.20", 115}, {"3.40", 130}}}, table);
    EXPECT_EQ(subsOf(figures), "Access to archived@0 payroll records@0 1.20@0 3.40@1 ");
}
