/*
 * Builds a running game without windows and records what passes through it. The constructor makes
 * or receives the application, installs the dialog answers, then attaches the logical layer and
 * two bus components, one answering for the application and one for the display. Scripted answers
 * set through GameShell are kept in these objects and read when the game asks; what the game tells
 * them goes into logs that tests and BattleDriver read back. Messages posted here take effect as
 * the queue drains, and Run also moves the virtual clock that the game's timers need.
 */
#include "tests/shell/game_shell.h"

#include "game/logic/text_of.h"
#include "game/logic/logical_region.h"
#include "game/units/unit_dialogs.h"
#include "game/units/unit_types.h"
#include "platform/clock.h"
#include "platform/message_queue.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

namespace shell {

// One counter numbers the types of all kinds: a first type of kind 3 gets 0 and a next one of kind
// 5 gets 1. A kind outside 0 to 17 is refused without using up a number.
int UnitTypeRegistry::RegisterUnitType(const std::string& name, int kind) {
    if (kind < 0 || kind >= 18) return -1;
    kinds[kind].push_back({name, next});
    return next++;
}

int UnitTypeRegistry::FindUnitType(const std::string& name, int kind) const {
    if (kind >= 0 && kind < 18)
        for (const Entry& e : kinds[kind])
            if (e.name == name) return e.number;
    // Reached for a kind out of range and for a name its own kind lacks. When several kinds hold
    // the name, the lowest kind wins, and within a kind the earliest registered.
    for (const auto& list : kinds)
        for (const Entry& e : list)
            if (e.name == name) return e.number;
    return -1;
}

// The game application's direct services: the main window's title, the saved game's name, the
// art names, the army-details dialog (it records what it was shown).
class ShellServices : public GameAppServices {
public:
    explicit ShellServices(const std::vector<std::string>& names) : artNames(names) {}

    std::string GetMainTitle() override { return title; }
    void SetMainTitle(const std::string& text) override { title = text; }
    std::string GetSaveName() override { return saveName; }
    int GetGameMode() override { return gameMode; }
    bool GetUnitArtName(std::int32_t index, std::string& name) override {
        // An index outside the table leaves the caller's name untouched.
        if (index < 0 || static_cast<std::size_t>(index) >= artNames.size()) return false;
        name = artNames[static_cast<std::size_t>(index)];
        return true;
    }
    int PressedArmySide(EndTurnDlg*) override { return pressedSide; }
    void RunArmyDetails(EndTurnDlg*, List<Combat*>& units, List<Leader*>& leaders) override {
        shownUnits = units.Count();
        shownLeaders = leaders.Count();
    }

    // The end-of-turn screen: answered at once while turns are granted, otherwise held open, as
    // a player still looking at it (the game waits at its barrier until the shell lets go).
    int RunEndTurnDialog(const EndOfGameResults& results, int mode) override {
        // The action runs before the grants are looked at, so turns granted from inside it already
        // count for this screen.
        WhileUp("GameOverviewDlg");
        // Other modes are answered at once and neither recorded nor charged to the granted turns.
        if (mode != 2) return 1;
        endOfTurn.push_back(results);
        // With two turns granted, the first two screens return 1 and the third is held and returns
        // 0.
        if (turnsGranted > 0) {
            --turnsGranted;
            return 1;
        }
        ++heldEndOfTurn;
        return 0;
    }
    int RunEnumDialog(const std::string& caption, const std::vector<std::string>& lines) override {
        enumCaptions.push_back(caption);
        if (whileEnumDialogIsUp) {
            // Once: what happens while the player looks at the choice.
            const std::function<void()> action = std::move(whileEnumDialogIsUp);
            // A moved-from function has no defined content, so it is cleared explicitly. Doing so
            // before the call keeps a choice dialog opened by the action from running it again,
            // and lets the action set a new one that stays.
            whileEnumDialogIsUp = nullptr;
            action();
        }
        // Read after the action, which may still change the choice. With two lines, 1 is returned
        // as it is and 2 becomes -1. The choice is not used up: later dialogs get the same one.
        return enumChoice < static_cast<int>(lines.size()) ? enumChoice : -1;
    }
    int RunViewBattleFieldDialog(int prompt) override {
        viewPrompts.push_back(prompt);
        WhileUp("ViewBattleFieldDlg");
        return 1;
    }
    int RunEndOfGameDialog(std::int32_t side, int won, bool& viewField) override {
        WhileUp("EndOfGameDlg");
        return GameAppServices::RunEndOfGameDialog(side, won, viewField);
    }
    std::string RunEliteInitiativeDialog(const std::vector<std::string>& names) override {
        WhileUp("EliteInitDlg");
        return GameAppServices::RunEliteInitiativeDialog(names);
    }
    // Once: what happens while the player looks at the dialog of that resource name, which then
    // answers as it would have.
    void WhileUp(const std::string& dialog) {
        // An action waiting for another dialog stays in place until that one opens.
        if (!whileDialogIsUp || whileDialog != dialog) return;
        const std::function<void()> action = std::move(whileDialogIsUp);
        // Cleared before the call for the same reason as in RunEnumDialog: the action may open the
        // dialog again or set its successor.
        whileDialogIsUp = nullptr;
        action();
    }
    // The game options the test chose; without them the dialog is left as a player who cancels.
    bool RunGameOptionsDialog(bool, int, int turnLimitChoice, GameOptions& out) override {
        // Noted even when the dialog is then cancelled, so a test can read what was offered
        // without giving options.
        offeredTurnLimits = turnLimitChoice;
        if (!optionsGiven) return false;
        out = options;
        return true;
    }

