#pragma once

// The command line of the Windows program as a shell of Linux would hand it over: cmd and
// PowerShell pass wildcards on to the program, which expands them itself, and Windows
// programs take "/?" for their help.

#include <string>
#include <vector>

namespace adif2trovak {

/// The arguments of the command line after wildcard expansion, in UTF-8, ready for runCli;
/// `unmatched` names each pattern that matched nothing (then nothing should be exported).
struct ShellArguments {
    std::vector<std::string> args;
    std::vector<std::string> unmatched;
};

/// Expands the FILE arguments of `args` (UTF-16, without the program name) that hold `*` (any
/// run of characters) or `?` (one character) in a name of their path: each becomes the files
/// whose paths match, sorted by name with letter case ignored (the order NTFS lists them in),
/// each level by itself. A wildcard in a folder's part matches folders, in the last part files
/// only; names match by their long names alone, letter case ignored, and a pattern ending in
/// ".*" matches names without a dot too ("log.*" matches "log"). The drive, share or "\\?\"
/// prefix of a path is never a pattern. Option values (after an option that takes one, or
/// behind "=") are left as they are; "/?" in an option's place is "--help". After "--" every
/// argument is a FILE and is expanded too, as a shell of Linux does. A found name that would
/// read as an option gets ".\" before it.
ShellArguments expandShellArguments(const std::vector<std::wstring>& args);

} // namespace adif2trovak
