// SPDX-License-Identifier: MIT
// How many changed bytes wait to be written back, for the values panel.
#include <bit>

#include "BHexView.h"

int64 BHexView::UnwrittenCount() const
{
    if (!changed)
        return 0;
    int64 count = 0;
    for (uint64 word : marked)
        count += std::popcount(word);
    return count;
}
