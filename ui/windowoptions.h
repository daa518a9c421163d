#ifndef ZELVAN_WINDOWOPTIONS_H
#define ZELVAN_WINDOWOPTIONS_H

#include <string>
#include <vector>

#include "addressset.h"
#include "passoptions.h"
#include "settingsstore.h"

namespace zelvan {

// The settings section of the options that the Options dialog chooses.
inline constexpr const char* kOptionsSection = "Options";

// The options kept in the settings: entries "format" and "family" as
// zelvan-deny spells them, "merge" and "replace" as 0 or 1, "outDir" a
// folder or empty, "except" a file of addresses that no list covers or
// empty. An entry that is missing takes its default quietly; one that
// cannot be read takes it too, and `unreadable` gets a line that says so.
// Everything else is what the window has always written.
PassOptions LoadWindowOptions(const SettingsStore& settings, std::vector<std::string>& unreadable);

// Writes all six entries.
void StoreWindowOptions(SettingsStore& settings, const PassOptions& options);

// The line of the log pane that tells which options a Write uses, as
// zelvan-deny's options; empty for the defaults.
std::string OptionsInForce(const PassOptions& options);

// The line after the Options dialog, whatever was chosen.
std::string OptionsChosen(const PassOptions& options);

// Reads the options' file of addresses that no list covers into
// `options.except` (none when it names no file). False, with where it went
// wrong, when the file cannot be read or holds a line that is no address or
// block: then nothing may be written, or the operator's addresses would be
// listed.
bool ReadExceptFile(PassOptions& options, AddressFileError* error);

// What went wrong with that file, in the window's words: the file, the line
// and its text, and why.
std::string ExceptFileProblem(const AddressFileError& error);

// The box of a Write that writes nothing for that reason.
std::string ExceptFileFailedText(const AddressFileError& error);

}  // namespace zelvan

#endif  // ZELVAN_WINDOWOPTIONS_H
