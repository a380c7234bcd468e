#pragma once
// The figures of logic_bench timed with the two sides in turn, from the file that holds each pair.
#include <string>

namespace logic_bench {

// A unit's way against the plain first-arrival search asking the unit's answers as it goes.
void UnitWayInTurn(const std::string& filter, int rounds);

} // namespace logic_bench
