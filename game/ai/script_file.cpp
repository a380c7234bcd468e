#include "game/ai/script_file.h"

#include "platform/path.h"

// Script names are written the Windows way; the platform's mapping finds them here.
std::string ScriptHostPath(const std::string& name) { return platform::MapPath(name); }

bool ReadScriptFile(const std::string& name, std::string& bytes) { return platform::ReadWholeFile(name, bytes); }
