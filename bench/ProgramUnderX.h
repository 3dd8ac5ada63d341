#pragma once
// For the benchmarks that start the program binary as a user does: on an X server with a
// window manager (a session of their own when none is there), and the program built beside
// them unless VANDRIX_BENCH_PROGRAM names another (an older build, to compare).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// Without a display, runs this benchmark again, with its arguments, inside with-x-session
// (VANDRIX_X_SESSION); answers only when that cannot be started (the exit status to return).
// With a display it answers 0 at once.
inline int RunInXSessionIfNoDisplay(int argc, char** argv)
{
    if (std::getenv("DISPLAY"))
        return 0;
    std::vector<char*> args{const_cast<char*>(VANDRIX_X_SESSION), const_cast<char*>("--wm"),
                            const_cast<char*>("--screen"), const_cast<char*>("1280x1024"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::perror("with-x-session");
    return 2;
}

// The program binary to measure.
inline std::string ProgramToMeasure()
{
    const char* other = std::getenv("VANDRIX_BENCH_PROGRAM");
    return other && *other ? other : VANDRIX_PROGRAM;
}

}  // namespace bench
