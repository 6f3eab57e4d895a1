#pragma once

#include <functional>
#include <string>
#include <vector>

// A change of several files that lands in all of them or in none: each file's new image is prepared
// first (written aside), with a way to put it in place and a way to take it back; once all are
// prepared they are put in place, and a failure takes back the ones not yet placed.
class AllOrNone {
public:
    using Place = std::function<std::string()>;  // the failure (file and cause), empty when placed
    using TakeBack = std::function<void()>;

    void Add(Place place, TakeBack takeBack);
    // Puts the prepared images in place in the order added; on the first failure the rest are taken
    // back. The failure, empty when all were placed.
    std::string PlaceAll();
    // Takes back every prepared image (a preparation failed).
    void TakeBackAll();

private:
    std::vector<Place> m_places;
    std::vector<TakeBack> m_takeBacks;
};
