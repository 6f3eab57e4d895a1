#include "exchange/AllOrNone.h"

#include <utility>

void AllOrNone::Add(Place place, TakeBack takeBack)
{
    m_places.push_back(std::move(place));
    m_takeBacks.push_back(std::move(takeBack));
}

std::string AllOrNone::PlaceAll()
{
    // A rename in one folder fails only when the folder itself is refused.
    std::string failure;
    std::size_t placed = 0;
    for (; placed < m_places.size() && failure.empty(); ++placed)
        failure = m_places[placed]();
    for (std::size_t i = placed; i < m_takeBacks.size(); ++i)
        m_takeBacks[i]();
    return failure;
}

void AllOrNone::TakeBackAll()
{
    for (const TakeBack& takeBack : m_takeBacks)
        takeBack();
}
