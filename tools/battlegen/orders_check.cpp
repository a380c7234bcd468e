/*
 * Finds the places where a script's Orders table names a group that stands under the table's own
 * level-2 leader. CollectCommands maps each such leader's group to the names below it;
 * OrdersThatNeverRun then splits the script into words line by line and looks up GRP_ names in the
 * set of the table last opened. DescribeIdleOrders makes one message line of each hit.
 */
#include "tools/battlegen/orders_check.h"

#include <cctype>
#include <map>
#include <set>

namespace battlegen {
namespace {

// The groups under a level-2 leader, by the name of his group, with their sub-groups.
void CollectCommands(const GroupSpec& g, int depth, std::map<std::string, std::set<std::string>>& into) {
    // A group without sub-groups adds no entry, and groups of the same name share one set.
    if (CommandLevelOf(g, depth) == 2 && !g.groups.empty()) {
        std::set<std::string>& under = into[g.name];
        std::vector<const GroupSpec*> open;
        for (const GroupSpec& inner : g.groups) open.push_back(&inner);
        // Takes in the whole subtree, not just the direct sub-groups.
        while (!open.empty()) {
            const GroupSpec* each = open.back();
            open.pop_back();
            under.insert(each->name);
            for (const GroupSpec& inner : each->groups) open.push_back(&inner);
        }
    }
    for (const GroupSpec& inner : g.groups) CollectCommands(inner, depth + 1, into);
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The words of a line outside its comment and its quoted texts.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false;
    for (char c : line) {
        // Quotes are tracked before the apostrophe test, so an apostrophe inside quoted text does
        // not start a comment.
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '\'') break;
        if (!quoted && IsNameChar(c)) {
            word += c;
            continue;
        }
        if (!word.empty()) out.push_back(word);
        word.clear();
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

} // namespace

std::vector<IdleOrders> OrdersThatNeverRun(const BattleSpec& battle, int nation, const std::string& script) {
    std::map<std::string, std::set<std::string>> commands;
    for (const GroupSpec& g : battle.sides[static_cast<std::size_t>(nation)].groups) CollectCommands(g, 0, commands);
    std::vector<IdleOrders> found;
    // Points into commands, which must stay unchanged during the scan. It holds across lines until
    // the next header, and is null when that table's name has no entry.
    const std::set<std::string>* under = nullptr;
    std::string table;
    int number = 0;
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        const std::vector<std::string> words = Words(script.substr(start, end - start));
        ++number;
        // On the last line end is the script's size, so this steps past it and ends the loop.
        start = end + 1;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] == "Orders" && i + 2 < words.size() && words[i + 1] == "for") {
                table = words[i + 2];
                const auto c = commands.find(table);
                under = c == commands.end() ? nullptr : &c->second;
                i += 2;
            } else if (under && words[i].rfind("GRP_", 0) == 0 && under->count(words[i].substr(4))) {
                // With Left under Guard, GRP_Left in the table for Guard is reported as Left, once
                // for each mention.
                found.push_back({table, words[i].substr(4), number});
            }
        }
    }
    return found;
}

std::string DescribeIdleOrders(const std::string& scriptName, const std::vector<IdleOrders>& found) {
    std::string out;
    for (const IdleOrders& f : found)
        out += scriptName + ":" + std::to_string(f.line) + ": the Orders table of " + f.table + " names " + f.named +
               ", which it never reaches: " + f.table + "'s leader hands his activations at random to the groups under him\n";
    return out;
}

} // namespace battlegen
