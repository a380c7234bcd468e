/*
 * Compiles small scripts and runs them, or hand-built instruction cells, and checks what the
 * interpreter outputs, stores and reports as its fault. The parameterised tests run once for each
 * of the two engines, Decoded and Stepwise, and expect the same outcome from both. Script tests go
 * through a rig: the script is compiled, its top-level code or tables are run, and the values it
 * hands to Out() collect in the rig's owner. Tests of damaged code skip the compiler and give raw
 * cells straight to an Interpreter. The InterpreterStep tests at the end compare the engines' step
 * counts or drive single instructions, so they choose the engine themselves.
 */
#include "game/ai/interpreter.h"

#include "script_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::int32_t>;

// Every script here runs through both engines.
class InterpreterTest : public ::testing::TestWithParam<Engine> {
protected:
    // Set before the test body runs, because the rig's run methods go by this choice.
    void SetUp() override { rig.engine = GetParam(); }

    // Compiles a script, runs its top-level code and its Exceptions table, and gives what the
    // script handed to Out().
    Values Exceptions(const std::string& body, const std::string& declarations = "") {
        std::string script = "P {\n" + declarations + "\n Conditions { };\n Exceptions {\n" + body + "\n };\n}\n";
        EXPECT_EQ(rig.Compile(script), 1) << rig.Describe() << "\n" << script;
        // Top-level code comes first because it puts the globals to their starting values. A run
        // gives 1 only when it ends without a fault and leaves nothing on the evaluation stack, so
        // these checks also catch a statement that leaves a value behind.
        EXPECT_EQ(rig.Program(), 1);
        EXPECT_EQ(rig.Exceptions(), 1) << ScriptFaultText(rig.interpreter.LastFault());
        return rig.owner.out;
    }

    // Google Test builds a new fixture for each test and engine, so globals, output and loaded
    // code do not carry over between tests.
    ScriptRig rig;
};

// EngineName makes the engine part of the test's name, so a failure tells which of the two went
// wrong.
INSTANTIATE_TEST_SUITE_P(Engines, InterpreterTest, ::testing::Values(Engine::Decoded, Engine::Stepwise), EngineName);

TEST_P(InterpreterTest, ParametersByValueAndByReference) {
    const char* declarations =
        " procedure Inc(var x, n) { x = x + n; n = 0; return x; };\n"
        " procedure Swap(var p, var q) { var t; t = p; p = q; q = t; };\n"
        " procedure Pass(var r) { return Inc(r, 100); };\n"
        " var a, b;\n";
    // Inc(a, b) with 5 and 2 makes a 7 through the reference, while n = 0 clears just the copy and
    // b stays 2. Swap then gives 2 and 7. Pass hands its own reference parameter on to Inc, so b
    // itself becomes 107. In the last call a is 2 and the copy of it is 2, which gives 4.
    EXPECT_EQ(Exceptions(" Put(a, 5); Put(b, 2); Out(Inc(a, b)); Out(a); Out(b);\n"
                         " Swap(a, b); Out(a); Out(b);\n"
                         " Out(Pass(b)); Out(b);\n"
                         " Out(Inc(a, (a)));",  // an expression is copied before the call
                         declarations),
              (Values{7, 7, 2, 2, 7, 107, 107, 4}));
}

TEST_P(InterpreterTest, ProceduresSeeGlobalsAndEnclosingLevels) {
    const char* declarations =
        " var g, count;\n"
        " procedure Outer(n, var r) {\n"
        "   var total;\n"
        "   procedure Add(k) { total = total + k * n; count = count + 1; };\n"
        "   procedure SetR(v) { r = v; };\n"
        "   procedure GetR() { return r; };\n"
        "   total = 0;\n"
        "   Add(1); Add(2);\n"
        "   SetR((total + g));\n"
        "   return GetR();\n"
        " };\n"
        " procedure CountUp() { for count = 1 to 4 { }; };\n";
    // Outer(10, g) adds 1 * 10 and 2 * 10 to its total, so SetR stores 30 + 1000 = 1030 through r
    // into the global g, and GetR reads it back from there. The inner procedures thus reach a
    // local, a value parameter and a reference parameter of the level around them. Add ran twice,
    // so count is 2; CountUp uses the global as its loop variable and leaves it one past the
    // limit, at 5.
    EXPECT_EQ(Exceptions(" Put(g, 1000); Out(Outer(10, g)); Out(g); Out(count); CountUp(); Out(count);", declarations),
              (Values{1030, 1030, 2, 5}));
}

