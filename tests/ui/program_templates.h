#pragma once
// The program's dialog templates as its resource text writes them (resources/dialogs.txt, compiled
// in), for the tests that walk every dialog: each template's name, whether the framework's
// art-drawn dialog runs it (the game's window class), and its controls in order.
#include "platform/dialog.h"

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

extern const char vhDialogTemplatesText[];

namespace uitest {

struct TemplateControl {
    std::string text;
    int id;
    std::string cls;
    unsigned long style;
};
struct ProgramTemplate {
    std::string name;
    bool framework = false;
    std::vector<TemplateControl> controls;
};

// The words of a resource line, quoted texts as one word (without their quotes).
inline std::vector<std::string> TemplateWords(const std::string& line) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < line.size();) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        } else if (line[i] == '"') {
            std::string w;
            for (++i; i < line.size() && line[i] != '"'; ++i) w += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
            ++i;
            words.push_back(w);
        } else {
            const std::size_t j = line.find_first_of(" \t", i);
            words.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
            i = j == std::string::npos ? line.size() : j;
        }
    }
    return words;
}

inline unsigned long TemplateStyle(const std::string& text) {
    unsigned long v = 0;
    std::stringstream parts(text);
    for (std::string part; std::getline(parts, part, '|');) v |= std::stoul(part, nullptr, 0);
    return v;
}

inline std::vector<ProgramTemplate> ProgramTemplates() {
    std::vector<ProgramTemplate> out;
    std::istringstream lines(vhDialogTemplatesText);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> w = TemplateWords(line);
        if (w.empty()) continue;
        if (w[0] == "DIALOG" && w.size() > 1) out.push_back({w[1], false, {}});
        else if (w[0] == "CLASS" && w.size() > 1 && !out.empty()) out.back().framework = w[1] == "QuorrenDialog";
        else if (w[0] == "CONTROL" && w.size() > 4 && !out.empty())
            out.back().controls.push_back({w[1], static_cast<int>(std::stol(w[2], nullptr, 0)), w[3], TemplateStyle(w[4])});
    }
    return out;
}

inline bool IsButtonClass(const std::string& cls) {
    std::string lower;
    for (char c : cls) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "button" || lower == "0x80";
}

} // namespace uitest
