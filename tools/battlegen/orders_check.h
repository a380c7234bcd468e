#pragma once
// Orders tables of a battle's script that cannot do what they say. A leader with groups under him
// (command level 2) hands each activation at once to one of them, chosen at random among those
// with units on the map, before his side's script is asked for orders; his own table runs only
// while none of them has a unit on the map. A rule in it that sends in one of those groups
// therefore never sends in anybody: the army commander must name the group himself.
#include "tools/battlegen/battle_source.h"

#include <string>
#include <vector>

namespace battlegen {

struct IdleOrders {
    std::string table;  // the group whose Orders table it is
    std::string named;  // the group it names that its leader never reaches this way
    int line = 0;       // the script line that names it
};

// Every rule of the script (the text of a script of the nation's side) that names, in a table of a
// level-2 leader, one of the groups under him.
std::vector<IdleOrders> OrdersThatNeverRun(const BattleSpec& battle, int nation, const std::string& script);

// The findings as lines of "SCRIPT:LINE: ..." text, empty when there are none.
std::string DescribeIdleOrders(const std::string& scriptName, const std::vector<IdleOrders>& found);

} // namespace battlegen
