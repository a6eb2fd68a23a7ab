// The enclosure-processor flash tables are filled once, whichever threads
// make their first look-ups at the same time.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "velk/operations/write/SepFlashTables.h"

namespace {

TEST(SepFlashTablesFill, FirstLookupsFromSeveralThreadsFillEachTableOnce)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([] {
            BuildFlashProductTable();
            BuildMinimumRevisionTable();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(SepFlashProductMap.size(), 34u);
    EXPECT_EQ(SepMinimumRevisionMap.size(), 33u);
    BuildFlashProductTable();
    EXPECT_EQ(SepFlashProductMap.size(), 34u);
}

}  // namespace
