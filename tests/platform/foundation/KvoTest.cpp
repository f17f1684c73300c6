/*
 * Checks that an Observable reports each set, with its key path and the old and new values, to the
 * observers registered at that moment. Observers are held by the tests and not by the Observable,
 * so dropping the last reference ends an observation just as removeObserver does. Watcher merely
 * collects what its callback saw.
 */
#include "KeyValueObserving.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct Watcher : NSObject {
    std::vector<std::string> seen;
};
// A change from false to true on deleteActiving becomes "deleteActiving:01": the old value first,
// then the new.
std::string text(const NSKeyValueChange<bool>& c) {
    return c.keyPath + ":" + (c.oldValue ? "1" : "0") + (c.newValue ? "1" : "0");
}
} // namespace

TEST(Observable, EverySetReachesEveryObserverWithOldAndNewValues) {
    Observable<bool> deleteActiving("deleteActiving", false);
    auto a = make<Watcher>();
    auto b = make<Watcher>();
    deleteActiving.addObserver(a, [&](const NSKeyValueChange<bool>& c) { a->seen.push_back(text(c)); });
    deleteActiving.addObserver(b, [&](const NSKeyValueChange<bool>& c) { b->seen.push_back(text(c)); });
    deleteActiving.set(true);
    deleteActiving = true; // an equal value is reported too
    deleteActiving.set(false);
    std::vector<std::string> expected{"deleteActiving:01", "deleteActiving:11", "deleteActiving:10"};
    EXPECT_EQ(a->seen, expected);
    EXPECT_EQ(b->seen, expected);
    EXPECT_FALSE(deleteActiving.get());
}

TEST(Observable, RemovedOrDestroyedObserverIsNeverCalled) {
    Observable<std::string> title("title");
    auto stays = make<Watcher>();
    auto removed = make<Watcher>();
    auto destroyed = make<Watcher>();
    int removedCalls = 0, destroyedCalls = 0;
    // This observer is added first and so is called first, which lets it take out the other two
    // before their turn in the same set.
    title.addObserver(stays, [&](const NSKeyValueChange<std::string>& c) {
        stays->seen.push_back(c.oldValue + ">" + c.newValue);
        // Removal and destruction by an earlier observer of the same set take effect at once.
        title.removeObserver(removed.get());
        // This is the last reference, so the observer dies while the notification is still
        // running. On the second set both steps run again, on an observer already removed and a
        // reference already empty.
        destroyed.reset();
    });
    title.addObserver(removed, [&](const NSKeyValueChange<std::string>&) { ++removedCalls; });
    title.addObserver(destroyed, [&](const NSKeyValueChange<std::string>&) { ++destroyedCalls; });
    title.set("北京");
    title.set("上海");
    // The first old value is the empty string, since no initial value was given.
    EXPECT_EQ(stays->seen, (std::vector<std::string>{">北京", "北京>上海"}));
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(destroyedCalls, 0);
    EXPECT_EQ(title.observerCount(), 1u);
}