TEST_P(InterpreterTest, RecursionAndForwardDeclarations) {
    const char* declarations =
        " procedure Fact(n) { if n <= 1 return 1; return n * Fact((n - 1)); };\n"
        " procedure Fib(n) { if n < 2 return n; return Fib((n - 1)) + Fib((n - 2)); };\n"
        " procedure IsOdd(n);\n"
        " procedure IsEven(n) { if n == 0 return 1; return IsOdd((n - 1)); };\n"
        " procedure IsOdd(n) { if n == 0 return 0; return IsEven((n - 1)); };\n"
        " procedure Sum(n) { if n == 0 return 0; return n + Sum((n - 1)); };\n";
    // IsEven calls IsOdd before its body is given, so the call has to find the body that follows
    // later. IsEven(7) comes down to IsOdd(0) and gives 0. Each level of Fact, Fib and Sum needs
    // its own n after the inner call returns.
    EXPECT_EQ(Exceptions(" Out(Fact(10)); Out(Fib(15)); Out(IsEven(10)); Out(IsOdd(7)); Out(IsEven(7)); Out(Sum(500));",
                         declarations),
              (Values{3628800, 610, 1, 1, 0, 125250}));
}

TEST_P(InterpreterTest, LoopsBreakAndContinue) {
    const char* declarations =
        " procedure Up(n) { var i, s; s = 0; for i = 1 to n { if i == 3 continue; if i == 6 break; s = s * 10 + i; }; return s; };\n"
        " procedure Down() { var i, s; s = 0; for i = 3 downto 1 s = s * 10 + i; return s; };\n"
        " procedure Never() { var i, s; s = 7; for i = 5 to 4 s = 0; return s; };\n"
        " procedure Limit() { var i, lim, n; lim = 10; n = 0; for i = 1 to lim { lim = lim - 1; n = n + 1; }; return n; };\n"
        " procedure While() { var i, s; i = 0; s = 0;\n"
        "   while i < 10 { i = i + 1; if i == 2 continue; if i == 5 break; s = s * 10 + i; }; return s; };\n"
        " procedure Twofold() { var i, j, n; n = 0;\n"
        "   for i = 1 to 3 { for j = 1 to 3 { if j == 2 break; n = n + 1; }; if i == 2 break; }; return n; };\n";
    // Up skips 3 and stops at 6, giving 1245; its continue must still step i, or the loop would
    // stay at 3. Never has an empty range and keeps 7. Limit reads lim again before each pass:
    // after five passes lim is 5 and i is 6, so n is 5. While gives 134, skipping 2 and stopping
    // at 5. In Twofold a break leaves just the inner loop, so n counts one pass for i = 1 and one
    // for i = 2.
    EXPECT_EQ(Exceptions(" Out(Up(9)); Out(Down()); Out(Never()); Out(Limit()); Out(While()); Out(Twofold());", declarations),
              (Values{1245, 321, 7, 5, 134, 2}));
}

TEST_P(InterpreterTest, IfElseAndTruth) {
    const char* declarations =
        " procedure Pick(x) { if x Out(1) else Out(2); if x > 5 { Out(3); } else { Out(4); }; if NOT x Out(5); };\n";
    // Pick(0) takes both else branches and the NOT: 2, 4, 5. Pick(-1) gives 1 and 4, since a
    // negative value is true though not above 5, and its NOT is false. Pick(9) gives 1 and 3.
    EXPECT_EQ(Exceptions(" Pick(0); Pick(-1); Pick(9);", declarations), (Values{2, 4, 5, 1, 4, 1, 3}));
}

TEST_P(InterpreterTest, BuiltInsGetValuesAndReferences) {
    const char* declarations = " var v, w;\n procedure Local() { var mine; Put(mine, 8); return mine; };\n";
    // Sum3 gives 5 + 2 + 9 = 16. Seven is given w twice, once as a value and once as a reference,
    // and its writes through the references leave 70 in v and 76 in w. Local passes a procedure's
    // own variable by reference, so Put has to reach that variable and not a global.
    Values out = Exceptions(" Put(v, 5); Put(w, 9); Out(Sum3(v, 2, w));\n"
                            " Out(Seven(v, w, 3, 4, 5, 6, w)); Out(v); Out(w);\n"
                            " Out(1 + Twice(3)); Out(Zero()); Out(Local());",
                            declarations);
    EXPECT_EQ(out, (Values{16, 7, 70, 76, 7, 0, 8}));
    // Sum3 and Seven are the calls on record here; the others in the script leave no entry.
    ASSERT_EQ(rig.owner.calls.size(), 2u);
    EXPECT_EQ(rig.owner.calls[0], (Values{5, 2, 9}));
    // References show as negative values in the record: the first and last were references.
    EXPECT_EQ(rig.owner.calls[1], (Values{-5, 9, 3, 4, 5, 6, -9}));
}

