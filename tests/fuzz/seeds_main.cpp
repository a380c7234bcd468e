// Writes the fuzz targets' seed inputs into a directory of one folder per target: files the
// generator and the tests' fixtures make, and the generated data directory's files of each kind.
//   fuzz_seeds OUT DATA
#include "comms/frame.h"
#include "comms/net/net_game_block.h"
#include "comms/net/vh_net_component.h"
#include "comms/ui/comm_directory.h"
#include "core/basic_app.h"
#include "core/container.h"
#include "game/ai/builtin_table.h"
#include "game/ai/code.h"
#include "game/ai/compiler.h"
#include "game/app/saved_game_header.h"
#include "game/app/vh_app.h"
#include "platform/dialog.h"
#include "tests/fuzz/fuzz_support.h"
#include "game/logic/referee/campaign_game.h"
#include "game/logic/referee/saved_game_file.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tests/shell/game_shell.h"
#include "tools/datagen/landscape_writer.h"
#include "tools/datagen/palette_writer.h"
#include "tools/datagen/qif_writer.h"
#include "tools/datagen/scenario_leaders.h"
#include "tools/datagen/scenario_writer.h"

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// All three texts are used below as C strings, so each must end with a zero byte, and nothing
// behind its first zero would reach a seed.
extern const char vhStringTableText[];
extern const char vhMenusText[];

extern const char vhDialogTemplatesText[];

