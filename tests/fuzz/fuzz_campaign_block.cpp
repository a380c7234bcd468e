// The campaign block of a saved game, found through the saved game's header like every block.
#include "game/logic/referee/campaign_game.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Begin();
    const std::string path = fuzz::WriteScratch("campaign.sav", data, size);
    CampaignGame campaign;
    std::string error;
    if (!campaign.LoadGame(path, error)) return 0;
    // A block that was taken must give a campaign whose choices stay inside the graph.
    campaign.GetFollowers(campaign.GetCurrentBattle(), 0);
    campaign.GetFollowers(campaign.GetNextScenario(), 1);
    return 0;
}