TEST_P(InterpreterTest, WatchAndWriteLeaveTheStackAsTheyFoundIt) {
    std::vector<std::pair<int, std::int32_t>> watched;
    // Set before the run, since the watch statements report to it while the script executes.
    rig.interpreter.SetWatchHandler([&](int line, std::int32_t v) { watched.emplace_back(line, v); });
    const char* declarations =
        " procedure F() {\n"
        "   write \"hello\";\n"
        "   watch \"six\" 2 * 3;\n"
        "   watch 4\n"
        "   ;\n"
        "   return 1;\n"
        " };\n";
    // A value left behind by write or watch would spoil the return of F or make the run give 0,
    // which the helper checks.
    EXPECT_EQ(Exceptions(" Out(F());", declarations), (Values{1}));
    EXPECT_EQ(watched, (std::vector<std::pair<int, std::int32_t>>{{4, 6}, {6, 4}}));
}

TEST_P(InterpreterTest, TablesRunFromTheirEntries) {
    // The conditions before a rule must all hold, and the first rule that fits is the one carried
    // out. The Conditions table works out ready and calm from n before it raises n, so each run
    // judges the value the run before it left.
    const char* script =
        "P {\n"
        " var ready, calm, n;\n"
        " procedure Go(x) { Out(x); return 0; };\n"
        " Conditions { var seen; seen = Out(100); ready = n > 1; calm = n < 3; n = n + 1; };\n"
        " Orders for Left { ready, calm Go(1); ready Go(2); calm Go(3); };\n"
        " Orders for Right { ready Go(4); };\n"
        " Exceptions { Go(5); Go(6); };\n"
        " Exceptions for Left { Go(7); };\n"
        "}\n";
    ASSERT_EQ(rig.Compile(script), 1) << rig.Describe();
    EXPECT_EQ(rig.Program(), 1);
    EXPECT_EQ(rig.Orders("Left"), 1);  // before any Conditions run every condition is 0
    // With ready and calm still 0 no rule fits; that is a successful run without output, not a
    // missing table.
    EXPECT_TRUE(rig.owner.out.empty());

    // One round as a player would take it: Conditions first, then the group's orders. Out(100) in
    // the Conditions table marks each round's output, so a result of 100 and 3 shows that the
    // table ran once and one rule followed.
    auto step = [&](const std::string& group) {
        // Cleared first, because the owner's output otherwise grows from round to round.
        rig.owner.out.clear();
        EXPECT_EQ(rig.Conditions(), 1);
        EXPECT_EQ(rig.Orders(group), 1);
        return rig.owner.out;
    };
    EXPECT_EQ(step("Left"), (Values{100, 3}));     // n was 0: only calm
    EXPECT_EQ(step("Left"), (Values{100, 3}));     // n was 1
    EXPECT_EQ(step("Left"), (Values{100, 1}));     // n was 2: the first rule wins alone
    EXPECT_EQ(step("Right"), (Values{100, 4}));    // n was 3: ready only
    // A group without a table gives -1, apart from the 0 of a run that failed.
    EXPECT_EQ(rig.Orders("left"), -1);              // group names keep their case
    EXPECT_EQ(rig.Orders("Middle"), -1);

    rig.owner.out.clear();
    EXPECT_EQ(rig.Exceptions(), 1);
    EXPECT_EQ(rig.GroupExceptions("Left"), 1);
    // A group without exceptions of its own does not fall back on the general table: the output
    // below holds 5 and 6 just once.
    EXPECT_EQ(rig.GroupExceptions("Right"), -1);
    EXPECT_EQ(rig.owner.out, (Values{5, 6, 7}));
}

TEST_P(InterpreterTest, TopLevelCodeInitialisesGlobalsWhichLastBetweenRuns) {
    const char* script =
        "P {\n"
        " var a;\n"
        " procedure F() { return 1; };\n"
        " Conditions { var c; a = a + 1; c = c + 1; };\n"
        " var b;\n"
        "}\n";
    ASSERT_EQ(rig.Compile(script), 1) << rig.Describe();
    // Run without the top-level code first: the globals start at 0 all the same.
    EXPECT_EQ(rig.Conditions(), 1);
    EXPECT_EQ(rig.Conditions(), 1);
    // Cells are given out in the order of declaration: a is cell 0 and the table's c is cell 1.
    EXPECT_EQ(rig.interpreter.Data(0), 2);
    // The table's own variable is set up outside the table's entry, so it keeps its value from
    // run to run like a global; it starts at 0.
    EXPECT_EQ(rig.interpreter.Data(1), 2);
    // Top-level code here lies in pieces around a procedure and a table. Should a run get caught
    // in a loop between them, this budget ends it as a failure.
    rig.interpreter.SetStepBudget(1000);
    EXPECT_EQ(rig.Program(), 1);
    // Running the top-level code sets a back to 0. It would be 1 if the run had also gone through
    // the Conditions body in its way.
    EXPECT_EQ(rig.interpreter.Data(0), 0);
    EXPECT_EQ(rig.Conditions(), 1);
    EXPECT_EQ(rig.interpreter.Data(0), 1);
}

