/*
 * Lists files by extension and decodes the raw bytes of variant and scenario files. The parsers
 * share Reader, which moves a cursor forward and fails instead of passing the end, so each parser
 * reads its fields strictly in file order and gives up at the first failed read. BattleOfMap
 * builds on ReadScenarioMapName to trace a map name back to a fixed battle.
 */
#include "game/app/dialogs/scenario_files.h"

#include "game/app/dialogs/scenario_tables.h"
#include "platform/path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace frontend {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A cursor over bytes that refuses to read past their end.
class Reader {
public:
    // Only a reference is kept, so the byte vector must outlive the Reader.
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool U8(std::uint32_t& v) { return Unsigned(1, v); }
    bool U16(std::uint32_t& v) { return Unsigned(2, v); }
    bool U32(std::uint32_t& v) { return Unsigned(4, v); }
    bool Text(std::size_t n, std::string& s) {
        // at_ never passes the size, so the subtraction cannot wrap, whereas at_ + n could
        // overflow for a huge n. A failed read moves nothing and leaves s as it was.
        if (bytes_.size() - at_ < n) return false;
        s.assign(reinterpret_cast<const char*>(bytes_.data() + at_), n);
        at_ += n;
        return true;
    }
    bool Skip(std::size_t n) {
        if (bytes_.size() - at_ < n) return false;
        at_ += n;
        return true;
    }
    std::size_t Left() const { return bytes_.size() - at_; }

private:
    bool Unsigned(std::size_t n, std::uint32_t& v) {
        if (bytes_.size() - at_ < n) return false;
        v = 0;
        // Lowest byte first: the bytes 0x2C 0x01 give 0x2C + (0x01 << 8) = 300. v holds 32 bits,
        // so n must not pass 4.
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(bytes_[at_ + i]) << (8 * i);
        at_ += n;
        return true;
    }
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

constexpr std::uint32_t kTextLimit = 255;
constexpr std::uint32_t kMapNameLimit = 31;

} // namespace

std::vector<std::string> FindFiles(const std::string& directory, const std::string& extension) {
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path dir(platform::MapPath(directory.empty() ? std::string(".") : directory));
    // The error_code forms keep the file system calls from throwing; a directory that cannot be
    // opened gives an empty list.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        // The name must be longer than the extension, so a file called just ".var" is not listed.
        if (name.size() > extension.size() && Lower(name.substr(name.size() - extension.size())) == Lower(extension))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

ReadResult ReadVariantRecord(const std::vector<std::uint8_t>& bytes, std::int32_t scenarioIndex, VariantRecord& out) {
    Reader r(bytes);
    std::uint32_t index = 0, nameLength = 0, details = 0, titleLength = 0;
    if (!r.U32(index)) return ReadResult::kDamaged;
    // The index is compared before anything else is read, so a record for another scenario is
    // passed over even if the rest of it is broken.
    if (static_cast<std::int32_t>(index) != scenarioIndex) return ReadResult::kOtherScenario;
    VariantRecord v;
    v.scenarioIndex = static_cast<std::int32_t>(index);
    // The order of the tests matters: the length is read, then held to the limit, and only then
    // used to take the text.
    if (!r.U16(nameLength) || nameLength > kTextLimit || !r.Text(nameLength, v.scenarioFile)) return ReadResult::kDamaged;
    if (!r.U32(details) || !r.U16(titleLength) || titleLength > kTextLimit || !r.Text(titleLength, v.title))
        return ReadResult::kDamaged;
    v.detailsNumber = details;
    // out is written only here, so the caller's record stays untouched on any other result.
    out = std::move(v);
    return ReadResult::kRead;
}

std::optional<ScenarioHead> ReadScenarioHead(const std::vector<std::uint8_t>& bytes) {
    Reader r(bytes);
    std::uint32_t first = 0, second = 0, length = 0;
    if (!r.U32(first) || !r.U32(second) || first != 0 || second != 4) return std::nullopt;
    ScenarioHead head;
    // With the two numbers above this makes 24 bytes, the same stretch that ReadScenarioMapName
    // skips.
    if (!r.Skip(16)) return std::nullopt;
    if (!r.U8(length) || !r.Text(length, head.title)) return std::nullopt;
    if (!r.U8(length) || !r.Text(length, head.subtitle)) return std::nullopt;
    if (!r.U32(length)) return std::nullopt;
    // A long description is cut; one that claims more than the file holds is cut at the end.
    const std::size_t take = std::min<std::size_t>({length, kDescriptionLimit, r.Left()});
    // take is never more than what is left, so this read cannot fail and its result is ignored. A
    // length of 5000 with 300 bytes left takes 300; with 2000 left it takes 1023.
    r.Text(take, head.description);
    return head;
}

std::optional<std::string> ReadScenarioMapName(const std::vector<std::uint8_t>& bytes) {
    Reader r(bytes);
    std::uint32_t length = 0;
    // The loader passes over the first 24 bytes whatever they hold, and so does this.
    if (!r.Skip(24)) return std::nullopt;
    for (int text = 0; text < 2; ++text)
        if (!r.U8(length) || !r.Skip(length)) return std::nullopt;
    // The description is skipped at its full stated length, not the cut one, because the map name
    // follows it. A length beyond the end fails here, though ReadScenarioHead accepts it.
    if (!r.U32(length) || !r.Skip(length)) return std::nullopt;
    std::string name;
    if (!r.U8(length) || length == 0 || length > kMapNameLimit || !r.Text(length, name)) return std::nullopt;
    return name;
}

std::int32_t BattleOfMap(const std::string& directory, const std::string& mapName) {
    if (mapName.empty()) return -1;
    const std::string wanted = Lower(mapName);
    for (std::int32_t index = 0; index < kScenarioCount; ++index) {
        std::vector<std::uint8_t> bytes;
        // A battle whose file cannot be read is passed over, so one absent file does not stop the
        // search.
        if (!platform::ReadWholeFile(directory + "\\" + ScenarioFileName(index), bytes)) continue;
        const std::optional<std::string> map = ReadScenarioMapName(bytes);
        if (map && Lower(*map) == wanted) return index;
    }
    return -1;
}

} // namespace frontend