    std::string title;
    std::string saveName;
    bool optionsGiven = false;
    GameOptions options;
    int gameMode = 0;
    int offeredTurnLimits = -1;  // what the last game options dialog was told, -1 before any
    int turnsGranted = 0;
    int heldEndOfTurn = 0;
    int enumChoice = 0;
    std::function<void()> whileEnumDialogIsUp;
    std::string whileDialog;
    std::function<void()> whileDialogIsUp;
    std::vector<EndOfGameResults> endOfTurn;
    std::vector<std::string> enumCaptions;
    std::vector<int> viewPrompts;
    int pressedSide = 0;
    int shownUnits = -1;
    int shownLeaders = -1;

private:
    // A reference to the shell's own table, which must outlive this object.
    const std::vector<std::string>& artNames;
};

// The unit rules' own dialogs: the group-command confirmation answers from the script the test
// gave (confirmed once the script is used up) and records each title it was shown with.
class ShellUnitDialogs : public UnitDialogs {
public:
    int ConfirmGroupCommand(const std::string& title, Component&) override {
        titles.push_back(title);
        // Answers are used from the front: a script of 0 and 1 cancels once, confirms once, and
        // after that each request is confirmed.
        if (answers.empty()) return 1;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<int> answers;
    std::vector<std::string> titles;
};

namespace {

// Null when the component is null or of another type. The handlers are static and get their object
// only as a Component, so they test this result before using it.
template <class C> C* As(Component* c) { return dynamic_cast<C*>(c); }

} // namespace

// The application's answers on its bus.
class ShellApplication : public Component {
public:
    ShellApplication(UnitTypeRegistry& registry, ShellServices& app) : Component("Shell Application"), types(registry), services(app) {}
    AppLog log;