TEST_P(InterpreterTest, InterpreterEntriesAnswerMissingTablesAndInvalidCode) {
    // Nothing has been compiled yet, so the run is refused with 0 and NotValid.
    EXPECT_EQ(rig.interpreter.RunProgram(), 0);
    EXPECT_EQ(rig.interpreter.LastFault(), ScriptFault::NotValid);
    ASSERT_EQ(rig.Compile("P { Conditions { }; }"), 1);
    EXPECT_EQ(rig.interpreter.RunProgram(), 1);
    EXPECT_EQ(rig.interpreter.RunConditions(), 1);
    // Valid code that lacks the table gives -1, whichever kind of table is asked for.
    EXPECT_EQ(rig.interpreter.RunExceptions(), -1);
    EXPECT_EQ(rig.interpreter.RunOrders("G"), -1);
    EXPECT_EQ(rig.interpreter.RunGroupExceptions("G"), -1);
    // A failed compile also discards the earlier script: its Conditions table, which ran a moment
    // ago, now gives -1.
    EXPECT_EQ(rig.Compile("P { }"), 0);
    EXPECT_EQ(rig.interpreter.RunProgram(), 0);
    EXPECT_EQ(rig.interpreter.RunConditions(), -1);
}

// ---- damaged code ---------------------------------------------------------------------------

struct DamagedCase {
    // Names the case in failure messages; one name also selects extra preparation in the loop
    // below.
    const char* what;
    // Instructions and their operands, laid out from cell 0, where the run starts.
    std::vector<std::int32_t> cells;
    ScriptFault fault;
};

// Writes the cells as they are and marks the code valid, since otherwise a run would be refused
// with NotValid before reaching the damage.
Code damaged(const std::vector<std::int32_t>& cells) {
    Code code;
    for (std::size_t i = 0; i < cells.size(); ++i) code.SetCell(static_cast<std::int32_t>(i), cells[i]);
    code.SetValid(1);
    return code;
}

// Gives its first argument back, or 42 when called with none. Reading the argument is what brings
// a bad reference to light.
std::int32_t answer(void*, BuiltInArgs& a) { return a.Count() > 0 ? a[0] : 42; }

