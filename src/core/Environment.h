#pragma once
// The process environment and the user's folders in it.

#include <string>

namespace Environment {

// The value of the environment variable, empty when it is unset.
std::string Env(const char* name);

// The user's home: $HOME when it is an absolute path, else the home of the user's passwd entry;
// empty when neither names one.
std::string Home();

// The folder for the user's data files: $XDG_DATA_HOME when it is an absolute path (a relative
// one is ignored, as the XDG Base Directory rules say), else Home() + "/.local/share"; without
// trailing slashes, and empty when the user has no home.
std::string DataHome();

// The folder for the user's cache files: $XDG_CACHE_HOME, else Home() + "/.cache", as DataHome.
std::string CacheHome();

// The folder of the running program ("." when it cannot be told): where a user without a home
// keeps the program's folders.
std::string ProgramFolder();

}  // namespace Environment
