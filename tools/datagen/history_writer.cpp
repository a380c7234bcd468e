/*
 * Composes web pages about battles as strings and saves them: one article covering a list of
 * battles, and one page for a single battle. The composing functions do no file work, so a page's
 * text can be had without touching the disk. Text from an entry passes through HtmlEscaped on its
 * way into a page, while the fixed markup is added as it stands.
 */
#include "tools/datagen/history_writer.h"

#include <cctype>
#include <fstream>

namespace datagen {

// Works byte by byte, so multi-byte UTF-8 characters pass through unchanged. Apply it once: a
// second pass would escape the ampersands of the entities made by the first.
std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string HistoryHtml(const std::vector<HistoryEntry>& battles) {
    std::string page =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>Varnhold Demo - The Battles</title>\n"
        "</head>\n"
        "<body>\n"
        "<h1>The Battles of the Varnhold Demo</h1>\n"
        "<p>The demo's battles follow the fields of the war of 1861 to 1865 between the Union and the "
        "Confederacy. Their maps, armies and leaders are made for the game: every leader is invented, "
        "and each battle is told here only as the game sets it.</p>\n";
    if (!battles.empty()) {
        page += "<ul>\n";
        for (std::size_t i = 0; i < battles.size(); ++i)
            page += "<li><a href=\"#battle" + std::to_string(i) + "\">" + HtmlEscaped(battles[i].title) + "</a></li>\n";
        page += "</ul>\n";
    }
    for (std::size_t i = 0; i < battles.size(); ++i) {
        const HistoryEntry& b = battles[i];
        // The id must match the link made above. Both use the position, not the title, so two
        // battles with the same title still get separate targets.
        page += "<h2 id=\"battle" + std::to_string(i) + "\">" + HtmlEscaped(b.title) + "</h2>\n";
        if (!b.subtitle.empty()) page += "<p><em>" + HtmlEscaped(b.subtitle) + "</em></p>\n";
        if (!b.about.empty()) page += "<p>" + HtmlEscaped(b.about) + "</p>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

bool WriteHistoryFile(const std::string& path, const std::vector<HistoryEntry>& battles) {
    // Binary mode keeps the line ends as composed on Windows too. If the file cannot be opened,
    // the output does nothing and the stream tests false.
    std::ofstream f(path, std::ios::binary);
    f << HistoryHtml(battles);
    return static_cast<bool>(f);
}

std::string BattleHtml(const HistoryEntry& b) {
    std::string page = "<!DOCTYPE html>\n"
                       "<html lang=\"en\">\n"
                       "<head>\n"
                       "<meta charset=\"utf-8\">\n"
                       "<title>Varnhold Demo - " +
                       HtmlEscaped(b.title) +
                       "</title>\n"
                       "</head>\n"
                       "<body>\n"
                       "<h1>" +
                       HtmlEscaped(b.title) + "</h1>\n";
    if (!b.subtitle.empty()) page += "<p><em>" + HtmlEscaped(b.subtitle) + "</em></p>\n";
    if (!b.about.empty()) page += "<p>" + HtmlEscaped(b.about) + "</p>\n";
    page += "<p>The battle's map, armies and leaders are made for the game: every leader is invented.</p>\n"
            "</body>\n</html>\n";
    return page;
}

// Gives the bare file name without a directory: "Red Hill" becomes "V&U RED HILL.htm".
std::string BattlePageName(const std::string& title) {
    std::string upper = title;
    // The cast matters: toupper is undefined for a negative char other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "V&U " + upper + ".htm";
}

bool WriteBattleFile(const std::string& path, const HistoryEntry& battle) {
    std::ofstream f(path, std::ios::binary);
    f << BattleHtml(battle);
    return static_cast<bool>(f);
}

} // namespace datagen