    void Connect() override {
        RegisterNamedHandler("GetIndexOfUnitType", IndexOfUnitType);
        RegisterNamedHandler("PreloadArt", PreloadArt);
        RegisterNamedHandler("GameEnded", GameEnded);
        RegisterNamedHandler("ScenarioLoaded", ScenarioLoaded);
        RegisterNamedHandler("ChangeMainCaption", ChangeMainCaption);
        RegisterNamedHandler("AddCommentary", AddCommentary);
        RegisterNamedHandler("EndOfGame", EndOfGame);
        RegisterNamedHandler("StartCombat", StartCombat);
    }

private:
    // A payload that is not text gets no reply. An unknown name does get one, holding -1, and is
    // logged so that a test can see which type was missing.
    static ContainerBase* IndexOfUnitType(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellApplication>(c);
        std::string name;
        if (!self || !TextOf(p, name)) return nullptr;
        // The message carries no kind, so -1 sends the search straight through all the lists.
        const int index = self->types.FindUnitType(name, -1);
        if (index < 0) self->log.unknownTypes.push_back(name);
        return new Container<short>(static_cast<short>(index));
    }
    static ContainerBase* PreloadArt(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellApplication>(c);
        const auto* used = PayloadValue<List<short>>(p);
        if (!self || !used) return nullptr;
        // Copied out of the payload, so the log does not depend on the list the sender passed.
        std::vector<short> types;
        for (Item<short>* i = used->Head(); i; i = i->next) types.push_back(i->value);
        self->log.preloads.push_back(types);
        return nullptr;
    }
    static ContainerBase* GameEnded(Component* c, BusMessage, ContainerBase*) {
        if (auto* self = As<ShellApplication>(c)) ++self->log.gameEnded;
        return nullptr;
    }
    static ContainerBase* ScenarioLoaded(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellApplication>(c);
        // BattleDriver::StartBattle takes the last entry of this log for "InitializeScenario".
        if (const auto* teams = PayloadValue<TeamInfoStruct>(p); self && teams) self->log.teams.push_back(*teams);
        return nullptr;
    }
    static ContainerBase* ChangeMainCaption(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellApplication>(c);
        std::string text;
        if (!self || !TextOf(p, text)) return nullptr;
        self->log.captions.push_back(text);
        // Kept in the services too, so GetMainTitle agrees with the caption last announced on the
        // bus.
        self->services.title = text;
        return nullptr;
    }
    static ContainerBase* AddCommentary(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellApplication>(c);
        std::string text;
        if (self && TextOf(p, text)) self->log.commentary.push_back(text);
        return nullptr;
    }
    // The end-of-game screen itself is the referee's (through the services' dialogs); the
    // application only sees the results go by.
    static ContainerBase* EndOfGame(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellApplication>(c);
        const auto* results = PayloadValue<EndOfGameResults>(p);
        if (!self || !results) return nullptr;
        // One entry here is enough for BattleDriver::IsGameOver to report the end, whatever the
        // referee's control says.
        self->log.endOfGame.push_back(*results);
        return nullptr;
    }

    static ContainerBase* StartCombat(Component* c, BusMessage, ContainerBase*) {
        if (auto* self = As<ShellApplication>(c)) ++self->log.shockPhases;
        return nullptr;
    }

    UnitTypeRegistry& types;
    ShellServices& services;
};

// The battlefield display and the unit pictures.
class ShellDisplay : public Component {
public:
    ShellDisplay() : Component("Shell Display") {}
    DisplayLog log;

    void Connect() override {
        RegisterHandler(BEGIN_LANDSCAPE, BeginLandscape);
        RegisterHandler(CREATE_REGION, CreateRegion);
        RegisterHandler(END_LANDSCAPE, EndLandscape);
        RegisterHandler(LOGICAL_UNIT_CREATED, UnitCreated);
        RegisterHandler(LOGICAL_COMMAND, Command);
        RegisterNamedHandler("UnitCombat", CombatCommand);
        RegisterNamedHandler("WillCombatFit?", WillCombatFit);
        RegisterNamedHandler("Combat Center On Region", CombatCenter);
    }
    // Answers the held combat animations, in the order they came; how many there were.
    int ReleaseCombat() {
        std::vector<LogicalCommandInfo> held;
        // The list is emptied before the first answer goes out, so a combat held while answers are
        // being given joins a fresh list and does not disturb the one being walked. The holding
        // itself stays on.
        held.swap(heldCombat);
        for (const LogicalCommandInfo& command : held) Answer(command);
        return static_cast<int>(held.size());
    }
    bool holdCombat = false;
    std::vector<LogicalCommandInfo> heldCombat;
    // How many columns and rows the battlefield view shows at once.
    int viewColumns = 1000;
    int viewRows = 1000;

private:
    static ContainerBase* BeginLandscape(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellDisplay>(c);
        if (const auto* d = PayloadValue<LandscapeDefinition>(p); self && d) self->log.landscapes.push_back(*d);
        return nullptr;
    }
    static ContainerBase* CreateRegion(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellDisplay>(c);
        // One message may carry many regions, so the total grows by the length of the list and not
        // by one.
        if (const auto* r = PayloadValue<List<LogicalRegion>>(p); self && r) self->log.regionsAnnounced += r->Count();
        return nullptr;
    }
    static ContainerBase* EndLandscape(Component* c, BusMessage, ContainerBase*) {
        if (auto* self = As<ShellDisplay>(c)) ++self->log.landscapeEnds;
        return nullptr;
    }
    static ContainerBase* UnitCreated(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellDisplay>(c);
        const auto* command = PayloadValue<LogicalCommandInfo>(p);
        if (!self || !command) return nullptr;
        LOCreateInfo info;
        // The creation details travel packed in the command's data and are unpacked here, so the
        // log can be read field by field.
        ExtractData(command->data, info);
        self->log.created.push_back({command->object, command->region, info});
        return nullptr;
    }
    // A picture plays the command at once and answers when the command names a reply.
    static ContainerBase* Command(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellDisplay>(c);
        const auto* command = PayloadValue<LogicalCommandInfo>(p);
        if (!self || !command) return nullptr;
        self->log.commands.push_back(*command);
        self->Answer(*command);
        return nullptr;
    }
    // A combat animation plays like any command unless the test holds it.
    static ContainerBase* CombatCommand(Component* c, BusMessage e, ContainerBase* p) {
        auto* self = As<ShellDisplay>(c);
        const auto* command = PayloadValue<LogicalCommandInfo>(p);
        if (!self || !command) return nullptr;
        // Command does its own logging, hence the early return: going on would log the combat
        // twice. A held combat is logged at once as well, so the order of the log is the same
        // either way.
        if (!self->holdCombat) return Command(c, e, p);
        self->log.commands.push_back(*command);
        self->heldCombat.push_back(*command);
        return nullptr;
    }
    void Answer(const LogicalCommandInfo& command) {
        // A reply number of 0 means the sender wants no answer.
        if (command.reply.Number() == 0) return;
        // The command keeps its own reply data, so a clone is posted; without any, a short 0 is
        // sent.
        ContainerBase* reply = command.replyData ? command.replyData->Clone() : new Container<short>(0);
        Post(command.reply, reply);
        // Post leaves the payload with the sender, as the stack containers passed to it elsewhere
        // show, so the clone is deleted here.
        delete reply;
    }

