#pragma once
// The history article, "history\HISTORY.htm": a plain web page of our own about the demo's
// battles, one section each (title, place and date, what happened), in the order given.
#include <string>
#include <vector>

namespace datagen {

struct HistoryEntry {
    std::string title;
    std::string subtitle;
    std::string about;
};

// Text with the characters that mean something in HTML written as entities.
std::string HtmlEscaped(const std::string& text);
std::string HistoryHtml(const std::vector<HistoryEntry>& battles);
bool WriteHistoryFile(const std::string& path, const std::vector<HistoryEntry>& battles);

// One battle's own page, "V&U\V&U <TITLE IN CAPITALS>.htm" (the name the game opens from the
// battle's title), and its file name.
std::string BattleHtml(const HistoryEntry& battle);
std::string BattlePageName(const std::string& title);
bool WriteBattleFile(const std::string& path, const HistoryEntry& battle);

} // namespace datagen