TEST_P(InterpreterTest, DamagedCodeFailsTheRunInsteadOfCrashing) {
    // The filler of the last case takes cells 0 to end - 1, so the PUSH added in the loop stands
    // in cell CODE_GROWTH - 1 and its operand would lie at CODE_GROWTH.
    const std::int32_t end = CODE_GROWTH - 1;
    // The cases marked fused hold sequences the decoded engine may run as one entry; they must
    // give the same fault as the single instructions. In a CALLBUILTIN the second operand is the
    // number of the function, and only 0 is registered here. In a CALL the first operand is the
    // level and the last is the target, so a target of 0 calls itself without end.
    const DamagedCase cases[] = {
        {"jump outside", {OP_JUMP, 5000}, ScriptFault::BadJump},
        {"negative jump", {OP_PUSH, 0, OP_JUMPFALSE, -7}, ScriptFault::BadJump},
        {"call outside", {OP_CALL, 1, 0, -1}, ScriptFault::BadJump},
        {"skip outside", {OP_SKIP, 100000}, ScriptFault::BadJump},
        {"falls off the end", {}, ScriptFault::BadJump},
        {"drop on empty", {OP_DROP, OP_END}, ScriptFault::StackUnderflow},
        {"add on one", {OP_PUSH, 1, OP_ADD, OP_END}, ScriptFault::StackUnderflow},
        {"fused add on none", {OP_ADD, OP_STORE, 0, OP_END}, ScriptFault::StackUnderflow},
        {"store on empty", {OP_STORE, 0, OP_END}, ScriptFault::StackUnderflow},
        {"jumpfalse on empty", {OP_JUMPFALSE, 0, OP_END}, ScriptFault::StackUnderflow},
        {"copyin on empty", {OP_COPYIN, 0, OP_END}, ScriptFault::StackUnderflow},
        {"return without call", {OP_PUSH, 0, OP_RETURN}, ScriptFault::CallStackUnderflow},
        {"load beyond memory", {OP_LOAD, Interpreter::MAX_DATA_CELLS, OP_END}, ScriptFault::BadDataAddress},
        {"load below memory", {OP_LOAD, -1, OP_END}, ScriptFault::BadDataAddress},
        {"store far away", {OP_PUSH, 1, OP_STORE, 0x40000000, OP_END}, ScriptFault::BadDataAddress},
        {"reference to nowhere", {OP_PUSH, -5, OP_STORE, 0, OP_LOADREF, 0, OP_END}, ScriptFault::BadDataAddress},
        {"copy from nowhere", {OP_PUSH, -5, OP_COPYIN, 0, OP_END}, ScriptFault::BadDataAddress},
        {"fused load", {OP_LOAD, -9, OP_PUSH, 1, OP_ADD, OP_STORE, 0, OP_END}, ScriptFault::BadDataAddress},
        {"level beyond display", {OP_LOADUP, Interpreter::MAX_LEVELS, 0, OP_END}, ScriptFault::BadLevel},
        {"negative level", {OP_PUSH, 1, OP_STOREUP, -1, 0, OP_END}, ScriptFault::BadLevel},
        {"call to a bad level", {OP_CALL, -3, 0, 0}, ScriptFault::BadLevel},
        {"unknown built-in", {OP_CALLBUILTIN, 1, 99, OP_END}, ScriptFault::BadBuiltIn},
        {"negative built-in", {OP_CALLBUILTIN, 1, -1, OP_END}, ScriptFault::BadBuiltIn},
        {"mark without count", {OP_CALLBUILTIN, 0, 0, OP_END}, ScriptFault::BadBuiltIn},
        {"built-in without arguments", {OP_CALLBUILTIN, 3, 0, OP_END}, ScriptFault::StackUnderflow},
        {"built-in argument nowhere", {OP_PUSH, -4, OP_CALLBUILTIN, 3, 0, OP_END}, ScriptFault::BadDataAddress},
        {"endless loop", {OP_JUMP, 0}, ScriptFault::StepBudget},
        {"endless recursion", {OP_CALL, 1, 1, 0}, ScriptFault::CallTooDeep},
        {"endless pushing", {OP_PUSH, 1, OP_JUMP, 0}, ScriptFault::StackOverflow},
        {"endless built-in results", {OP_CALLBUILTIN, 1, 0, OP_JUMP, 0}, ScriptFault::StackOverflow},
        {"operand past the end", std::vector<std::int32_t>(static_cast<std::size_t>(end), 0x99), ScriptFault::BadJump},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> cells = c.cells;
        // Added here because the table's filler is built as a run of equal cells.
        if (std::string(c.what) == "operand past the end") cells.push_back(OP_PUSH);
        Code code = damaged(cells);
        // An empty list writes no cell at all. One unknown opcode gives the run something to step
        // over before it goes past the end of the code.
        if (cells.empty()) code.SetCell(0, 0x99);
        Interpreter interpreter(code, nullptr);
        // The first function added gets number 0, the one the cases call.
        interpreter.AddBuiltIn(answer);
        // Large enough for the endless calls and pushes to meet their own limits first, while the
        // plain endless loop ends here with StepBudget.
        interpreter.SetStepBudget(1'000'000);
        int result = GetParam() == Engine::Decoded ? interpreter.Run(0) : interpreter.RunStepByStep(0);
        EXPECT_EQ(result, 0) << c.what;
        // Both the 0 and the kind of fault count: a run that merely leaves a value on its stack
        // also gives 0, but with no fault.
        EXPECT_EQ(interpreter.LastFault(), c.fault) << c.what << ": " << ScriptFaultText(interpreter.LastFault());
    }
}

// Two loads in one step where the second cell lies beyond the memory grown so far: the first
// value must survive the memory moving (the sanitizer build sees a read of freed memory if not).
TEST_P(InterpreterTest, ALoadPairReachingPastTheGrownMemoryKeepsTheFirstValue) {
    // Far beyond the few cells the cases use, yet still a permitted address, so the load succeeds
    // and reads 0.
    const std::int32_t far = 500'000;
    struct Case {
        const char* what;
        std::vector<std::int32_t> cells;
        std::int32_t expected;  // in cell 4
    } cases[] = {
        {"to a cell", {OP_PUSH, 5, OP_STORE, 3, OP_LOAD, 3, OP_LOAD, far, OP_ADD, OP_STORE, 4, OP_END}, 5},
        {"to the stack",
         {OP_PUSH, 5, OP_STORE, 3, OP_LOAD, 3, OP_LOAD, far, OP_ADD, OP_LOAD, 3, OP_ADD, OP_STORE, 4, OP_END},
         10},
        {"to a jump",
         {OP_PUSH, 5, OP_STORE, 3, OP_LOAD, 3, OP_LOAD, far, OP_ADD, OP_JUMPFALSE, 16, OP_PUSH, 1, OP_STORE, 4, OP_END, OP_END},
         1},
    };
    // Cell 3 holds 5 and the far cell 0, so the sums are 5 + 0 = 5 and 5 + 0 + 5 = 10. In the jump
    // case the sum 5 is true, so the run goes on to store 1; a lost first value would jump to the
    // END at cell 16 and leave cell 4 at 0.
    for (const Case& c : cases) {
        Code code = damaged(c.cells);
        Interpreter interpreter(code, nullptr);
        interpreter.SetStepBudget(1000);
        if (GetParam() == Engine::Decoded)
            interpreter.Run(0);
        else
            interpreter.RunStepByStep(0);
        EXPECT_EQ(interpreter.LastFault(), ScriptFault::None) << c.what << ": " << ScriptFaultText(interpreter.LastFault());
        EXPECT_EQ(interpreter.Data(4), c.expected) << c.what;
    }
}