    // The view fits a set of combats when the columns and rows their corners span fit in it.
    static ContainerBase* WillCombatFit(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellDisplay>(c);
        const auto* corners = PayloadValue<WillCombatFitStruct>(p);
        if (!self || !corners) return nullptr;
        self->log.fitQueries.push_back(*corners);
        // The starting values lie outside what a region can give, at most 655 and 99, so the first
        // corner sets both ends.
        int least[2] = {9999, 9999}, most[2] = {-1, -1};
        for (std::uint16_t region : corners->bounds) {
            // A region number is column times 100 plus row: 1204 is column 12, row 4.
            const int at[2] = {region / 100, region % 100};
            for (int k = 0; k < 2; ++k) {
                if (at[k] < least[k]) least[k] = at[k];
                if (at[k] > most[k]) most[k] = at[k];
            }
        }
        // Corners 1204 and 1509 span 3 and 5, so they need a view of at least 4 columns and 6
        // rows. The comparison is strict because the span leaves out one of the end columns or
        // rows.
        const bool fits = most[0] - least[0] < self->viewColumns && most[1] - least[1] < self->viewRows;
        return new Container<short>(static_cast<short>(fits ? 1 : 0));
    }
    static ContainerBase* CombatCenter(Component* c, BusMessage, ContainerBase* p) {
        auto* self = As<ShellDisplay>(c);
        const auto* region = PayloadValue<short>(p);
        if (!self || !region) return nullptr;
        self->log.combatCentres.push_back(*region);
        return new Container<short>(1);
    }
};

namespace {

// Here mkdtemp fills in the pattern and creates the directory. If it fails, the shared temporary
// directory is used, which the destructor's prefix test keeps from being removed.
std::string MadeDirectory() {
    char pattern[] = "/tmp/varnhold-shell-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

} // namespace

GameShell::GameShell() : GameShell(ApplicationMaker()) {}

GameShell::GameShell(const ApplicationMaker& makeApplication) : GameShell(makeApplication, MadeDirectory(), true) {}

GameShell::GameShell(const InDirectory& dataDirectory) : GameShell(ApplicationMaker(), dataDirectory.path, false) {}

GameShell::GameShell(const ApplicationMaker& makeApplication, std::string dataDirectory, bool ownDirectory)
    : directory(std::move(dataDirectory)), ownsDirectory(ownDirectory) {
    // The clock, queues and message boxes belong to the platform and not to the shell, so making a
    // second shell while one is alive would reset them under the first.
    platform::UseVirtualClock(1000);
    platform::ResetMessageQueues();
    platform::ClearMessageBoxAnswers();
    platform::ClearShownMessageBoxes();

    if (makeApplication) {
        app = makeApplication(directory);
    } else {
        auto plain = std::make_unique<BasicApp>();
        // Taken before ownership moves to app, and not owning. With a caller's maker it stays
        // null, so App() must not be used then.
        basic = plain.get();
        basic->SetDataDirectory(directory);
        app = std::move(plain);
    }

    const UnitTypeEntry* table = UnitTypeTable();
    for (int i = 0; i < UnitTypeCount(); ++i) artNames.push_back(table[i].name);
    // The services and unit dialogs are installed before the layer exists, so they are in place
    // for whatever it asks of them.
    services = std::make_unique<ShellServices>(artNames);
    SetAppServices(services.get());
    unitDialogs = std::make_unique<ShellUnitDialogs>();
    SetUnitDialogs(unitDialogs.get());

    layer = std::make_unique<VhLogicalLayer>();
    layer->AttachToBus(app.get());
    for (int i = 0; i < UnitTypeCount(); ++i) {
        const int number = types.RegisterUnitType(table[i].name, table[i].kind);
        // The rules are filed under the number the registry gave, which is also what
        // "GetIndexOfUnitType" answers; the two must agree. While each kind in the table is valid,
        // that number equals the table index and so the art index. After release() the pointer is
        // the layer's to keep.
        layer->RegisterObject(static_cast<std::int16_t>(number), table[i].makeRules(table[i].name).release());
    }
    application = std::make_unique<ShellApplication>(types, *services);
    application->AttachToBus(app.get());
    display = std::make_unique<ShellDisplay>();
    display->AttachToBus(app.get());
}

// Taken down in the reverse order: the components on the bus go before the application they are
// attached to, and each global pointer is cleared before the object behind it is destroyed.
GameShell::~GameShell() {
    display.reset();
    application.reset();
    layer.reset();
    SetAppServices(nullptr);
    services.reset();
    SetUnitDialogs(nullptr);
    unitDialogs.reset();
    app.reset();
    platform::ResetMessageQueues();
    platform::ClearMessageBoxAnswers();
    // With an error code, a failed removal reports through it and does not throw out of the
    // destructor.
    std::error_code ec;
    if (ownsDirectory && directory.rfind("/tmp/varnhold-shell-", 0) == 0) std::filesystem::remove_all(directory, ec);
}

DisplayLog& GameShell::Display() { return display->log; }
AppLog& GameShell::Application() { return application->log; }
GameAppServices& GameShell::Services() { return *services; }
void GameShell::SetSaveName(const std::string& name) { services->saveName = name; }
void GameShell::SetGameOptions(const GameAppServices::GameOptions& options) {
    // Never set back, so once options are given each later options dialog is accepted with the
    // latest ones.
    services->optionsGiven = true;
    services->options = options;
}
void GameShell::SetGameMode(int mode) { services->gameMode = mode; }
int GameShell::OfferedTurnLimits() const { return services->offeredTurnLimits; }
void GameShell::ScriptGroupConfirm(int answer) { unitDialogs->answers.push_back(answer); }
const std::vector<std::string>& GameShell::GroupConfirmTitles() const { return unitDialogs->titles; }

bool GameShell::WriteMap(const std::string& name, const datagen::LandscapeDraft& draft) {
    return datagen::WriteLandscapeFile(directory + "/" + name, draft);
}

bool GameShell::WriteScenario(const std::string& name, const datagen::ScenarioDraft& draft) {
    return datagen::WriteScenarioFile(directory + "/" + name, draft);
}

bool GameShell::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen((directory + "/" + name).c_str(), "wb");
    if (!f) return false;
    // An empty vector may have a null data pointer, so nothing is written and the file is simply
    // left empty.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the test so that it happens even after a failed write. Its result
    // counts because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// The file name is passed on as given, whereas SaveGame and LoadGame send the full path. Only the
// queue is drained here; the clock stands still, so anything waiting on a timer needs a Run.
void GameShell::LoadScenario(const std::string& file, std::int32_t scenarioIndex, std::uint16_t seed,
                             std::uint16_t newController, std::uint16_t campaign) {
    ScenarioInfoStruct request(std::string(), static_cast<SCENARIO>(scenarioIndex), "Title", file,
                               static_cast<std::int16_t>(campaign), static_cast<std::int16_t>(newController), seed);
    Container<ScenarioInfoStruct> payload(request);
    app->Post(app.get(), RegisterMessage("LoadScenario"), &payload);
    app->DrainTasks();
}

void GameShell::Run(int milliseconds) {
    // The bound is included, so there is one pass more than the division gives: Run(0) makes one
    // pass of 50 milliseconds and Run(200) makes five, moving the clock by 250.
    for (int t = 0; t <= milliseconds; t += 50) {
        app->DrainTasks();
        platform::AdvanceClock(50);
        app->PumpMessage();
        // Drained again because the timers and the pumped message may have posted new work.
        app->DrainTasks();
        // The shell's run stands for the program's message loop: the top level is here.
        app->RunTopLevelWork();
    }
}

void GameShell::SetCombatView(int columns, int rows) {
    display->viewColumns = columns;
    display->viewRows = rows;
}

// Turning the hold off affects later combats only; those already held wait for
// ReleaseCombatAnimations.
void GameShell::HoldCombatAnimations(bool hold) { display->holdCombat = hold; }

int GameShell::ReleaseCombatAnimations() { return display->ReleaseCombat(); }

// Replaces what was left of an earlier grant and does not add to it. Screens already held stay
// held.
void GameShell::GrantTurns(int turns) { services->turnsGranted = turns; }

int GameShell::HeldEndOfTurnScreens() const { return services->heldEndOfTurn; }

bool GameShell::ReleaseEndOfTurn() {
    if (services->heldEndOfTurn == 0) return false;
    // Each call lets go of one screen. The text is what the game waits for at its barrier, and it
    // is only posted here, so the game moves on in the next Run.
    --services->heldEndOfTurn;
    Container<std::string> text(std::string("viewing end of turn results"));
    layer->PostNamed("SynchronizeGame", &text);
    return true;
}

const std::vector<EndOfGameResults>& GameShell::EndOfTurnScreens() const { return services->endOfTurn; }

bool GameShell::BeginSavedGame(const std::string& name, const std::vector<std::uint8_t>& applicationBlocks) {
    static const std::uint8_t header[16] = {'V', 'H', 'S', 'G', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Sized in advance so both copies land in place: with three bytes of blocks the file has 19,
    // the blocks at 16 to 18.
    std::vector<std::uint8_t> bytes(16 + applicationBlocks.size());
    std::copy(header, header + 16, bytes.begin());
    std::copy(applicationBlocks.begin(), applicationBlocks.end(), bytes.begin() + 16);
    return WriteFile(name, bytes);
}

void GameShell::SaveGame(const std::string& name) {
    Container<std::string> file(PathOf(name));
    app->Post(app.get(), RegisterMessage("SaveGame"), &file);
    app->DrainTasks();
}

void GameShell::LoadGame(const std::string& name) {
    Container<std::string> file(PathOf(name));
    app->Post(app.get(), RegisterMessage("LoadGame"), &file);
    app->DrainTasks();
}

std::vector<std::uint8_t> GameShell::ReadFile(const std::string& name) const {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(PathOf(name).c_str(), "rb");
    if (!f) return bytes;
    std::uint8_t buffer[4096];
    // Reads until a pass brings nothing: a file of 5000 bytes comes in as 4096, then 904, then 0.
    // A missing file and an empty one look the same to the caller.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    return bytes;
}

void GameShell::ScriptEnumChoice(int choice) { services->enumChoice = choice; }
const std::vector<std::string>& GameShell::EnumDialogCaptions() const { return services->enumCaptions; }
void GameShell::WhileEnumDialogIsUp(std::function<void()> action) { services->whileEnumDialogIsUp = std::move(action); }

// There is one slot for all dialog names, so a second call replaces an action still waiting, even
// one meant for another dialog.
void GameShell::WhileDialogIsUp(const std::string& dialog, std::function<void()> action) {
    services->whileDialog = dialog;
    services->whileDialogIsUp = std::move(action);
}

void GameShell::CloseGame() { delete layer->SendNamedEvent("CloseGame"); }

} // namespace shell
