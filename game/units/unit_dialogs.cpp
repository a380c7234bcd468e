/*
 * Keeps the dialogs object as a bare pointer, never null and never deleted here, so an installed
 * one must outlive its use.
 */
#include "game/units/unit_dialogs.h"

namespace {
UnitDialogs fallback;
UnitDialogs* current = &fallback;
} // namespace

int UnitDialogs::ConfirmGroupCommand(const std::string&, Component&) { return 1; }
void UnitDialogs::ShowUnitDetails(Combat&) {}
int UnitDialogs::AskEliteInitiative(const std::string&, Component&) { return 1; }

UnitDialogs& GetUnitDialogs() { return *current; }
void SetUnitDialogs(UnitDialogs* dialogs) { current = dialogs ? dialogs : &fallback; }