namespace {

// Set once by main from the command line before anything is written; Put, CopyData and
// SaveDemoBattles read them from here instead of taking them as arguments.
fs::path out;
std::string data;

// Makes the target's folder on demand and replaces a file of the same name, so a second run
// refreshes the seeds. The stream is a temporary, so the file is closed when the statement ends
// and may be reopened at once.
void Put(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(out / target);
    std::ofstream(out / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Goes by the string's length, not by a terminator: seeds whose first byte is zero, such as
// ONEBYONE.FRM, keep it and all that follows.
void Put(const std::string& target, const std::string& name, const std::string& bytes) {
    Put(target, name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 may be.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The generated data directory's files whose names end in one of the suffixes.
void CopyData(const std::string& target, std::initializer_list<const char*> suffixes) {
    // The folder is made even when no file matches.
    fs::create_directories(out / target);
    // With the error code given, a data directory that cannot be opened yields an empty walk
    // instead of an exception.
    std::error_code error;
    for (const auto& e : fs::directory_iterator(data, error)) {
        const std::string name = Lower(e.path().filename().string());
        for (const char* s : suffixes) {
            const std::string suffix = s;
            // The name must be longer than the suffix, which also keeps the subtraction in the
            // comparison from wrapping below zero.
            if (e.is_regular_file() && name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                fs::copy_file(e.path(), out / target / e.path().filename(), fs::copy_options::overwrite_existing, error);
        }
    }
}

// The handler given for the script names' registration. Scripts are only compiled and saved here,
// not run, so it has nothing to do.
std::int32_t Nothing(void*, BuiltInArgs&) { return 0; }

// Low byte first, whatever the machine's own order: 0x1234 becomes 34 12. Bits above the sixteenth
// are dropped.
void U16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(static_cast<std::uint8_t>(x & 0xFF));
    v.push_back(static_cast<std::uint8_t>((x >> 8) & 0xFF));
}
// Low half first, so the four bytes come out little-endian: 0x010203 becomes 03 02 01 00.
void U32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    U16(v, x & 0xFFFF);
    U16(v, x >> 16);
}
// Copies exactly four characters and no terminator, so a shorter tag must be padded with spaces,
// as "seq " is.
void Tag(std::vector<std::uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }
// Appends one RIFF chunk. The size field counts the body alone, not the tag, the size itself or
// the padding: a body of 13 bytes is stored with size 13 but takes 22 bytes. The zero at the end
// keeps the next chunk on an even offset.
void Chunk(std::vector<std::uint8_t>& v, const char* tag, const std::vector<std::uint8_t>& body) {
    Tag(v, tag);
    U32(v, static_cast<std::uint32_t>(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    if (body.size() % 2) v.push_back(0);
}

// A small cursor file: one side x side image of the given depth (1, 4, 8 or 32 bits), its hot
// spot at (1, 1).
std::vector<std::uint8_t> SmallCursor(int side, int bits) {
    std::vector<std::uint8_t> image;
    // Up to 8 bits a pixel is an index into a palette of 2^bits colours (2, 16 or 256 here); at 32
    // bits the pixel holds its colour and there is no palette.
    const std::size_t colours = bits <= 8 ? std::size_t{1} << bits : 0;
    // Bitmap rows are padded to whole 32-bit words. Side 5 at 4 bits: (20 + 31) / 32 = 1 word, 4
    // bytes; side 4 at 32 bits: (128 + 31) / 32 = 4 words, 16 bytes.
    const std::size_t stride = (static_cast<std::size_t>(side) * bits + 31) / 32 * 4;
    // The transparency mask has one bit a pixel and the same padding, so its rows take 4 bytes for
    // sides up to 32.
    const std::size_t mask = (static_cast<std::size_t>(side) + 31) / 32 * 4;
    // The bitmap header's own size; the fields from here to the six zeros add up to these 40
    // bytes.
    U32(image, 40);
    U32(image, static_cast<std::uint32_t>(side));
    // In cursor and icon files the height counts the colour rows and the mask rows together, hence
    // twice the side.
    U32(image, static_cast<std::uint32_t>(side * 2));
    U16(image, 1);
    U16(image, static_cast<unsigned>(bits));
    // Zeros mean no compression and, in the colour count, a full palette for the depth, which is
    // what the next loop writes.
    for (int k = 0; k < 6; ++k) U32(image, 0);
    // Stored as blue, green, red and a zero: colour 2 is 0x020406, written 06 04 02 00.
    for (std::size_t c = 0; c < colours; ++c) U32(image, static_cast<std::uint32_t>(c * 0x010203u));
    // Multiplying by 37 and keeping the low byte gives neighbouring bytes different values: byte 6
    // is 222, byte 7 is 259 - 256 = 3.
    for (std::size_t b = 0; b < stride * static_cast<std::size_t>(side); ++b) image.push_back(static_cast<std::uint8_t>(b * 37));
    // Every third mask byte has its upper four bits set, counted across rows. With 4-byte rows the
    // first row is F0 00 00 F0 and the second 00 00 F0 00, so the rows differ.
    for (std::size_t b = 0; b < mask * static_cast<std::size_t>(side); ++b) image.push_back(b % 3 ? 0x00 : 0xF0);
    std::vector<std::uint8_t> cur;
    // The file's head: a reserved zero, type 2 for a cursor (1 would be an icon) and one image. A
    // 16-byte directory entry follows.
    U16(cur, 0);
    U16(cur, 2);
    U16(cur, 1);
    // Width and height have a byte each here, so the side must stay below 256.
    cur.push_back(static_cast<std::uint8_t>(side));
    cur.push_back(static_cast<std::uint8_t>(side));
    cur.push_back(0);
    cur.push_back(0);
    // The hot spot's x and y; an icon's entry has the planes and the bit depth in these two words.
    U16(cur, 1);
    U16(cur, 1);
    U32(cur, static_cast<std::uint32_t>(image.size()));
    // Where the image starts: 6 bytes of head and 16 of entry.
    U32(cur, 22);
    cur.insert(cur.end(), image.begin(), image.end());
    return cur;
}

// An animated cursor of the frames, shown in the given order at the given rates.
std::vector<std::uint8_t> SmallAnimation(const std::vector<std::vector<std::uint8_t>>& frames,
                                         const std::vector<std::uint32_t>& sequence, const std::vector<std::uint32_t>& rates) {
    std::vector<std::uint8_t> body;
    // The form type is part of the RIFF body, so the outer chunk's size counts it.
    Tag(body, "ACON");
    std::vector<std::uint8_t> header;
    // Nine 32-bit fields, 36 bytes, this size included.
    U32(header, 36);
    U32(header, static_cast<std::uint32_t>(frames.size()));
    // The number of steps, which may exceed the number of frames when the sequence shows a frame
    // again.
    U32(header, static_cast<std::uint32_t>(sequence.size()));
    // Width, height, depth and planes stay zero, because each frame is a whole cursor file that
    // states its own.
    for (int k = 0; k < 4; ++k) U32(header, 0);
    U32(header, 6);
    // Flag 1 says the frames are icon or cursor files, flag 2 that a "seq " chunk is present.
    U32(header, 1 | 2);
    Chunk(body, "anih", header);
    std::vector<std::uint8_t> table;
    // One rate per step, in sixtieths of a second, so rates needs as many values as sequence.
    for (std::uint32_t r : rates) U32(table, r);
    Chunk(body, "rate", table);
    table.clear();
    // Each value is an index into frames and must be below their count.
    for (std::uint32_t q : sequence) U32(table, q);
    Chunk(body, "seq ", table);
    std::vector<std::uint8_t> list;
    Tag(list, "fram");
    // The chunks are tagged "icon" for cursor frames too.
    for (const auto& f : frames) Chunk(list, "icon", f);
    Chunk(body, "LIST", list);
    std::vector<std::uint8_t> file;
    Chunk(file, "RIFF", body);
    return file;
}

// Each image's byte list is as long as its first two numbers multiplied: 3 x 2 = 6, 5 x 3 = 15 and
// 2 x 2 = 4. Change one with the other.
datagen::LibrarySpec SampleLibrary() {
    datagen::ImageSpec plain{"plain", 3, 2, 1, 1, 1, {1, 2, 3, 4, 5, 6}, {}};
    datagen::ImageSpec packed{"packed", 5, 3, 2, 2, 4, {0, 7, 7, 0, 0, 9, 9, 9, 9, 0, 0, 0, 5, 0, 0}, {}};
    datagen::ImageSpec shadow{"shadow", 2, 2, 0, 0, 6, {255, 3, 255, 0}, {}};
    return datagen::LibrarySpec{"Seeds", {{"First", {plain, packed}}, {"Second", {shadow}}}};
}

} // namespace

// Real saved games of demo battles, as the application writes them: the whole saved game's target
// starts from these. The application runs on a scratch data directory linked to the generated one,
// with a configuration directory of its own, so that nothing of the build's own is touched.
void SaveDemoBattles() {
    ::setenv("VH_FUZZ_DATA", data.c_str(), 1);
    fuzz::Begin();
    // Has to come after the variable is set and before the application is built, since the
    // application reads the directory from the registry entry made here.
    fuzz::InstallLinkedData(fuzz::ScratchDirectory() + "/data");
    VhApp app;
    app.RegisterHandlers();
    const struct {
        std::int32_t index;
        const char* file;
    } battles[] = {{9, "CEDRMNT.SCN"}, {2, "BRANDYS.SCN"}};
    for (const auto& battle : battles) {
        app.SetGameMode(0);
        app.SetScenarioIndex(battle.index);
        app.SetScenarioName(battle.file);
        // Leader control: both sides to the players; the game options as they stand.
        platform::QueueDialogScript([](HWND d) {
            platform::ClickDlgItem(d, 104);
            platform::ClickDlgItem(d, 106);
            platform::ClickDlgItem(d, 1);
        });
        // Accepts the second dialog as it stands. Both scripts are queued before the load because
        // the dialogs are answered while it runs.
        platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 1); });
        app.LoadScenario();
        app.DrainTasks();
        // Drops a script that no dialog used, which would otherwise answer a dialog of the next
        // battle.
        platform::ClearDialogScripts();
        // A battle that did not load leaves no seed, and the next one is still tried.
        if (!app.BattleLoaded()) continue;
        fs::create_directories(out / "saved_whole");
        // Seven characters are the name without ".SCN" for both battles, giving CEDRMNT.Vh and
        // BRANDYS.Vh; a battle with a name of another length needs another count.
        const std::string path = (out / "saved_whole" / (std::string(battle.file, 7) + ".Vh")).string();
        app.SetSavePath(path);
        app.SetSaveName("Seed");
        app.SaveGame();
        app.EndBattle();
        app.DrainTasks();
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT DATA\n");
        return 2;
    }
    out = argv[1];
    data = argv[2];
    platform::UseVirtualClock(1000);
    // Answers every message box with OK at once, so that the run cannot stop at one.
    platform::SetMessageBoxPresenter([](const char*, const char*, UINT) { return IDOK; });

    // The same draft is written again below as the saved game's map, under the file name the
    // sample scenario is made with.
    datagen::LandscapeDraft map(12, 10);
    map.name = "Crossing";
    Put("map", "CROSSING.MAP", datagen::WriteLandscape(map));
    CopyData("map", {".map"});

    Put("scenario", "TEST.SCN", datagen::WriteScenario(datagen::MakeSampleScenario("CROSSING.MAP")));
    CopyData("scenario", {".scn"});
    CopyData("battle_turn", {".scn"});
    // Battles whose leaders command far more than the battles' own figures: a commander of many
    // commands once kept a turn going for thousands of activations, and 65535 gave nobody one.
    {
        struct Change {
            const char* file;
            const char* name;
            std::vector<std::pair<const char*, std::uint16_t>> changes;
        };
        const Change changes[] = {
            {"CEDRMNT.SCN", "CEDRMNT-COMMANDERS-2051.SCN", {{"commanders", 2051}}},
            {"CEDRMNT.SCN", "CEDRMNT-COMMANDERS-255.SCN", {{"commanders", 255}}},
            {"CEDRMNT.SCN", "CEDRMNT-ALL-65535.SCN", {{"all", 65535}}},
            {"CEDRMNT.SCN", "CEDRMNT-SIDE1-2051-SIDE0-0.SCN", {{"side1", 2051}, {"side0", 0}}},
            {"BRANDYS.SCN", "BRANDYS-ALL-60.SCN", {{"all", 60}}},
            {"BRANDYS.SCN", "BRANDYS-ALL-65535.SCN", {{"all", 65535}}},
            {"FIVEFOR2.SCN", "FIVEFOR2-ALL-2051.SCN", {{"all", 2051}}},
        };
        for (const Change& c : changes) {
            std::vector<std::uint8_t> bytes;
            std::ifstream in(fs::path(data) / c.file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
            int changed = 0;
            // The changes are made one after another in the same bytes, and the counts are added
            // up.
            for (const auto& [who, commands] : c.changes) changed += datagen::SetLeaderCommands(bytes, who, commands);
            // With nothing changed the seed would only repeat the scenario already copied, so none
            // is written.
            if (changed > 0) Put("battle_turn", c.name, bytes);
        }
    }
    // This target reads each input both as variant records and as a scenario head, so it gets both
    // kinds of file.
    CopyData("variant", {".var", ".scn"});

    // A saved game of the sample battle, with a network block behind the referee's.
    {
        shell::GameShell game;
        game.WriteMap("CROSSING.MAP", map);
        game.WriteScenario("TEST.SCN", datagen::MakeSampleScenario("CROSSING.MAP"));
        game.LoadScenario("TEST.SCN", 10, 7);
        if (game.BeginSavedGame("SEED.SAV")) {
            game.SaveGame("SEED.SAV");
            // Taken before the network block is appended, because that changes this same file:
            // SEED.SAV is the game without the block, SEEDNET.SAV with it.
            Put("saved_game", "SEED.SAV", game.ReadFile("SEED.SAV"));
            NetGameBlock block;
            block.scenarioIndex = 3;
            block.scenarioFile = "TEST.SCN";
            block.playerCount = 2;
            block.connectionName = "Seeds";
            block.transportData = "host 127.0.0.1";
            AppendNetGameBlock(game.PathOf("SEED.SAV"), block);
            Put("saved_game", "SEEDNET.SAV", game.ReadFile("SEED.SAV"));
            Put("net_block", "SEEDNET.SAV", game.ReadFile("SEED.SAV"));
        }
    }

    CopyData("script_source", {".scr", ".inc"});
    {
        std::error_code error;
        for (const auto& e : fs::directory_iterator(data, error)) {
            // Only .scr files are compiled on their own; the .inc files are there for them to
            // import.
            if (Lower(e.path().extension().string()) != ".scr") continue;
            // A new Code and Compiler for each script, so that nothing of one script ends up in
            // the next one's output.
            Code code;
            Compiler compiler(code);
            RegisterScriptNames(compiler, Nothing);
            compiler.SetImportDirectory(data);
            // A script that does not compile gives no compiled seed, though its source was copied
            // above.
            if (!compiler.CompileFile(e.path().string())) continue;
            fs::create_directories(out / "compiled_script");
            code.Save((out / "compiled_script" / (e.path().stem().string() + ".SCC")).string());
        }
    }

    Put("image_library", "SEEDS.QIF", datagen::EncodeLibrary(SampleLibrary()));
    CopyData("image_library", {".qif"});

    datagen::PaletteData palette;
    for (int i = 0; i < 256; ++i) {
        // Entry 40, for example, gets 40, 215 and 280 - 256 = 24, and each table maps 40 to 215.
        // The entry's fourth byte is left as it was.
        palette.entries[static_cast<std::size_t>(i) * 4] = static_cast<std::uint8_t>(i);
        palette.entries[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>(255 - i);
        palette.entries[static_cast<std::size_t>(i) * 4 + 2] = static_cast<std::uint8_t>(i * 7);
        for (auto& table : palette.tables) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    }
    Put("palette", "SEEDS.PAL", datagen::EncodePaletteFile(palette));
    CopyData("palette", {".pal"});

    CopyData("wave", {".wav"});
    CopyData("music_wave", {".wav"});

    // The texts' readers take their first byte as the choice: even the string table, odd the menus.
    Put("string_table", "STRINGS.TXT", std::string(1, '\0') + vhStringTableText);
    Put("string_table", "MENUS.TXT", std::string(1, '\1') + vhMenusText);

    CopyData("scenario_header", {".scn"});

    // A saved game's header slots, then a campaign's block where the campaign slot points.
    {
        const fs::path file = out / "campaign.tmp";
        // The zeros give the file its full header before the campaign is saved into it. The stream
        // closes at the end of the statement, ahead of SaveGame opening the file by name.
        std::ofstream(file, std::ios::binary).write(std::string(saved_game::HeaderBytes, '\0').data(), saved_game::HeaderBytes);
        CampaignGame campaign(1, 0);
        EndOfGameResults results;
        campaign.ChooseNextBattle(-1, results);
        std::string error;
        if (campaign.SaveGame(file.string(), error)) {
            std::ifstream in(file, std::ios::binary);
            Put("campaign_block", "CAMPAIGN.SAV",
                std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        }
        // Removed whether or not the save worked; the stream that read it is closed by then, as it
        // belongs to the block above.
        fs::remove(file);
    }

    Put("cursor", "SMALL1.CUR", SmallCursor(8, 1));
    Put("cursor", "SMALL4.CUR", SmallCursor(5, 4));
    Put("cursor", "SMALL8.CUR", SmallCursor(3, 8));
    // Two frames of different size and depth in three steps, so frame 0 is shown twice.
    Put("cursor", "SMALL.ANI", SmallAnimation({SmallCursor(4, 32), SmallCursor(3, 8)}, {0, 1, 0}, {5, 10, 5}));
    CopyData("cursor", {".ani"});

    Put("art_index", "SEEDS.MAP", datagen::EncodeArtIndex({{"FIRST.QIF", "Other"}, {"FIRST.QIF", "Blocks"}, {"NONE.QIF", "Unit Flags"}}));
    CopyData("art_index", {"qif.map"});
    // The data-file list's records hold a library header each: the image libraries' memory
    // reader takes the first record's from behind its 64-byte name and 13-byte file name.
    {
        std::ifstream in(fs::path(data) / "qifdemo.hed", std::ios::binary);
        const std::vector<std::uint8_t> list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 77 is 64 + 13. The check ensures at least one byte lies behind them, and that begin() +
        // 77 stays within a short or empty list.
        if (list.size() > 77) Put("image_library", "QIFDEMO.HED", std::vector<std::uint8_t>(list.begin() + 77, list.end()));
        Put("data_file_list", "qifdemo.hed", list);
    }

    Put("registry", "REGISTRY.TXT",
        std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane\\Varnhold Demo]\nPath=1:2f646174612f00\nPalette=1:564e2e50414c00\n"
                    "Install=4:01000000\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Varnhold Demo\\Preferences]\n"
                    "Preferences=3:0102030405%41\n"));

    {
        saved_game_header::Header header;
        header.hash = saved_game_header::VersionHash("Varnhold");
        header.saveName = "Morning";
        header.scenarioIndex = 2;
        header.scenarioName = "TEST.SCN";
        header.gameMode = 1;
        header.headerWord = 7;
        Put("saved_game_header", "SEED.Vh", saved_game_header::Encode(header));
    }

    Put("input_script", "STEPS.TXT",
        std::string("# every kind of step\nwait-window \"Varnhold\" 5000\nwait-gone \"Loading\"\nwait-control 101 \"O\\\"K\"\n"
                    "wait-enabled 1 200\npause 10\nmove 10 20\nclick 1 2\nrclick 3 4\ndclick 5 6\n"
                    "click-client \"Map\" 7 8\ndclick-client \"Map\" 9 10\nclick-control 1\nkey RETURN\nkey-down SHIFT\n"
                    "key-up SHIFT\nkey F12\nanswer 6\nanswer-always 0\nscreenshot \"a.png\"\nwindows \"w.txt\"\nend\nquit 3\n"));

    // Each of the program's dialog templates on its own.
    {
        const std::string all = vhDialogTemplatesText;
        // The newline in the pattern finds the keyword only at the start of a line, not inside a
        // caption or another word.
        std::size_t at = all.find("\nDIALOG ");
        int n = 0;
        while (at != std::string::npos) {
            const std::size_t end = all.find("\nEND", at + 1);
            if (end == std::string::npos) break;
            Put("dialog_template", "T" + std::to_string(n++) + ".DLG", all.substr(at + 1, end + 5 - at) + "\n");
            // Goes on from the END just found, so the template already cut is not matched again.
            at = all.find("\nDIALOG ", end);
        }
    }
    CopyData("rich_text", {".rtf"});

    {
        // An 8-byte head and room for two records; the vector starts as zeros, so bytes not set
        // below stay zero.
        std::vector<std::uint8_t> directory(8 + 2 * DirectoryEntry::kSize);
        directory[0] = 1;
        directory[4] = 2;
        DirectoryEntry entry;
        SetEntryText(entry.entryName, DirectoryEntry::kNameWidth, "Home");
        SetEntryText(entry.number, DirectoryEntry::kTextWidth, "127.0.0.1");
        WriteDirectoryEntry(directory.data() + 8, entry);
        entry.option = 1;
        SetEntryText(entry.entryName, DirectoryEntry::kNameWidth, "Club");
        WriteDirectoryEntry(directory.data() + 8 + DirectoryEntry::kSize, entry);
        Put("connection_directory", "SEEDS.DIR", directory);
    }

    // Frames of a few messages, the first byte choosing how they are cut; and a frame of every
    // message of the relay lists with a payload read from zeros, as each side accepts them.
    {
        BasicApp app;
        VhNetComponent types;
        std::string frames(1, '\x05');
        Container<short> hex(603);
        Container<long> side(1);
        std::string frame;
        // A frame is added only when its encoding succeeds, so a message that cannot be encoded is
        // left out and the others still make a seed.
        if (EncodeFrame(BusMessage(RegisterMessage("UnitSelected")), &hex, 1, frame) == FrameStatus::kOk) frames += frame;
        if (EncodeFrame(BusMessage(RegisterMessage("FogOfWar")), &side, 2, frame) == FrameStatus::kOk) frames += frame;
        if (EncodeFrame(BusMessage(REGION_SELECTED), &hex, 3, frame) == FrameStatus::kOk) frames += frame;
        Put("frames", "SEEDS.FRM", frames);
        // The same frames behind another choice: substr(1) drops the 5 that frames begins with.
        Put("frames", "ONEBYONE.FRM", std::string(1, '\0') + frames.substr(1));
        std::string toJoiner(1, '\x1F'), toHost(1, '\x9F');
        std::uint32_t sequence = 10;
        for (const RelayEntry& e : VhNetComponent::RelayTable()) {
            // An entry that names no payload type is given one of type "short"; if no type is
            // found, the entry is skipped.
            const TypeInfoBase* type = e.type ? e.type : FindTypeInfo("short");
            if (!type) continue;
            SuperString zeros;
            const std::string blank(256, '\0');
            zeros.Write(blank.data(), static_cast<std::int32_t>(blank.size()));
            std::unique_ptr<ContainerBase> payload(type->ReadPayload(zeros));
            // An entry with a name gets its number by registering that name; the others carry the
            // number themselves.
            const BusMessage event(e.name ? RegisterMessage(e.name) : e.event);
            // The sequence number advances only when there is a payload, but then even if the
            // encoding fails, so the numbers in a file rise without having to be consecutive.
            if (!payload || EncodeFrame(event.WithKind(KIND_POST), payload.get(), sequence++, frame) != FrameStatus::kOk) continue;
            // An entry that goes both ways passes both tests and is put in both files.
            if (e.way != RelayEntry::kJoinerToHost) toJoiner += frame;
            if (e.way != RelayEntry::kHostToJoiner) toHost += frame;
        }
        Put("frames", "TOJOINER.FRM", toJoiner);
        Put("frames", "TOHOST.FRM", toHost);
    }
    // Comes last because it changes settings of the whole process: the environment variable and,
    // through Begin, how message boxes are answered.
    SaveDemoBattles();
    return 0;
}
