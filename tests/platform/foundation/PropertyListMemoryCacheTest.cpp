/*
 * Tests the least-recently-used cache under a count limit, a total-cost limit and concurrent use,
 * and the property-list reader on the XML forms, a round trip through the writer, malformed input
 * and an unreadable path. Each cache test uses a fresh cache, so reads matter only for the order
 * of recency they set up.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/MemoryCache.h"
#include "foundation/PropertyList.h"

namespace {

// Reading "a" leaves "b" as the oldest entry, so adding "d" to a three-entry cache pushes out "b"
// rather than "a".
TEST(MemoryCacheTest, DropsLeastRecentlyUsedPastTheCountAndIsThreadSafe) {
    fnd::MemoryCache<int> cache(3);
    cache.setObject("a", 1);
    cache.setObject("b", 2);
    cache.setObject("c", 3);
    EXPECT_EQ(cache.objectForKey("a"), 1);  // a is now the most recent
    cache.setObject("d", 4);
    EXPECT_FALSE(cache.objectForKey("b"));
    EXPECT_EQ(cache.count(), 3u);

    // Keys (i * 7 + t) % 150 reach all 150 residues because 7 and 150 share no factor, so more
    // keys than the limit of 100 arrive from four threads; the count must end exactly at the
    // limit.
    fnd::MemoryCache<int> shared(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared, t] {
            for (int i = 0; i < 2000; ++i) {
                shared.setObject(std::to_string((i * 7 + t) % 150), i);
                shared.objectForKey(std::to_string(i % 150));
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(shared.count(), 100u);
}

// Costs are summed per entry: "a" and "b" at 4 each make 8, and "c" would make 12, above the limit
// of 10.
TEST(MemoryCacheTest, DropsLeastRecentlyUsedPastTheTotalCost) {
    fnd::MemoryCache<int> cache(100);
    cache.setTotalCostLimit(10);
    cache.setObject("a", 1, 4);
    cache.setObject("b", 2, 4);
    EXPECT_EQ(cache.objectForKey("a"), 1);  // a is now the most recent
    cache.setObject("c", 3, 4);             // 12 > 10: b goes
    EXPECT_FALSE(cache.objectForKey("b"));
    EXPECT_EQ(cache.totalCost(), 8u);
    cache.setObject("a", 5, 1);  // replaced: its old cost no longer counts
    EXPECT_EQ(cache.totalCost(), 5u);
    cache.setObject("huge", 6, 11);  // alone above the limit: not kept, nothing pushed out
    EXPECT_FALSE(cache.objectForKey("huge"));
    EXPECT_EQ(cache.count(), 2u);
    // Entries left are "a" at cost 1 and "c" at cost 4, a total of 5; setting "a" made it the most
    // recent, so "c" goes and 1 fits under 2.
    cache.setTotalCostLimit(2);
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.objectForKey("a"), 5);
    cache.removeObjectForKey("a");
    EXPECT_EQ(cache.totalCost(), 0u);
}

TEST(PropertyListTest, ReadsTheXmlForms) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- faces -->
<plist version="1.0">
<dict>
	<key>list</key>
	<array>
		<string>[微笑]</string>
		<string>a &amp; b &#x4e2d;</string>
		<string/>
	</array>
	<key>n</key><integer>-12</integer>
	<key>r</key><real>2.5</real>
	<key>yes</key><true/>
	<key>no</key><false/>
	<key>empty</key><dict/>
</dict>
</plist>)";
    auto v = fnd::PropertyList::parse(xml);
    ASSERT_TRUE(v);
    // Entity and numeric references are decoded inside strings, and an empty string element reads
    // as an empty string.
    EXPECT_EQ((*v)["list"], (fnd::Json{"[微笑]", "a & b 中", ""}));
    EXPECT_EQ((*v)["n"], -12);
    EXPECT_EQ((*v)["r"], 2.5);
    EXPECT_EQ((*v)["yes"], true);
    EXPECT_EQ((*v)["no"], false);
    EXPECT_TRUE((*v)["empty"].is_object());
    // What the writer writes reads back.
    EXPECT_EQ(fnd::PropertyList::parse(fnd::PropertyList::write(*v)), v);

    // These are rejected in turn: no input, a mismatched closing tag, a non-key where a dict
    // expects a key, an integer with trailing characters, an unknown entity, and a root that is
    // not plist.
    for (const char* bad : {"", "<plist><array><string>x</array></plist>", "<plist><dict><string>k</string></dict></plist>",
                            "<plist><integer>12x</integer></plist>", "<plist><string>&bogus;</string></plist>",
                            "<array></array>"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(fnd::PropertyList::parse(bad));
    }
    // An unreadable path yields an empty result rather than an exception.
    EXPECT_FALSE(fnd::PropertyList::readFile("/nonexistent/x.plist"));
}

}  // namespace