// The evaluation stack grows as a run needs it, past what it first holds: each call of a deep
// recursion leaves its half-done sum there, and each level must find its own value again.
TEST_P(InterpreterTest, DeepRecursionGrowsTheStackAndKeepsItsValues) {
    const char* declarations =
        " procedure Sum(n) { if n == 0 return 0; return n + Sum((n - 1)); };\n"
        " procedure Mix(n) { if n == 0 return 1; return (n * 2) - Mix((n - 1)); };\n";
    // Works out Mix in a plain loop: 1, 1, 3, 3, 5 for n = 0 to 4. Subtraction depends on the
    // order of its operands, so a level that found another level's value would change the result,
    // which a sum might hide.
    std::int32_t mix = 1;
    for (int n = 1; n <= 3000; ++n) mix = n * 2 - mix;
    // The depths rise so that the stack has to grow again on the same interpreter. Sum(10) at the
    // end checks a shallow call on the grown stack.
    EXPECT_EQ(Exceptions(" Out(Sum(1000)); Out(Sum(5000)); Out(Sum(9000)); Out(Mix(3000)); Out(Sum(10));", declarations),
              (Values{500500, 12502500, 40504500, mix, 55}));
}

// A built-in function of no arguments pushes its result onto a stack that may be full just then:
// at the bottom of a recursion (a cell a level), two values waiting below it, at every depth
// around the stack's first 1,024 cells, each on an interpreter whose stack has not grown, so that
// at one depth the first push past those cells is the built-in's. The stack grows there as
// anywhere, and the run goes on over the grown stack with the built-in's result in it: the next
// push (an argument of another built-in) lies past it, and a growth then would lose it.
TEST_P(InterpreterTest, ABuiltInPushingOntoAFullStackGrowsIt) {
    for (int depth = 980; depth <= 1040; ++depth) {
        SCOPED_TRACE(depth);
        // n is 0 where Answer() is called: Down(d) is d + 42 + 2.
        const std::string script = "P {\n procedure Down(n) { if n == 0 return n + (n + (Answer() + Twice(1)));\n"
                                   "   return 1 + Down((n - 1)); };\n"
                                   " Conditions { };\n Exceptions {\n Out(Down(" + std::to_string(depth) + "));\n };\n}\n";
        // Built anew inside the loop, because a stack grown at one depth would no longer be full
        // at the next.
        ScriptRig fresh;
        fresh.engine = GetParam();
        // Added before the compile, as the script calls it by name.
        fresh.Add("Answer", "", [](void*, BuiltInArgs&) { return 42; });
        ASSERT_EQ(fresh.Compile(script), 1) << fresh.Describe();
        ASSERT_EQ(fresh.Program(), 1);
        ASSERT_EQ(fresh.Exceptions(), 1) << ScriptFaultText(fresh.interpreter.LastFault());
        // At depth 980 the result is 980 + 44 = 1024. A wrong value stops the loop, and the trace
        // above names the depth.
        ASSERT_EQ(fresh.owner.out, Values{depth + 44});
    }
}

TEST_P(InterpreterTest, UnknownOpcodesAreSteppedOverAndBadRunsLeaveNoTrace) {
    // 0x99 and 0 are no instructions; the PUSH leaves a value behind, so the run returns 0.
    Code code = damaged({0x99, 0, OP_PUSH, 7, OP_END, OP_PUSH, 1, OP_DROP, OP_END, OP_DROP, OP_DROP, OP_END});
    // Three entries share this code: 0 leaves a 7 behind, 5 pushes and drops one value, and 9
    // drops from an empty stack.
    Interpreter interpreter(code, nullptr);
    auto run = [&](std::int32_t at) { return GetParam() == Engine::Decoded ? interpreter.Run(at) : interpreter.RunStepByStep(at); };
    EXPECT_EQ(run(0), 0);
    EXPECT_EQ(interpreter.LastFault(), ScriptFault::None);
    // The 7 can still be looked at after the run, as the stacks are not emptied at its end.
    EXPECT_EQ(interpreter.EvaluationDepth(), 1);
    // A later run starts on empty stacks, whatever the one before left.
    EXPECT_EQ(run(5), 1);
    // The first DROP already finds nothing, since the 1 pushed by the run before it was dropped
    // there.
    EXPECT_EQ(run(9), 0);
    EXPECT_EQ(interpreter.LastFault(), ScriptFault::StackUnderflow);
    // A fault does not carry over: the same entry succeeds again after the failed run.
    EXPECT_EQ(run(5), 1);
    // A start outside the code is refused in the same way as a jump there.
    EXPECT_EQ(run(5000), 0);
    EXPECT_EQ(interpreter.LastFault(), ScriptFault::BadJump);
}

