// The page's rulings as the raster pass collected them, for the output device
// to hand in to the layout stages (the only layout file that knows the
// collector).
#pragma once

#include <memory>

#include "tabrixa/tables/PageRulings.h"

namespace tbx {

// Asks the process's line collector at each question; without one there are
// no tables, no underlines and no rulings.
std::unique_ptr<PageRulings> collectorRulings();

}  // namespace tbx
