// The generator's check of the scripts: a rule in a corps commander's Orders table that sends in
// one of his own groups never runs while that group could go in, since the corps commander hands
// each activation to one of his groups at random before the script is asked.
#include "tools/battlegen/orders_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using battlegen::IdleOrders;

std::string Battle(const std::string& corpsKeys) {
    return "battle 4 T.SCN \"Test\"\n"
           "subtitle \"Sub\"\n"
           "about \"One\"\n"
           "map T.MAP\n"
           "date 1862 9 17 5\n"
           "turns 12\n"
           "winner union\n"
           "home union edge west target 30\n"
           "visitor confederate edge east target 40\n"
           "script union U.SCR\n"
           "script confederate C.SCR\n"
           "side union\n"
           "group Army leader \"Gen. A\" at 0102\n"
           "  group Corps leader \"Gen. B\"" + corpsKeys + " at 0203\n"
           "    group Div leader \"Gen. C\" at 0303\n"
           "      infantry \"First\" men 2000 at 0304\n"
           "      group Brigade leader \"Gen. H\" at 0403\n"
           "        infantry \"Second\" men 1500 at 0404\n"
           "      end\n"
           "    end\n"
           "    group Guns leader \"Gen. G\" at 0305\n"
           "      artillery \"Battery\" guns 6 at 0306\n"
           "    end\n"
           "  end\n"
           "  group Alone leader \"Gen. D\" at 0008\n"
           "    cavalry \"Horse\" men 600\n"
           "  end\n"
           "end\n"
           "side confederate\n"
           "group Rebels leader \"Gen. E\" at 1102\n"
           "  infantry \"Rebs\" men 1800 at 1002\n"
           "end\n";
}

std::vector<IdleOrders> Check(const std::string& script, int nation = 0, const std::string& corpsKeys = "") {
    return battlegen::OrdersThatNeverRun(battlegen::ParseBattleText(Battle(corpsKeys), "battle.txt"), nation, script);
}

struct TableCase {
    const char* name;
    const char* script;
    std::vector<std::pair<std::string, int>> found;  // group named and its line
};

class OrdersCheck : public ::testing::TestWithParam<TableCase> {};

TEST_P(OrdersCheck, FindsTheRulesOfACorpsTableThatNameHisOwnGroups) {
    const std::vector<IdleOrders> found = Check(GetParam().script);
    std::vector<std::pair<std::string, int>> got;
    for (const IdleOrders& f : found) got.emplace_back(f.named, f.line);
    EXPECT_EQ(got, GetParam().found);
    for (const IdleOrders& f : found) EXPECT_EQ(f.table, "Corps");
}

INSTANTIATE_TEST_SUITE_P(
    Tables, OrdersCheck,
    ::testing::Values(
        TableCase{"CorpsSendsInHisDivision",
                  "Orders for Army\n{\n    always Direct(0, GRP_Corps);\n};\n"
                  "Orders for Corps\n{\n    early CommandStep(GRP_Guns, HOLD, 1);\n    always CommandStep(GRP_Div, HOLD, 1);\n};\n",
                  {{"Guns", 7}, {"Div", 8}}},
        // The army commander's hand-over to a division and a division's own table both run.
        TableCase{"ArmyAndDivisionNameDivisions",
                  "Orders for Army\n{\n    always Direct(0, GRP_Div, GRP_Guns, GRP_Alone);\n};\n"
                  "Orders for Div\n{\n    always CommandStep(GRP_Div, HOLD, 1);\n};\n"
                  "Orders for Corps\n{\n    always GroupStep(HOLD, 1, NOWHERE);\n};\n",
                  {}},
        // A corps table may name a group that is not his, and a comment or a text names nobody.
        TableCase{"CommentsTextsAndOtherGroups",
                  "Orders for Corps\n{\n    ' once CommandStep(GRP_Div) ran here\n    always Say(\"GRP_Div\"); ' GRP_Guns\n"
                  "    late CommandStep(GRP_Alone, HOLD, 1);\n};\n",
                  {}},
        TableCase{"TablesOnOneLine", "Orders for Div { always Go(GRP_Div); }; Orders for Corps { always Go(GRP_Div); };", {{"Div", 1}}},
        // A group under one of his groups is his as well.
        TableCase{"CorpsSendsInABrigadeOfHisDivision", "Orders for Corps\n{\n    always CommandStep(GRP_Brigade, HOLD, 1);\n};\n",
                  {{"Brigade", 3}}},
        // A table after the corps commander's is its own leader's, who may name the corps' groups.
        TableCase{"ATableAfterTheCorps",
                  "Orders for Corps\n{\n    always CommandStep(GRP_Div, HOLD, 1);\n};\n"
                  "Orders for Army\n{\n    always Direct(0, GRP_Guns);\n};\n",
                  {{"Div", 3}}}),
    [](const auto& p) { return std::string(p.param.name); });

// Whose table it is depends on the side and on the leader's command level: the Confederates'
// "Corps" has no groups under him, and a corps commander set to level 3 runs his own table.
TEST(OrdersCheckLevels, OnlyALevelTwoLeaderWithGroupsHandsOverUnasked) {
    const std::string script = "Orders for Corps\n{\n    always CommandStep(GRP_Div, HOLD, 1);\n};\n";
    EXPECT_EQ(Check(script, 0).size(), 1u);
    EXPECT_TRUE(Check(script, 1).empty());
    EXPECT_TRUE(Check(script, 0, " level 3").empty());
}

TEST(OrdersCheckLevels, TheDescriptionNamesScriptLineTableAndGroup) {
    const std::string text = battlegen::DescribeIdleOrders("U.SCR", {{"Corps", "Div", 12}});
    EXPECT_EQ(text.rfind("U.SCR:12: the Orders table of Corps names Div", 0), 0u) << text;
    EXPECT_TRUE(battlegen::DescribeIdleOrders("U.SCR", {}).empty());
}

} // namespace