TEST_P(InterpreterTest, DivisionNeverStopsTheMachine) {
    // Dividing by zero gives 0. The smallest value divided by -1 has no 32-bit result and stays as
    // it is; in C++ that division is undefined and can stop the program. Other quotients are cut
    // toward zero, so -9 / 2 is -4 and not -5. The expected value is written as -2147483647 - 1
    // because 2147483648 does not fit an int.
    EXPECT_EQ(Exceptions(" Out(7 / 0); Out(-2147483648 / -1); Out(-2147483648 / 1); Out(-9 / 2); Out(9 / -2);"),
              (Values{0, -2147483647 - 1, -2147483647 - 1, -4, -4}));
}

TEST_P(InterpreterTest, XorTakesAnyNonZeroAsTrue) {
    // The operands count as true or false, not as bits: 5 XOR 7 is 0 here, where a bitwise result
    // would be 2, and 0 XOR -3 is 1.
    EXPECT_EQ(Exceptions(" Out(-1 XOR 1); Out(1 XOR -1); Out(-1 XOR 0); Out(0 XOR -3); Out(0 XOR 0); Out(5 XOR 7);"),
              (Values{0, 0, 1, 1, 0, 0}));
}

TEST_P(InterpreterTest, ARunThatExceedsItsBudgetFailsAndTheNextRunWorks) {
    const char* script =
        "P {\n"
        " var n;\n"
        " procedure Spin() { while 1 { n = n + 1; }; };\n"
        " procedure Deep(k) { return 1 + Deep(1 + k); };\n"
        " Conditions { n = 0; };\n"
        " Exceptions { Spin(); };\n"
        " Exceptions for Deep { Deep(0); };\n"
        " Orders for G { n Out(n); };\n"
        "}\n";
    ASSERT_EQ(rig.Compile(script), 1) << rig.Describe();
    // Far more than the top-level code needs, so just the endless Spin runs into it.
    rig.interpreter.SetStepBudget(50'000);
    EXPECT_EQ(rig.Program(), 1);
    EXPECT_EQ(rig.Exceptions(), 0);
    EXPECT_EQ(rig.interpreter.LastFault(), ScriptFault::StepBudget);
    // Globals keep what a failed run wrote: n has counted up and is not set back.
    EXPECT_GT(rig.interpreter.Data(0), 1000);
    // Uses that n as its condition: being nonzero it lets the rule run, which shows that the
    // failure does not block later runs.
    EXPECT_EQ(rig.Orders("G"), 1);
    EXPECT_EQ(rig.owner.out.size(), 1u);

    // Raised so that the recursion of Deep reaches the limit on nested calls before the step
    // budget ends it.
    rig.interpreter.SetStepBudget(10'000'000);
    EXPECT_EQ(rig.GroupExceptions("Deep"), 0);
    EXPECT_EQ(rig.interpreter.LastFault(), ScriptFault::CallTooDeep);
    EXPECT_EQ(rig.Conditions(), 1);
}

TEST_P(InterpreterTest, ARunStartedFromABuiltInIsRefused) {
    ASSERT_EQ(rig.Compile("P { Conditions { }; Exceptions { Out(Nested()); Out(2); }; }"), 1);
    // Nested() tries to start a run while this one is under way. The inner run is refused with 0,
    // which the script prints, and the outer run carries on to Out(2) with its own state intact.
    EXPECT_EQ(rig.Exceptions(), 1);
    EXPECT_EQ(rig.owner.runsFromBuiltIn, 1);
    EXPECT_EQ(rig.owner.out, (Values{0, 2}));
}

TEST_P(InterpreterTest, LoadedCodeOfAnotherRevisionIsDecodedAgain) {
    ASSERT_EQ(rig.Compile("P { Conditions { }; Exceptions { Out(1); }; }"), 1);
    EXPECT_EQ(rig.Exceptions(), 1);
    // The same interpreter now faces new cells. If it kept the instructions decoded for the first
    // script, it would print 1 again.
    ASSERT_EQ(rig.Compile("P { Conditions { }; Exceptions { Out(2); Out(3); }; }"), 1);
    EXPECT_EQ(rig.Exceptions(), 1);
    // The output was not cleared between the runs, so it holds both scripts' values in order.
    EXPECT_EQ(rig.owner.out, (Values{1, 2, 3}));
}

TEST(InterpreterStep, StepsOneInstructionAtATime) {
    Code code = damaged({OP_PUSH, 2, OP_PUSH, 3, OP_MUL, OP_DROP, OP_END});
    // No built-in functions are added, as the cells call none.
    Interpreter interpreter(code, nullptr);
    std::int32_t pc = 0;
    std::vector<std::int32_t> visited;
    while (interpreter.Step(pc)) visited.push_back(pc);
    // Step moves pc forward by an instruction and its operand: a PUSH takes two cells, MUL and
    // DROP one. The positions noted are therefore those after each step, starting with 2.
    EXPECT_EQ(visited, (std::vector<std::int32_t>{2, 4, 5, 6}));
    EXPECT_EQ(pc, 6);  // left on the END
    EXPECT_EQ(interpreter.EvaluationDepth(), 0);
}

TEST(InterpreterStep, BothEnginesCountTheSameSteps) {
    ScriptRig rig;
    ASSERT_EQ(rig.Compile("P { procedure F(n) { var i, s; s = 0; for i = 1 to n { s = s + i * 2; }; return s; };\n"
                          " Conditions { }; Exceptions { Out(F(100)); }; }"),
              1);
    // RunExceptions uses the decoded engine, and the call below runs the same entry one
    // instruction at a time.
    ASSERT_EQ(rig.interpreter.RunExceptions(), 1);
    std::uint64_t decoded = rig.interpreter.LastRunSteps();
    ASSERT_EQ(rig.interpreter.RunStepByStep(rig.code.ExceptionsEntry()), 1);
    // The counts must agree although the decoded engine may join several instructions into one
    // entry; otherwise a step budget would end a script at different points in the two engines.
    EXPECT_EQ(rig.interpreter.LastRunSteps(), decoded);
    EXPECT_EQ(rig.owner.out, (Values{10100, 10100}));
}

// The decoded engine runs a for loop's step and test as one entry; every way a loop can meet its
// limit must still give the single instructions' values, steps and wrap-around.
TEST(InterpreterStep, ForLoopsRunAsTheirInstructionsDo) {
    struct Case {
        const char* what;
        // The body of a procedure in which i and n are already declared.
        const char* statements;
        Values out;
    };
    // When the body moves i, the passes see 1, 5 and 9, since 3 is added and then the loop's own
    // 1. With the limit 10 - i the test is made anew each time: 5 <= 5 passes, 6 <= 4 does not. In
    // the wrapping case i goes from 2147483647 to the smallest value, which is still within the
    // limit; the body then lowers n to it, so the next step ends the loop.
    const Case cases[] = {
        {"up to a variable", "n = 5; for i = 1 to n { Out(i); };", {1, 2, 3, 4, 5}},
        {"down to a constant", "for i = 3 downto 1 { Out(i); };", {3, 2, 1}},
        {"down to a variable", "n = 2; for i = 4 downto n { Out(i); };", {4, 3, 2}},
        {"an empty range leaves the start", "for i = 4 to 3 { Out(i); }; Out(i);", {4}},
        {"the body moves the variable", "for i = 1 to 10 { Out(i); i = i + 3; };", {1, 5, 9}},
        {"the body lowers the limit", "n = 3; for i = 1 to n { Out(i); n = n - 1; };", {1, 2}},
        {"a limit read from the variable", "for i = 1 to 10 - i { Out(i); };", {1, 2, 3, 4, 5}},
        {"past the largest value the step wraps", "n = 2147483647; for i = 2147483646 to n { Out(i); if i < 0 n = i; };",
         {2147483646, 2147483647, -2147483647 - 1}},
        {"a nested loop", "for i = 1 to 2 { for n = i downto 1 { Out(10 * i + n); }; };", {11, 22, 21}},
    };
    for (const Case& c : cases) {
        // Index 0 holds the decoded engine's count and index 1 the stepwise one's, for the
        // comparison after both have run.
        std::uint64_t steps[2] = {};
        for (Engine engine : {Engine::Decoded, Engine::Stepwise}) {
            // A new rig for each engine, so that the output compared below comes from one run.
            ScriptRig rig;
            rig.engine = engine;
            ASSERT_EQ(rig.Compile(std::string("P { procedure F() { var i, n; ") + c.statements +
                                      " return 0; };\n Conditions { }; Exceptions { F(); }; }"), 1)
                << c.what << ": " << rig.Describe();
            // Ends a loop that misses its limit, above all the wrapping one, which could otherwise
            // go on through the whole range of values.
            rig.interpreter.SetStepBudget(10'000);
            EXPECT_EQ(rig.Exceptions(), 1) << c.what << ": " << ScriptFaultText(rig.interpreter.LastFault());
            EXPECT_EQ(rig.owner.out, c.out) << c.what;
            steps[engine == Engine::Decoded ? 0 : 1] = rig.interpreter.LastRunSteps();
        }
        EXPECT_EQ(steps[0], steps[1]) << c.what;
    }
}

} // namespace
