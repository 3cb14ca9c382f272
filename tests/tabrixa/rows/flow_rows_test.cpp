// The flow-row stage on blocks built in code: which cells of blocks side by
// side share a sheet row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tabrixa/lines/TextLine.h"
#include "tabrixa/lines/TextPage.h"
#include "tabrixa/regions/PageRegions.h"
#include "tabrixa/rows/FlowRows.h"
#include "tests/tabrixa/page_fixture.h"

using page_fixture::Blocks;
using page_fixture::u32;

namespace {

std::unique_ptr<tbx::RegionBlock> regionBlockOf(const std::vector<tbx::TextLine*>& lines) {
    auto rb = std::make_unique<tbx::RegionBlock>(lines.front());
    for (size_t i = 1; i < lines.size(); ++i) rb->addLine(lines[i]);
    return rb;
}

}  // namespace

TEST(FlowRows, LinesOfTwoColumnsOnOneBaseLineShareARow) {
    Blocks f;
    auto* left = f.block();
    auto* right = f.block();
    // Two columns whose lines share base lines: each line pair is a row,
    // however full the lines are.
    std::vector<tbx::TextLine*> l = {f.line(left, 50, 100, u32("The first column runs on and on")),
                                     f.line(left, 50, 112, u32("and fills the next line too"))};
    std::vector<tbx::TextLine*> r = {f.line(right, 250, 100, u32("The second column does the same")),
                                     f.line(right, 250, 112, u32("beside the first one here"))};
    auto lb = regionBlockOf(l), rb = regionBlockOf(r);
    tbx::TextPage page;
    const tbx::FlowRows plan = tbx::planFlowRows(page, {lb.get(), rb.get()});
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.shared, 2);
    for (const auto& row : plan.rows) EXPECT_EQ(row, (std::vector<int>{row[0], row[0]}));
}
